// An orbital of divinylbenzene (the HOMO, 60 basis functions) on an 80³ grid that covers the
// molecule with a margin: the target is at most 0.5 s on two cores.
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "qc/Readers.h"
#include "qc/Volume.h"
#include "qc/Wavefunction.h"

namespace {

void orbitalOnGrid(benchmark::State& state) {
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/../shared/qc-outputs/fchk16/dvb_sp.fchk");
    auto read = KV::QC::readFormattedCheckpoint(in);
    if (!read.ok()) {
        state.SkipWithError(read.error.c_str());
        return;
    }
    std::string error;
    auto w = KV::QC::Wavefunction::make(*read.result, error);
    if (!w) {
        state.SkipWithError(error.c_str());
        return;
    }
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
    const int homo = read.result->alpha.homo();
    for (auto _ : state) {
        w->fillOrbital(volume, homo, false, error);
        benchmark::DoNotOptimize(volume.values.data());
    }
    state.counters["points"] = double(volume.size());
}
BENCHMARK(orbitalOnGrid)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
