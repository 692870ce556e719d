// Bond orders and charges perceived from bare coordinates: drug-like molecules side by side, from
// 1,000 to 100,000 atoms. The time per atom must stay flat (near linear).
#include <memory>
#include <string>

#include <GraphMol/FileParsers/MolSupplier.h>
#include <GraphMol/MolOps.h>
#include <GraphMol/RWMol.h>
#include <benchmark/benchmark.h>

#include "bench/large_settings.h"
#include "chem/Perception.h"
#include "model/Model.h"

namespace {

const KV::Model& model() {
    static const KV::Model m(std::string(KV_SOURCE_DIR) + "/resources", "config",
                             kvbench::largeSettings());
    return m;
}

struct Ligand {
    std::vector<std::pair<KV::ElementPtr, glm::vec3>> atoms;
    int32_t charge = 0;
};

// The test set of drug-like molecules, charged ones among them.
const std::vector<Ligand>& ligands() {
    static const std::vector<Ligand> all = [] {
        std::vector<Ligand> out;
        RDKit::SDMolSupplier supplier(
            std::string(KV_SOURCE_DIR) + "/tests/fixtures/perception/ligands.sdf", true, false);
        while (!supplier.atEnd()) {
            std::unique_ptr<RDKit::ROMol> mol(supplier.next());
            if (!mol)
                continue;
            Ligand l;
            l.charge = RDKit::MolOps::getFormalCharge(*mol);
            const RDKit::Conformer& conf = mol->getConformer();
            for (const RDKit::Atom* atom : mol->atoms()) {
                const RDGeom::Point3D& p = conf.getAtomPos(atom->getIdx());
                l.atoms.push_back({model().elementByNumber(atom->getAtomicNum()),
                                   glm::vec3(float(p.x), float(p.y), float(p.z))});
            }
            out.push_back(std::move(l));
        }
        return out;
    }();
    return all;
}

// Ligands on a grid 25 angstrom apart until `atoms` are placed; the total of their charges.
KV::Fragment crowd(size_t atoms, int32_t& charge) {
    KV::Fragment f;
    charge = 0;
    const std::vector<Ligand>& set = ligands();
    for (size_t k = 0; f.first.size() < atoms; ++k) {
        const Ligand& l = set[k % set.size()];
        const glm::vec3 shift(25.0f * float(k % 20), 25.0f * float((k / 20) % 20),
                              25.0f * float(k / 400));
        for (const auto& [element, position] : l.atoms)
            f.first.push_back(KV::Atom::create(element, position + shift));
        charge += l.charge;
    }
    return f;
}

void BM_PerceiveLigands(benchmark::State& state) {
    int32_t charge = 0;
    KV::Fragment f = crowd(size_t(state.range(0)), charge);
    KV::Chem::Perceived result;
    for (auto _ : state) {
        state.PauseTiming();
        f.second.clear();
        state.ResumeTiming();
        result = KV::Chem::perceive(f, model(), charge);
    }
    if (!result.chargeReached || result.radicals > 0)
        state.SkipWithError("perception did not reach the total charge");
    state.counters["atoms"] = double(f.first.size());
    state.counters["bonds"] = double(result.bonds);
    // Seconds per atom: flat from 1,000 to 100,000 atoms when the work is linear.
    state.counters["per_atom"] =
        benchmark::Counter(double(f.first.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
    state.SetComplexityN(int64_t(f.first.size()));
}
BENCHMARK(BM_PerceiveLigands)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
