// Korvane's overhead over running xtb directly: the same GFN2-xTB optimisation of aspirin, once
// as a user would type it (same threads, passive OpenMP wait) and once through a Calculation
// (worker thread, private folder, watching the log for steps, reading every output back). The
// difference should stay within 10 % plus 0.2 s (overheadInTurn's over_allowance_s stays below 0).
#include <chrono>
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

// xtb as typed at a prompt, in a folder of the benchmark's own.
struct Direct {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "korvane-bench-xtb-direct";
    std::string command;
    Direct() {
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "in.xyz") << ASPIRIN;
        // A fixed command: the benchmark's own words only.
        command = "cd '" + dir.string() +
                  "' && OMP_NUM_THREADS=" + std::to_string(KV::Calc::Xtb::threads()) +
                  " OMP_WAIT_POLICY=PASSIVE xtb in.xyz --gfn 2 --opt >out 2>err";
    }
    ~Direct() { std::filesystem::remove_all(dir); }
    bool run() const { return std::system(command.c_str()) == 0; }
};

bool throughKorvane(const std::shared_ptr<const KV::Calc::Program>& program,
                    const KV::Calc::Request& request) {
    KV::Calc::Calculation job(program, request);
    job.start();
    job.join();
    return !job.failed();
}

void xtbDirectly(benchmark::State& state) {
    if (KV::Calc::findExecutable("xtb").empty()) {
        state.SkipWithError("xtb is not installed");
        return;
    }
    Direct direct;
    for (auto _ : state)
        if (!direct.run())
            state.SkipWithError("xtb failed");
}

void xtbThroughKorvane(benchmark::State& state) {
    if (KV::Calc::findExecutable("xtb").empty()) {
        state.SkipWithError("xtb is not installed");
        return;
    }
    const KV::Calc::Request request = aspirin();
    const auto program = std::make_shared<KV::Calc::Xtb>();
    for (auto _ : state)
        if (!throughKorvane(program, request))
            state.SkipWithError("the calculation failed");
}

// Both ways in turn, so that a machine whose load changes during the run weighs on both alike.
// Counters: the mean seconds of each and the overhead over the allowance of 10 % plus 0.2 s
// (negative: within it).
void overheadInTurn(benchmark::State& state) {
    if (KV::Calc::findExecutable("xtb").empty()) {
        state.SkipWithError("xtb is not installed");
        return;
    }
    Direct direct;
    const KV::Calc::Request request = aspirin();
    const auto program = std::make_shared<KV::Calc::Xtb>();
    double directSeconds = 0, korvaneSeconds = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!direct.run())
            state.SkipWithError("xtb failed");
        const auto t1 = Clock::now();
        if (!throughKorvane(program, request))
            state.SkipWithError("the calculation failed");
        const auto t2 = Clock::now();
        directSeconds += std::chrono::duration<double>(t1 - t0).count();
        korvaneSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["direct_s"] = directSeconds / n;
    state.counters["korvane_s"] = korvaneSeconds / n;
    state.counters["over_allowance_s"] = (korvaneSeconds - 1.1 * directSeconds) / n - 0.2;
}

} // namespace

BENCHMARK(overheadInTurn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
BENCHMARK(xtbDirectly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(xtbThroughKorvane)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
