// One optimisation step plus the energy sum on long alkanes, next to the same step done by a
// plain transcription that rescans the bond list for every neighbour query.
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "model/Model.h"
#include "tests/unit/shaping_plain.h"

namespace {

// A zigzag alkane chain with about `atomCount` atoms, hydrogens near their places, so that a
// step does the work of a molecule that is being shaped.
std::unique_ptr<KV::Model> alkane(int atomCount, KV::Settings& settings) {
    settings.maxAtoms = atomCount + 10;
    settings.maxBonds = atomCount + 10;
    auto model =
        std::make_unique<KV::Model>(std::string(KV_SOURCE_DIR) + "/resources", "config", settings);
    auto carbon = model->findElementByName("C");
    auto hydrogen = model->findElementByName("H");
    const int carbons = (atomCount + 1) / 3;
    KV::AtomPtr previous;
    auto hydrogenOn = [&](const KV::AtomPtr& c, glm::vec3 offset) {
        auto h = KV::Atom::create(hydrogen, c->position + offset);
        model->atoms.push_back(h);
        model->bonds.push_back(KV::Bond::create(c, h));
    };
    for (int i = 0; i < carbons; ++i) {
        const float up = i % 2 ? 1.0f : -1.0f;
        auto c = KV::Atom::create(carbon, {1.26f * float(i), 0.45f * up, 0.0f});
        model->atoms.push_back(c);
        if (previous)
            model->bonds.push_back(KV::Bond::create(previous, c));
        hydrogenOn(c, {0.0f, 0.5f * up, 0.9f});
        hydrogenOn(c, {0.0f, 0.5f * up, -0.9f});
        if (i == 0)
            hydrogenOn(c, {-1.0f, -0.4f, 0.0f});
        if (i == carbons - 1)
            hydrogenOn(c, {1.0f, 0.4f * up, 0.0f});
        previous = c;
    }
    return model;
}

void stepAndEnergy(benchmark::State& state) {
    KV::Settings settings;
    auto model = alkane(int(state.range(0)), settings);
    std::srand(1);
    bool first = true;
    for (auto _ : state) {
        model->nextStep(first);
        benchmark::DoNotOptimize(model->getEnergy());
        first = false;
    }
    state.counters["atoms"] = double(model->atoms.size());
}

void plainStepAndEnergy(benchmark::State& state) {
    KV::Settings settings;
    auto model = alkane(int(state.range(0)), settings);
    shaping_test::Reference plain{*model};
    std::srand(1);
    bool first = true;
    for (auto _ : state) {
        plain.step(first);
        benchmark::DoNotOptimize(plain.energy());
        first = false;
    }
    state.counters["atoms"] = double(model->atoms.size());
}

} // namespace

// Both sizes run the same stretch of a shaping run (its first 200 steps): the share of accepted
// moves changes as the molecule relaxes, so equal stretches keep the sizes comparable.
BENCHMARK(stepAndEnergy)->Arg(1000)->Arg(10000)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(plainStepAndEnergy)->Arg(1000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(plainStepAndEnergy)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
