// Grid construction: one grid of each size of the sample content, and the
// whole sample content.
#include "content/Constructor.h"
#include "platform/device/Log.h"

#include <benchmark/benchmark.h>

using namespace chabaka;
using namespace chabaka::content;

namespace {

const Dictionary& dictionary() {
    static const Dictionary d = [] {
        log::setEcho(false);
        auto loaded = loadCheckedDictionary(defaultDictionaryFolder());
        if (!loaded)
            std::abort();
        return *loaded;
    }();
    return d;
}

// One grid per iteration, a new seed each time, so the figure is a mean over
// layouts rather than one lucky seed.
void BM_BuildGrid(benchmark::State& state) {
    BuildOptions o;
    o.columns = static_cast<int>(state.range(0));
    o.rows = static_cast<int>(state.range(1));
    o.difficulty = 3;
    uint64_t seed = 1;
    for (auto _ : state) {
        o.seed = seed++;
        auto g = buildGrid(dictionary(), o);
        if (!g)
            state.SkipWithError(g.error().c_str());
        benchmark::DoNotOptimize(g);
    }
}
BENCHMARK(BM_BuildGrid)
    ->Args({7, 9})
    ->Args({8, 10})
    ->Args({8, 11})
    ->Args({9, 12})
    ->Args({10, 13})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

void BM_BuildSampleContent(benchmark::State& state) {
    for (auto _ : state) {
        auto data = buildContent(dictionary(), sampleContentOptions());
        if (!data)
            state.SkipWithError(data.error().c_str());
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_BuildSampleContent)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
