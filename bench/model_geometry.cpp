// Per-frame drawing export and the editing operations on a molecule of 10,000 atoms and bonds.
#include <cmath>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "large_settings.h"
#include "model/Model.h"

namespace {

const KV::Settings& settings() {
    return kvbench::largeSettings();
}

// n carbons on a helix, each bonded to the next and the last to the first; every k-th bond is a
// double bond (k = 0: single bonds only). A tenth of the atoms are selected.
std::unique_ptr<KV::Model> helix(int n, int k) {
    auto m = std::make_unique<KV::Model>(std::string(KV_SOURCE_DIR) + "/resources", "config",
                                         settings());
    auto c = m->findElementByName("C");
    for (int i = 0; i < n; ++i) {
        float t = float(i) * 0.5f;
        m->atoms.push_back(KV::Atom::create(c, {5 * std::cos(t), 5 * std::sin(t), 0.2f * t}));
    }
    for (int i = 0; i < n; ++i) {
        int order = k > 0 && i % k == 0 ? 2 : 1;
        m->bonds.push_back(KV::Bond::create(m->atoms[i], m->atoms[(i + 1) % n], order));
    }
    for (int i = 0; i < n; i += 10)
        m->selection.insert(m->atoms[i]);
    return m;
}

void BM_Spheres(benchmark::State& state) {
    auto m = helix(int(state.range(0)), 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(m->getSphereData());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Spheres)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_CylindersSticks(benchmark::State& state) {
    auto m = helix(int(state.range(0)), 2);
    m->molModel = KV::MolModel::Sticks;
    for (auto _ : state)
        benchmark::DoNotOptimize(m->getCylinderData());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CylindersSticks)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Ball and stick: single bonds, then one double bond in 100 and one in 2.
void BM_CylindersBallAndStick(benchmark::State& state) {
    auto m = helix(10000, int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(m->getCylinderData());
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_CylindersBallAndStick)->Arg(0)->Arg(100)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_SelectAllBonded(benchmark::State& state) {
    auto m = helix(int(state.range(0)), 0);
    for (auto _ : state) {
        m->deselectAll();
        m->selectAllBonded(m->atoms[0]);
    }
}
BENCHMARK(BM_SelectAllBonded)->Arg(10000)->Unit(benchmark::kMillisecond);

// Deleting one atom of the molecule and putting it back, as undo and redo do.
void BM_DeleteAndRestoreAtom(benchmark::State& state) {
    auto m = helix(int(state.range(0)), 0);
    for (auto _ : state) {
        auto frag = m->delAtom(m->atoms[m->atoms.size() / 2]);
        m->addAtom(frag.first[0]);
        for (const auto& b : frag.second)
            m->addBond(b);
    }
}
BENCHMARK(BM_DeleteAndRestoreAtom)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
