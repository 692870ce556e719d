// Exchange formats on a 10,000-atom molecule: SD file reading and writing, and bond perception
// for an XYZ file.
#include <memory>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "chem/Perception.h"
#include "io/Registry.h"
#include "large_settings.h"
#include "model/Model.h"

namespace {

// Each call builds a fresh model whose atom and bond limits are 100,000, so the 9,999-atom
// molecule fits.
std::unique_ptr<KV::Model> newModel() {
    return std::make_unique<KV::Model>(std::string(KV_SOURCE_DIR) + "/resources", "config",
                                       kvbench::largeSettings());
}

KV::Model& model() {
    // Built on the first call and shared by every benchmark here; the static unique_ptr keeps the
    // model alive until the program exits.
    static std::unique_ptr<KV::Model> m = newModel();
    return *m;
}

// 1111 ethanol molecules on a grid, 6 Å apart: 9999 atoms and 8888 bonds of a realistic density.
const KV::Fragment& large() {
    // The lambda runs once, on the first call, so building the 1,111 copies is never part of a
    // timed loop.
    static const KV::Fragment frag = [] {
        std::istringstream in(
            "9\nethanol\n"
            "C -0.9306 0.0366 0.0398\nC 0.5058 -0.4044 -0.2128\nO 1.3527 0.6735 0.1234\n"
            "H -1.1638 0.9548 -0.5317\nH -1.0794 0.2504 1.1129\nH -1.6254 -0.7506 -0.2891\n"
            "H 0.7173 -1.2932 0.4097\nH 0.6251 -0.6743 -1.2732\nH 2.2892 0.3830 0.0189\n");
        // The nine-atom XYZ block is read once; its atoms, and any bonds the reader returns for
        // them, are the template that each copy below rebuilds.
        KV::IO::ReadResult one = KV::IO::readMolecule(in, *KV::IO::formatById("xyz"), model());
        KV::Fragment all;
        for (int i = 0; i < 1111; ++i) {
            // Eleven by eleven molecules per layer, then the next layer up: for i = 130, x = 6 *
            // (130 % 11) = 54, y = 6 * ((130 / 11) % 11) = 0 and z = 6 * (130 / 121) = 6.
            const glm::vec3 offset(6.0f * float(i % 11), 6.0f * float((i / 11) % 11),
                                   6.0f * float(i / 121));
            // The copy starts out holding the template's own atom and bond pointers; the loops
            // below replace each one, so the template stays unchanged for the next copy.
            KV::Fragment copy = one.fragment;
            for (auto& a : copy.first)
                a = KV::Atom::create(a->element, a->position + offset);
            for (auto& b : copy.second) {
                // Maps a template atom to the new atom at the same index by a linear search over
                // nine atoms; it must search one.fragment, because copy.first already holds the
                // new atoms.
                auto at = [&](const KV::AtomPtr& x) {
                    for (size_t k = 0; k < one.fragment.first.size(); ++k)
                        if (one.fragment.first[k] == x)
                            return copy.first[k];
                    return KV::AtomPtr();
                };
                // The copied bonds still point at the template's atoms, so each bond is recreated
                // between the shifted atoms with the same order.
                b = KV::Bond::create(at(b->atom1), at(b->atom2), b->order);
            }
            all.first.insert(all.first.end(), copy.first.begin(), copy.first.end());
            all.second.insert(all.second.end(), copy.second.begin(), copy.second.end());
        }
        return all;
    }();
    return frag;
}

// Writes the whole large fragment in the given format with default options, so the read benchmarks
// can build their input before timing starts.
std::string text(const char* id) {
    std::ostringstream out;
    KV::IO::writeMolecule(out, *KV::IO::formatById(id), large(), {});
    return out.str();
}

void BM_WriteSdf10k(benchmark::State& state) {
    const KV::Fragment& frag = large();
    for (auto _ : state) {
        std::ostringstream out;
        KV::IO::writeMolecule(out, *KV::IO::formatById("sdf"), frag, {});
        // Using the length of the output keeps the write from being optimised away.
        benchmark::DoNotOptimize(out.str().size());
    }
    state.counters["atoms"] = double(frag.first.size());
}
BENCHMARK(BM_WriteSdf10k)->Unit(benchmark::kMillisecond);

void BM_ReadSdf10k(benchmark::State& state) {
    // The SD text is produced once, before the loop, so only parsing is timed.
    const std::string sdf = text("sdf");
    size_t atoms = 0;
    for (auto _ : state) {
        std::istringstream in(sdf);
        KV::IO::ReadResult r = KV::IO::readMolecule(in, *KV::IO::formatById("sdf"), model());
        atoms = r.fragment.first.size();
        benchmark::DoNotOptimize(atoms);
    }
    // Checked once after the loop: the last read must give back as many atoms as the fragment that
    // was written.
    if (atoms != large().first.size())
        state.SkipWithError("the file did not read back");
    state.counters["atoms"] = double(atoms);
}
BENCHMARK(BM_ReadSdf10k)->Unit(benchmark::kMillisecond);

void BM_PerceiveBondsXyz10k(benchmark::State& state) {
    // Shares the large fragment's atom pointers but starts with no bonds; perceiveBonds adds its
    // bonds to atomsOnly.second.
    KV::Fragment atomsOnly{large().first, {}};
    size_t bonds = 0;
    for (auto _ : state) {
        // Clearing the bonds of the last pass is not timed, so each pass perceives from bare
        // atoms.
        state.PauseTiming();
        atomsOnly.second.clear();
        state.ResumeTiming();
        KV::Chem::perceiveBonds(atomsOnly, model());
        bonds = atomsOnly.second.size();
    }
    // The number of bonds perceived must equal the number of bonds in the fragment built from the
    // XYZ template.
    if (bonds != large().second.size())
        state.SkipWithError("perception found other bonds");
    state.counters["bonds"] = double(bonds);
}
BENCHMARK(BM_PerceiveBondsXyz10k)->Unit(benchmark::kMillisecond);

void BM_ReadXyz10k(benchmark::State& state) {
    const std::string xyz = text("xyz");
    for (auto _ : state) {
        std::istringstream in(xyz);
        KV::IO::ReadResult r = KV::IO::readMolecule(in, *KV::IO::formatById("xyz"), model());
        benchmark::DoNotOptimize(r.fragment.second.size());
    }
}
BENCHMARK(BM_ReadXyz10k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
