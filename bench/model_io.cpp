// Molecule files, clipboard blocks, fragment insertion and hydrogenation on large molecules.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "large_settings.h"
#include "model/Model.h"

namespace {

const KV::Settings& settings() {
    return kvbench::largeSettings();
}

// Each call returns a new model with the large limits; the benchmarks do not share one.
std::unique_ptr<KV::Model> newModel() {
    return std::make_unique<KV::Model>(std::string(KV_SOURCE_DIR) + "/resources", "config",
                                       settings());
}

// A scratch directory for the files the benchmarks write, removed at exit.
struct Scratch {
    std::string dir;
    Scratch() {
        // mkdtemp replaces the trailing XXXXXX in the buffer in place and creates the directory;
        // if it fails the program aborts, since no benchmark could write its files.
        std::string pattern = std::filesystem::temp_directory_path().string() + "/kv-bench-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        dir = pattern;
    }
    // Removes the directory and everything in it; the error_code overload reports failure through
    // ec instead of throwing during static destruction.
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Scratch& scratch() {
    // Created on the first call and destroyed at program exit, which is when the scratch files go
    // away.
    static Scratch s;
    return s;
}

// A ring of n carbons on a helix, alternating single and double bonds: n atoms and n bonds.
void buildRing(KV::Model& model, int n) {
    KV::ElementPtr carbon = model.findElementByName("C");
    KV::AtomVector atoms;
    for (int i = 0; i < n; ++i) {
        // Each atom turns 0.37 radians on a radius of 12.5 and rises 0.0125; for n = 10,000 the z
        // values run from -60 to 64.9875.
        float t = float(i) * 0.37f;
        atoms.push_back(KV::Atom::create(
            carbon, {12.5f * std::cos(t), 12.5f * std::sin(t), float(i) * 0.0125f - 60.0f}));
    }
    KV::Fragment frag{atoms, {}};
    // Even i gives a single bond and odd i a double; with n = 10,000 the closing bond i = 9,999 is
    // double, so the orders alternate all the way around the ring.
    for (int i = 0; i < n; ++i)
        frag.second.push_back(KV::Bond::create(atoms[size_t(i)], atoms[size_t((i + 1) % n)],
                                               i % 2 == 0 || (n % 2 == 1 && i == n - 1) ? 1 : 2));
    model.addFrag(frag, false);
}

std::string ringFile() {
    // The ring file is built and saved once, the first time any benchmark asks for it; a model
    // that did not take all 10,000 atoms and bonds, or a failed save, aborts the program.
    static std::string path = [] {
        auto model = newModel();
        buildRing(*model, 10000);
        if (model->atoms.size() != 10000 || model->bonds.size() != 10000)
            std::abort();
        std::string p = scratch().dir + "/ring.kv";
        if (!model->saveMolecule(p))
            std::abort();
        return p;
    }();
    return path;
}

void BM_CheckAndLoad10k(benchmark::State& state) {
    auto model = newModel();
    const std::string path = ringFile();
    // Both the file check and the load are timed in each pass, and a load that comes back with
    // fewer than 10,000 bonds is reported.
    for (auto _ : state) {
        if (model->getFileStatus(path, true) != KV::FileStatus::Ok)
            state.SkipWithError("file does not check");
        KV::Fragment frag = model->loadFrag(path);
        benchmark::DoNotOptimize(frag);
        if (frag.second.size() != 10000)
            state.SkipWithError("bonds lost");
    }
}
BENCHMARK(BM_CheckAndLoad10k)->Unit(benchmark::kMillisecond);

void BM_Save10k(benchmark::State& state) {
    auto model = newModel();
    buildRing(*model, 10000);
    const std::string path = scratch().dir + "/saved.kv";
    // Each pass overwrites the same file in the scratch directory.
    for (auto _ : state)
        benchmark::DoNotOptimize(model->saveMolecule(path));
}
BENCHMARK(BM_Save10k)->Unit(benchmark::kMillisecond);

void BM_InsertFragment10k(benchmark::State& state) {
    auto model = newModel();
    KV::Fragment frag = model->loadFrag(ringFile());
    for (auto _ : state) {
        // Only the insertion is timed; the check and the clear that follow are paused, so every
        // pass inserts into an empty model.
        model->addFrag(frag, true);
        state.PauseTiming();
        if (model->bonds.size() != 10000)
            state.SkipWithError("bonds refused");
        model->clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertFragment10k)->Unit(benchmark::kMillisecond);

void BM_Pack10k(benchmark::State& state) {
    auto model = newModel();
    buildRing(*model, 10000);
    for (auto _ : state) {
        size_t size = 0;
        char* data = nullptr;
        // The packed block comes back through data and size; the caller owns it and frees it with
        // delete[], as the next lines do.
        model->packFrag(model->atoms, size, data);
        benchmark::DoNotOptimize(data);
        delete[] data;
    }
}
BENCHMARK(BM_Pack10k)->Unit(benchmark::kMillisecond);

void BM_Unpack10k(benchmark::State& state) {
    auto model = newModel();
    buildRing(*model, 10000);
    size_t size = 0;
    char* data = nullptr;
    model->packFrag(model->atoms, size, data);
    // The unique_ptr frees the block with delete[] when the benchmark returns; every pass unpacks
    // from the same buffer.
    std::unique_ptr<char[]> owner(data);
    for (auto _ : state) {
        KV::Fragment frag = model->unpackFrag(data, size);
        if (frag.first.size() != 10000)
            state.SkipWithError("block refused");
        benchmark::DoNotOptimize(frag);
    }
}
BENCHMARK(BM_Unpack10k)->Unit(benchmark::kMillisecond);

void BM_HydrogenateChain3332(benchmark::State& state) {
    auto model = newModel();
    KV::ElementPtr carbon = model->findElementByName("C");
    KV::Fragment chain;
    for (int i = 0; i < 3332; ++i) {
        // Carbons 1.25 apart along x, with y alternating between 0 and 0.8, so the chain zigzags
        // in one plane.
        chain.first.push_back(KV::Atom::create(carbon, {float(i) * 1.25f, float(i % 2) * 0.8f, 0}));
        if (i > 0)
            chain.second.push_back(
                KV::Bond::create(chain.first[size_t(i - 1)], chain.first.back()));
    }
    model->addFrag(chain, false);
    for (auto _ : state) {
        KV::Fragment frag = model->createHydrogensFrag();
        // Each inner carbon has two neighbours and gets two hydrogens, each end carbon has one and
        // gets three: 3,330 * 2 + 2 * 3 = 6,666 = 2 * 3,332 + 2.
        if (frag.first.size() != 2 * 3332 + 2)
            state.SkipWithError("wrong hydrogen count");
        benchmark::DoNotOptimize(frag);
    }
}
BENCHMARK(BM_HydrogenateChain3332)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
