// The conformer search on a molecule with nine rotatable bonds, on two threads.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/large_settings.h"
#include "chem/Conformers.h"
#include "chem/Smiles.h"
#include "model/Model.h"

namespace {

// Ethyl 3-[4-(2-dimethylaminoethoxy)phenyl]propanoate: nine rotatable bonds.
const char* const NINE_ROTATABLE = "CCOC(=O)CCc1ccc(OCCN(C)C)cc1";

// Builds the nine-bond molecule once with the large limits, outside the timed loop, and skips the
// run if that build fails; only searchConformers is timed.
void conformerSearch(benchmark::State& state) {
    KV::Model model(std::string(KV_SOURCE_DIR) + "/resources", "config", kvbench::largeSettings());
    KV::Chem::Built built = KV::Chem::smilesTo3D(NINE_ROTATABLE, model);
    if (!built.ok()) {
        state.SkipWithError(built.error.c_str());
        return;
    }
    KV::Chem::ConformerOptions options;
    options.threads = 2;
    KV::Chem::ConformerSearch search;
    // Registered with Iterations(1), so this body runs once and search holds that single result
    // when the loop ends.
    for (auto _ : state) {
        search = KV::Chem::searchConformers(built.fragment, options);
        benchmark::DoNotOptimize(search.conformers.data());
    }
    // An error from the search marks the run as skipped, but the counters below are still filled
    // from whatever the search returned.
    if (!search.error.empty())
        state.SkipWithError(search.error.c_str());
    state.counters["rotatable"] = double(search.rotatableBonds);
    state.counters["embedded"] = double(search.embedded);
    state.counters["conformers"] = double(search.conformers.size());
}

} // namespace

// The target: at most 30 s.
BENCHMARK(conformerSearch)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
