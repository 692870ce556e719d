// Deleting half of a large molecule (the Delete and Cut actions, changing elements and the undo
// of paste, insert and hydrogenation all go through delAtoms), and putting it back.
#include <cmath>
#include <memory>
#include <string>
#include <unordered_set>

#include <benchmark/benchmark.h>

#include "bench/large_settings.h"
#include "model/Model.h"

namespace {

// The largest limits the preferences allow: the benchmark's molecules go up to 120,000 atoms.
const KV::Settings& settings() {
    static const KV::Settings s = kvbench::settingsWithLimit(1000000);
    return s;
}

// A saturated carbon chain of n atoms: n / 3 carbons, each with two hydrogens. Every second atom
// of the atom list is selected.
std::unique_ptr<KV::Model> chain(int n) {
    auto m = std::make_unique<KV::Model>(std::string(KV_SOURCE_DIR) + "/resources", "config",
                                         settings());
    auto c = m->findElementByName("C");
    auto h = m->findElementByName("H");
    KV::AtomPtr previous;
    for (int i = 0; i < n / 3; ++i) {
        float t = float(i) * 0.5f;
        auto carbon = KV::Atom::create(c, {5 * std::cos(t), 5 * std::sin(t), 0.2f * t});
        m->atoms.push_back(carbon);
        if (previous)
            m->bonds.push_back(KV::Bond::create(previous, carbon, 1));
        for (int k = 0; k < 2; ++k) {
            auto hydrogen = KV::Atom::create(h, carbon->position + glm::vec3(0, 0, k ? 1 : -1));
            m->atoms.push_back(hydrogen);
            m->bonds.push_back(KV::Bond::create(carbon, hydrogen, 1));
        }
        previous = carbon;
    }
    for (size_t i = 0; i < m->atoms.size(); i += 2)
        m->selection.insert(m->atoms[i]);
    return m;
}

// Every remaining bond joins two remaining atoms, and nothing deleted is left.
bool consistent(const KV::Model& m, const KV::Fragment& removed) {
    std::unordered_set<const KV::Atom*> present;
    for (const KV::AtomPtr& a : m.atoms)
        present.insert(a.get());
    for (const KV::BondPtr& b : m.bonds)
        if (!present.count(b->atom1.get()) || !present.count(b->atom2.get()))
            return false;
    for (const KV::AtomPtr& a : removed.first)
        if (present.count(a.get()))
            return false;
    return true;
}

void BM_DeleteHalf(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto m = chain(int(state.range(0)));
        KV::AtomVector half = m->getSelectedAtoms();
        state.ResumeTiming();
        KV::Fragment removed = m->delAtoms(half);
        state.PauseTiming();
        if (removed.first.size() != half.size() || !consistent(*m, removed))
            state.SkipWithError("atoms or bonds left behind");
        m.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DeleteHalf)
    ->Arg(60000)
    ->Arg(120000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Deleting half and undoing it: the removed fragment goes back with its bonds.
void BM_DeleteHalfAndRestore(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto m = chain(int(state.range(0)));
        const size_t bonds = m->bonds.size();
        KV::AtomVector half = m->getSelectedAtoms();
        state.ResumeTiming();
        KV::Fragment removed = m->delAtoms(half);
        m->addFrag(removed, false);
        state.PauseTiming();
        if (m->bonds.size() != bonds)
            state.SkipWithError("bonds lost on the way back");
        m.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DeleteHalfAndRestore)
    ->Arg(60000)
    ->Arg(120000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
