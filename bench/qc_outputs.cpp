// Reading a long optimisation log: the steps of a real Gaussian optimisation repeated to make
// logs of growing length. Reading should stay linear in the file (four times the steps, about
// four times the time) and within a small factor of merely scanning the text for "SCF Done",
// which is what `grep -c` does.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "qc/Readers.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads a string in place, as a file stream reads its file, without a copy.
struct StringBuffer : std::streambuf {
    explicit StringBuffer(const std::string& s) {
        char* p = const_cast<char*>(s.data());
        setg(p, p, p + s.size());
    }
};

// The log with its optimisation steps repeated `copies` times.
const std::string& longLog(int copies) {
    static std::string base =
        slurp(std::string(KV_SOURCE_DIR) + "/tests/fixtures/qc-outputs/gaussian16/dvb_gopt.out");
    static std::string made;
    static int madeCopies = -1;
    if (madeCopies != copies) {
        made.clear();
        const std::size_t first = base.find("Input orientation:");
        const std::size_t last = base.find("Optimization completed");
        if (base.empty() || first == std::string::npos || last == std::string::npos)
            return made;
        const std::size_t stepsBegin = base.rfind('\n', first) + 1;
        const std::size_t stepsEnd = base.rfind('\n', last) + 1;
        made = base.substr(0, stepsBegin);
        for (int i = 0; i < copies; ++i)
            made.append(base, stepsBegin, stepsEnd - stepsBegin);
        made.append(base, stepsEnd, std::string::npos);
        madeCopies = copies;
    }
    return made;
}

void ReadLongGaussianLog(benchmark::State& state) {
    const std::string& log = longLog(int(state.range(0)));
    if (log.empty()) {
        state.SkipWithError("the outputs of real calculations are missing from the fixtures");
        return;
    }
    std::size_t frames = 0;
    for (auto _ : state) {
        StringBuffer buffer(log);
        std::istream in(&buffer);
        auto read = KV::QC::readGaussianLog(in);
        if (!read.ok()) {
            state.SkipWithError(read.error.c_str());
            return;
        }
        frames = read.result->frames.size();
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(log.size()));
    state.counters["frames"] = double(frames);
    state.counters["MB"] = double(log.size()) / 1e6;
    state.SetComplexityN(int64_t(log.size()));
}
BENCHMARK(ReadLongGaussianLog)
    ->Arg(25)
    ->Arg(100)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The scan to compare with: count the lines holding "SCF Done", as grep -c does.
void ScanForScfDone(benchmark::State& state) {
    const std::string& log = longLog(int(state.range(0)));
    if (log.empty()) {
        state.SkipWithError("the outputs of real calculations are missing from the fixtures");
        return;
    }
    for (auto _ : state) {
        std::size_t count = 0;
        const char* p = log.data();
        const char* end = p + log.size();
        while (const void* hit = memmem(p, std::size_t(end - p), "SCF Done", 8)) {
            ++count;
            p = static_cast<const char*>(hit) + 8;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(log.size()));
    state.SetComplexityN(int64_t(log.size()));
}
BENCHMARK(ScanForScfDone)
    ->Arg(25)
    ->Arg(100)
    ->Arg(400)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
