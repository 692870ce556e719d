// Korvane's overhead over running xtb directly: the same GFN2-xTB optimisation of aspirin, once
// as a user would type it (same threads, passive OpenMP wait) and once through a Calculation
// (worker thread, private folder, watching the log for steps, reading every output back). The
// difference should stay within 10 % plus 0.2 s.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "calc/ChildProcess.h"
#include "calc/Xtb.h"

namespace {

const char* const ASPIRIN = R"(21

C      2.929348    -1.666665     0.251645
C      1.936970    -0.580160    -0.037459
O      2.100106     0.298862    -0.873477
O      0.840279    -0.740812     0.800854
C     -0.157777     0.207805     0.566369
C     -0.181454     1.306347     1.434765
C     -1.156661     2.290486     1.283944
C     -2.111769     2.173290     0.276257
C     -2.097563     1.066005    -0.577111
C     -1.125136     0.061622    -0.437157
C     -1.215544    -1.085257    -1.375190
O     -1.990924    -1.163794    -2.312781
O     -0.381147    -2.103439    -1.105234
H      3.287150    -1.577115     1.280277
H      2.468602    -2.643933     0.087083
H      3.782176    -1.567255    -0.425924
H      0.563819     1.399520     2.220019
H     -1.170052     3.150239     1.949420
H     -2.871131     2.942168     0.153462
H     -2.856230     0.988994    -1.354739
H     -0.593061    -2.756908    -1.805021
)";

KV::Calc::Request aspirin() {
    KV::Calc::Request request;
    std::istringstream in(ASPIRIN);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    std::string symbol;
    double x, y, z;
    while (in >> symbol >> x >> y >> z) {
        request.atomicNumbers.push_back(symbol == "C" ? 6 : symbol == "O" ? 8 : 1);
        request.positions.emplace_back(x, y, z);
    }
    return request;
}

void xtbDirectly(benchmark::State& state) {
    if (KV::Calc::findExecutable("xtb").empty()) {
        state.SkipWithError("xtb is not installed");
        return;
    }
    const auto dir = std::filesystem::temp_directory_path() / "korvane-bench-xtb-direct";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "in.xyz") << ASPIRIN;
    // A fixed command: the benchmark's own words only.
    const std::string command = "cd '" + dir.string() +
                                "' && OMP_NUM_THREADS=" + std::to_string(KV::Calc::Xtb::threads()) +
                                " OMP_WAIT_POLICY=PASSIVE xtb in.xyz --gfn 2 --opt >out 2>err";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("xtb failed");
    std::filesystem::remove_all(dir);
}

void xtbThroughKorvane(benchmark::State& state) {
    if (KV::Calc::findExecutable("xtb").empty()) {
        state.SkipWithError("xtb is not installed");
        return;
    }
    const KV::Calc::Request request = aspirin();
    auto program = std::make_shared<KV::Calc::Xtb>();
    for (auto _ : state) {
        KV::Calc::Calculation job(program, request);
        job.start();
        job.join();
        if (job.failed())
            state.SkipWithError(job.failure().c_str());
        benchmark::DoNotOptimize(job.outcome().energy);
    }
}

} // namespace

BENCHMARK(xtbDirectly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(xtbThroughKorvane)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
