// Grid construction: one grid of each size of the sample content, and the
// whole sample content. Reading the content file: the sample, and a
// full-size content (3.8 MB) made of the sample's levels repeated.
#include "content/Constructor.h"
#include "core/Json.h"
#include "core/LocalFiles.h"
#include "platform/device/Log.h"

#include "Smoke.h"

#include <benchmark/benchmark.h>

#include <filesystem>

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
    ->Iterations(bench::iterations(40));

void BM_BuildSampleContent(benchmark::State& state) {
    const ContentOptions options = sampleContentOptions();
    for (auto _ : state) {
        if (bench::smokeRun()) {
            // The whole build takes minutes: a smoke run builds each level's first grid.
            for (int level = 0; level < static_cast<int>(options.levels.size()); ++level) {
                auto part = buildLevel(dictionary(), options, level, 1);
                if (!part)
                    state.SkipWithError(part.error().c_str());
            }
            continue;
        }
        auto data = buildContent(dictionary(), options);
        if (!data)
            state.SkipWithError(data.error().c_str());
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_BuildSampleContent)->Unit(benchmark::kSecond)->Iterations(bench::iterations(1));

constexpr size_t kFullSizeBytes = 3'800'000;

const std::string& sampleText() {
    static const std::string text = [] {
        auto bytes =
            readLocalFile(std::filesystem::path(CHABAKA_ASSET_DIR) / "sample" / "chabakaData.json");
        if (!bytes || !bytes->has_value())
            std::abort();
        return std::move(**bytes);
    }();
    return text;
}

// The sample's levels again and again until the text is full size.
const std::string& fullSizeText() {
    static const std::string text = [] {
        auto sample = fromJsonText<ChabakaData>(sampleText());
        if (!sample)
            std::abort();
        const size_t perRound = sampleText().size();
        ChabakaData full;
        for (size_t i = 0; full.level.size() * perRound < kFullSizeBytes * sample->level.size();
             ++i)
            full.level.push_back(sample->level[i % sample->level.size()]);
        return toJsonText(full);
    }();
    return text;
}

template <class Read> void parseLoop(benchmark::State& state, const std::string& text, Read read) {
    for (auto _ : state) {
        auto parsed = read(text);
        if (!parsed)
            state.SkipWithError(parsed.error().c_str());
        benchmark::DoNotOptimize(parsed);
        state.PauseTiming(); // freeing the record is not part of reading it
        parsed = Expected<ChabakaData>::failure("");
        state.ResumeTiming();
    }
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

// What the game does at every start with a cached content.
void BM_ContentParseFullSize(benchmark::State& state) {
    parseLoop(state, fullSizeText(),
              [](const std::string& t) { return fromJsonText<ChabakaData>(t); });
}
BENCHMARK(BM_ContentParseFullSize)->Unit(benchmark::kMillisecond);

void BM_ContentParseSample(benchmark::State& state) {
    parseLoop(state, sampleText(),
              [](const std::string& t) { return fromJsonText<ChabakaData>(t); });
}
BENCHMARK(BM_ContentParseSample)->Unit(benchmark::kMillisecond);

// The strict reader alone (the only reader before the fast pass; now the one
// that words the errors).
void BM_ContentParseFullSizeStrict(benchmark::State& state) {
    parseLoop(state, fullSizeText(),
              [](const std::string& t) { return json_detail::readStrict<ChabakaData>(t); });
}
BENCHMARK(BM_ContentParseFullSizeStrict)->Unit(benchmark::kMillisecond);

void BM_ContentParseSampleStrict(benchmark::State& state) {
    parseLoop(state, sampleText(),
              [](const std::string& t) { return json_detail::readStrict<ChabakaData>(t); });
}
BENCHMARK(BM_ContentParseSampleStrict)->Unit(benchmark::kMillisecond);

} // namespace
