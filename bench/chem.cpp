// Chemistry tools: a 50-heavy-atom SMILES string built in 3D and inserted, caffeine cleaned up
// to convergence, and frames read from a 1000-atom molecule while it is cleaned up.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <GraphMol/Conformer.h>
#include <GraphMol/MolOps.h>
#include <GraphMol/RWMol.h>
#include <GraphMol/SmilesParse/SmilesParse.h>
#include <benchmark/benchmark.h>

#include "bench/large_settings.h"
#include "chem/Bridge.h"
#include "chem/ChemJob.h"
#include "chem/CleanUp.h"
#include "chem/Smiles.h"
#include "model/Model.h"
#include "model/Snapshot.h"

namespace {

std::shared_ptr<KV::Model> newModel() {
    return std::make_shared<KV::Model>(std::string(KV_SOURCE_DIR) + "/resources", "config",
                                       kvbench::largeSettings());
}

// 50 heavy atoms each: a drug-like molecule of rings and chains, and a plain chain (the
// slowest shape for the embedding).
const char* const DRUG_LIKE =
    "COc1ccc(cc1OC)CCN(C)CCCC(C#N)(C(C)C)c1ccc(OC)c(OC)c1.CC(=O)Nc1ccc(O)cc1.OCCN(CCO)CCO";
const std::string CHAIN(50, 'C');

void insertSmiles(benchmark::State& state, const std::string& smiles) {
    auto model = newModel();
    size_t heavy = 0;
    for (auto _ : state) {
        KV::Chem::Built built = KV::Chem::smilesTo3D(smiles, *model);
        if (!built.ok()) {
            state.SkipWithError(built.error.c_str());
            return;
        }
        model->addFrag(built.fragment, true);
        state.PauseTiming();
        heavy = 0;
        for (const KV::AtomPtr& atom : built.fragment.first)
            heavy += atom->element->name != "H";
        model->clear();
        state.ResumeTiming();
    }
    state.counters["heavy_atoms"] = double(heavy);
}

void BM_InsertSmiles50DrugLike(benchmark::State& state) {
    insertSmiles(state, DRUG_LIKE);
}
BENCHMARK(BM_InsertSmiles50DrugLike)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InsertSmiles50Chain(benchmark::State& state) {
    insertSmiles(state, CHAIN);
}
BENCHMARK(BM_InsertSmiles50Chain)->Unit(benchmark::kMillisecond)->UseRealTime();

// Caffeine pushed off its minimum by a fixed pattern, as a user's rough drawing would be.
KV::Fragment distortedCaffeine(const KV::Model& model) {
    KV::Chem::Built built = KV::Chem::smilesTo3D("Cn1cnc2c1c(=O)n(C)c(=O)n2C", model);
    for (size_t i = 0; i < built.fragment.first.size(); ++i) {
        const float k = float(i);
        built.fragment.first[i]->position +=
            0.25f * glm::vec3(std::sin(k), std::cos(1.7f * k), std::sin(2.3f * k + 1.0f));
    }
    return built.fragment;
}

void BM_CleanUpCaffeine(benchmark::State& state) {
    auto model = newModel();
    model->addFrag(distortedCaffeine(*model), false);
    std::vector<glm::vec3> start = KV::Model::extractPositions(model->atoms);
    unsigned steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < start.size(); ++i)
            model->atoms[i]->position = start[i];
        state.ResumeTiming();
        // As Tools > Clean up runs it: copy, rounds on the worker, positions written back.
        auto cleanUp = std::make_shared<KV::Chem::ModelCleanUp>(model, false);
        KV::Chem::ChemJob job([cleanUp](KV::Chem::ChemJob& j) { cleanUp->run(j); });
        job.join();
        KV::applyPositions(*model, cleanUp->atoms, cleanUp->after);
        if (!cleanUp->converged) {
            state.SkipWithError("did not converge");
            return;
        }
        steps = cleanUp->steps;
    }
    state.counters["steps"] = double(steps);
}
BENCHMARK(BM_CleanUpCaffeine)->Unit(benchmark::kMillisecond)->UseRealTime();

// An all-trans alkane of about 1000 atoms with its hydrogens, every carbon pulled off its place.
KV::Fragment largeAlkane(const KV::Model& model) {
    const int carbons = 333;
    std::unique_ptr<RDKit::RWMol> mol(RDKit::SmilesToMol(std::string(carbons, 'C')));
    auto* conf = new RDKit::Conformer(mol->getNumAtoms());
    for (int i = 0; i < carbons; ++i)
        conf->setAtomPos(i, RDGeom::Point3D(1.26 * i, 0.89 * (i % 2) + 0.2 * std::sin(i * 0.7),
                                            0.2 * std::cos(i * 1.3)));
    conf->set3D(true);
    mol->addConformer(conf, true);
    RDKit::MolOps::addHs(*mol, false, true);
    return KV::Chem::fromRDKit(*mol, model).fragment;
}

// A 1000-atom clean-up on its worker for a while, with this thread doing what the render thread
// does for every frame (copying the spheres under the model's lock): how many frames it gets,
// the longest one, how often the atoms moved, and how long a stop takes to be joined.
void BM_CleanUp1000KeepsFramesComing(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    auto model = newModel();
    const KV::Fragment alkane = largeAlkane(*model);
    model->addFrag(alkane, false);
    double frames = 0, longestFrame = 0, moves = 0, stopMs = 0, seconds = 0;
    for (auto _ : state) {
        auto cleanUp = std::make_shared<KV::Chem::ModelCleanUp>(model, false);
        KV::Chem::ChemJob job([cleanUp](KV::Chem::ChemJob& j) { cleanUp->run(j); });
        const Clock::time_point start = Clock::now();
        glm::vec3 last = model->atoms[0]->position;
        while (ms(Clock::now() - start) < 3000.0) {
            const Clock::time_point t = Clock::now();
            // The owner puts the positions the worker hands over into the model, as the
            // window's timer does.
            const KV::JobProgress progress = job.takeProgress();
            if (!progress.positions.empty())
                KV::applyPositions(*model, cleanUp->atoms, progress.positions);
            std::vector<KV::SphereData> spheres = model->getSphereData();
            longestFrame = std::max(longestFrame, ms(Clock::now() - t));
            benchmark::DoNotOptimize(spheres.data());
            ++frames;
            if (spheres[0].position != last) {
                last = spheres[0].position;
                ++moves;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        seconds += ms(Clock::now() - start) / 1000.0;
        const Clock::time_point stop = Clock::now();
        job.cancel();
        job.join();
        stopMs = std::max(stopMs, ms(Clock::now() - stop));
        // Back to the start for the next run.
        for (size_t i = 0; i < alkane.first.size(); ++i)
            model->atoms[i]->position = cleanUp->before[i];
    }
    state.counters["atoms"] = double(model->atoms.size());
    state.counters["frames_per_s"] = frames / seconds;
    state.counters["longest_frame_ms"] = longestFrame;
    state.counters["moves_per_s"] = moves / seconds;
    state.counters["stop_ms"] = stopMs;
}
BENCHMARK(BM_CleanUp1000KeepsFramesComing)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
