// An orbital of divinylbenzene (the HOMO, 60 basis functions) on an 80³ grid that covers the
// molecule with a margin: the target is at most 0.5 s on two cores. Its surface, both lobes at
// ±0.02: at most 0.1 s.
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "qc/Isosurface.h"
#include "qc/Readers.h"
#include "qc/Volume.h"
#include "qc/Wavefunction.h"

namespace {

// The HOMO's grid, or an empty volume (and the reason) when the outputs are not there.
KV::QC::Volume homoGrid(bool fill, std::string& error) {
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/tests/fixtures/qc-outputs/fchk16/dvb_sp.fchk");
    auto read = KV::QC::readFormattedCheckpoint(in);
    if (!read.ok()) {
        error = read.error;
        return {};
    }
    auto w = KV::QC::Wavefunction::make(*read.result, error);
    if (!w)
        return {};
    std::vector<glm::dvec3> atoms;
    for (const auto& p : read.result->finalGeometry())
        atoms.push_back(p / 0.52917721092);
    // Spacing chosen so that the longest side has 80 points; the others as many at that spacing,
    // then all three set to 80 as the benchmark asks.
    KV::QC::Volume volume = KV::QC::volumeAround(atoms, 1.0);
    double longest = 0;
    for (int d = 0; d < 3; ++d)
        longest = std::max(longest, double(volume.counts[std::size_t(d)] - 1));
    for (int d = 0; d < 3; ++d) {
        volume.axes[std::size_t(d)] *= longest / 79.0;
        volume.counts[std::size_t(d)] = 80;
    }
    if (fill)
        w->fillOrbital(volume, read.result->alpha.homo(), false, error);
    return volume;
}

void orbitalOnGrid(benchmark::State& state) {
    std::string error;
    KV::QC::Volume volume = homoGrid(false, error);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/tests/fixtures/qc-outputs/fchk16/dvb_sp.fchk");
    auto read = KV::QC::readFormattedCheckpoint(in);
    auto w = KV::QC::Wavefunction::make(*read.result, error);
    const int homo = read.result->alpha.homo();
    for (auto _ : state) {
        w->fillOrbital(volume, homo, false, error);
        benchmark::DoNotOptimize(volume.values.data());
    }
    state.counters["points"] = double(volume.size());
}
BENCHMARK(orbitalOnGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

void surfaceOfOrbital(benchmark::State& state) {
    std::string error;
    const KV::QC::Volume volume = homoGrid(true, error);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::size_t triangles = 0;
    for (auto _ : state) {
        auto positive = KV::QC::extractIsosurface(volume, 0.02);
        auto negative = KV::QC::extractIsosurface(volume, -0.02);
        triangles = positive.triangleCount() + negative.triangleCount();
        benchmark::DoNotOptimize(triangles);
    }
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(surfaceOfOrbital)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
