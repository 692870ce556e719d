// Per-frame CPU work of drawing a large molecule in ball-and-stick: the model's geometry export
// and the writes into the instance, indirect and outline buffers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "model/Model.h"
#include "render/FrameData.h"

namespace {

// A ring of `atoms` carbon atoms (as many bonds) coiled in space; every `doubleEvery`-th bond is
// double (0: none), every `chargeEvery`-th atom has a charge of -2 (0: none), and every third
// atom is selected.
std::unique_ptr<KV::Model> makeModel(const KV::Settings& settings, int atomCount, int doubleEvery,
                                     int chargeEvery) {
    auto model = std::make_unique<KV::Model>(KV_SOURCE_DIR "/resources", "config", settings);
    model->molModel = KV::MolModel::BallAndStick;
    const KV::ElementPtr carbon = model->findElementByName("C");
    KV::AtomVector atoms;
    for (int i = 0; i < atomCount; ++i) {
        const float t = float(i) * 0.35f;
        const glm::vec3 p(20.0f * std::cos(t * 0.01f) + std::cos(t),
                          20.0f * std::sin(t * 0.01f) + std::sin(t), 0.05f * float(i % 400));
        atoms.push_back(KV::Atom::create(carbon, p));
        model->addAtom(atoms.back());
    }
    for (int i = 0; i < atomCount; ++i) {
        const int order = (doubleEvery > 0 && i % doubleEvery == 0) ? 2 : 1;
        // Straight into the list: the ring's bonds are valid by construction, and adding them one
        // by one checks each against all the others.
        model->bonds.push_back(KV::Bond::create(atoms[i], atoms[(i + 1) % atomCount], order));
    }
    for (int i = 0; i < atomCount; i += 3)
        model->selectAtom(atoms[i], true);
    if (chargeEvery > 0) {
        KV::AtomVector charged;
        for (int i = 0; i < atomCount; i += chargeEvery)
            charged.push_back(atoms[i]);
        model->setCharges(charged, std::vector<int32_t>(charged.size(), -2));
    }
    return model;
}

// The per-frame CPU work: the records are taken from the model every frame and written into
// the slot buffers only when they changed. With `moveEvery` > 0 one atom moves every that many
// frames, so those frames write everything; otherwise only the camera moves and nothing is
// written after the first frame.
void frameWrites(benchmark::State& state, int doubleEvery, int chargeEvery = 0, int moveEvery = 0) {
    const int atomCount = int(state.range(0));
    KV::Settings settings;
    settings.maxAtoms = atomCount;
    settings.maxBonds = atomCount;
    const auto model = makeModel(settings, atomCount, doubleEvery, chargeEvery);
    if (model->atoms.size() != size_t(atomCount) || model->bonds.size() != size_t(atomCount)) {
        state.SkipWithError("model refused atoms or bonds");
        return;
    }
    const Capacities capacities = Capacities::from(*model);
    // Stand-ins for the mapped, host-coherent buffers of one frame slot.
    std::vector<InstanceData> instanceBuffer(capacities.instances());
    DrawCommands indirectBuffer{};
    std::vector<Vertex> polyBuffer(capacities.polyPoints);
    std::vector<LabelData> labelBuffer(capacities.labelChars());
    VkDrawIndirectCommand labelDraw{};
    FrameData frame;
    uint64_t written = 0;
    int64_t frames = 0;
    int64_t writes = 0;
    for (auto _ : state) {
        if (moveEvery > 0 && frames % moveEvery == 0) {
            state.PauseTiming();
            model->moveAtom(model->atoms[size_t(frames) % model->atoms.size()],
                            glm::vec3(0.001f, 0.0f, 0.0f));
            state.ResumeTiming();
        }
        ++frames;
        frame.update(*model, capacities);
        if (frame.revision == written)
            continue;
        written = frame.revision;
        ++writes;
        std::memcpy(&indirectBuffer, frame.drawCommands.data(), sizeof(DrawCommands));
        std::memcpy(instanceBuffer.data(), frame.instances.data(),
                    frame.instances.size() * sizeof(InstanceData));
        if (!frame.polyVertices.empty())
            std::memcpy(polyBuffer.data(), frame.polyVertices.data(),
                        frame.polyVertices.size() * sizeof(Vertex));
        std::memcpy(&labelDraw, &frame.labelDraw, sizeof(VkDrawIndirectCommand));
        if (!frame.labels.empty())
            std::memcpy(labelBuffer.data(), frame.labels.data(),
                        frame.labels.size() * sizeof(LabelData));
        benchmark::DoNotOptimize(instanceBuffer.data());
        benchmark::DoNotOptimize(labelBuffer.data());
        benchmark::DoNotOptimize(&indirectBuffer);
        benchmark::ClobberMemory();
    }
    state.counters["instances"] = double(frame.instances.size());
    state.counters["labelChars"] = double(frame.labels.size());
    state.counters["writes"] = double(writes);
}

// Single bonds only; the camera moves.
void BM_FrameWrites_SingleBonds(benchmark::State& state) {
    frameWrites(state, 0);
}

// One bond in ten double: each needs the neighbouring bond that sets its plane.
void BM_FrameWrites_TenthDouble(benchmark::State& state) {
    frameWrites(state, 10);
}

// One atom in ten charged: its label's two characters are written too.
void BM_FrameWrites_TenthCharged(benchmark::State& state) {
    frameWrites(state, 0, 10);
}

// An atom moves before every frame (as while shaping): every frame writes everything.
void BM_FrameWrites_EveryFrameChanged(benchmark::State& state) {
    frameWrites(state, 0, 0, 1);
}

} // namespace

BENCHMARK(BM_FrameWrites_SingleBonds)
    ->Arg(5000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameWrites_TenthDouble)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameWrites_TenthCharged)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameWrites_EveryFrameChanged)
    ->Arg(5000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
