// The first optimisation step after an edit on a chain of 10,000 atoms, one in five of them a
// nitrogen with three single bonds, next to the same chain made of carbon only: the nitrogen
// direction counts must not make the step much slower.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "model/Model.h"

namespace {

// A backbone of 8,000 atoms in which every fourth atom is `centre` carrying a side carbon:
// 10,000 atoms, 2,000 of them centres with three single bonds.
std::unique_ptr<KV::Model> chain(const std::string& centre, KV::Settings& settings) {
    settings.maxAtoms = 10010;
    settings.maxBonds = 10010;
    auto model =
        std::make_unique<KV::Model>(std::string(KV_SOURCE_DIR) + "/resources", "config", settings);
    auto carbon = model->findElementByName("C");
    auto branch = model->findElementByName(centre);
    KV::AtomPtr previous;
    for (int i = 0; i < 8000; ++i) {
        const float up = i % 2 ? 1.0f : -1.0f;
        auto a = KV::Atom::create(i % 4 == 0 ? branch : carbon, {1.26f * float(i), 0.45f * up, 0});
        model->atoms.push_back(a);
        if (previous)
            model->bonds.push_back(KV::Bond::create(previous, a));
        if (i % 4 == 0) {
            auto side = KV::Atom::create(carbon, a->position + glm::vec3(0, 0.5f * up, 1.4f));
            model->atoms.push_back(side);
            model->bonds.push_back(KV::Bond::create(a, side));
        }
        previous = a;
    }
    return model;
}

// Each iteration is an edit (one atom moved, as a drag would) followed by a step.
void firstStepAfterEdit(benchmark::State& state, const std::string& centre) {
    KV::Settings settings;
    auto model = chain(centre, settings);
    std::srand(1);
    model->nextStep(true);
    for (auto _ : state) {
        model->moveAtom(model->atoms[0], {0.001f, 0, 0});
        model->nextStep(false);
    }
    state.counters["atoms"] = double(model->atoms.size());
}

void nitrogenRich(benchmark::State& state) {
    firstStepAfterEdit(state, "N");
}

void allCarbon(benchmark::State& state) {
    firstStepAfterEdit(state, "C");
}

} // namespace

BENCHMARK(allCarbon)->Unit(benchmark::kMillisecond);
BENCHMARK(nitrogenRich)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
