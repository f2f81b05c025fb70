// Shaping throughput: clue texts and chat lines go through the shaper every
// time a grid is built or a bubble shown.
#include "platform/text/ArabicShaper.h"
#include "platform/text/LineWrap.h"
#include "platform/text/Utf8.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace chabaka;

// Built on the first call and shared by all three benchmarks. The mix covers plain words, text
// with vowel marks, a digit, Latin letters and a longer line with punctuation.
const std::vector<std::string>& samples() {
    static const std::vector<std::string> kSamples = {
        "عاصمة فرنسا",           "مَدِينَةٌ سَاحِلِيَّةٌ فِي شَمَالِ إِفْرِيقْيَا",
        "حيوان أليف يحب الحليب", "عدد أيام الأسبوع 7",
        "لاعب كرة القدم Messi",  "السلام عليكم ورحمة الله وبركاته، كيف حالكم اليوم؟",
    };
    return kSamples;
}

void BM_ShapeArabic(benchmark::State& state) {
    // The benchmark's argument switches tashkeel: Arg(1) runs with it on, Arg(0) with it off.
    const text::ShapeOptions options{.tashkeel = state.range(0) != 0, .hinduNumbers = true};
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& s : samples()) {
            benchmark::DoNotOptimize(text::shape(s, options));
            // Counts the UTF-8 bytes going in, not the shaped result, so throughput compares
            // between the two settings.
            bytes += s.size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ShapeArabic)->Arg(1)->Arg(0);

void BM_ShapeLongParagraph(benchmark::State& state) {
    // The size is tested only after a full pass over the samples, so the text ends at 64 KiB or a
    // little more, always on a whole sample.
    std::string text;
    while (text.size() < 64 * 1024)
        for (const std::string& s : samples())
            text += s + " ";
    for (auto _ : state)
        benchmark::DoNotOptimize(text::shape(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ShapeLongParagraph);

void BM_WrapAndShapeClue(benchmark::State& state) {
    // A cell about eight letters wide, one unit per code point.
    const text::MeasureFn measure = [](std::string_view s) {
        return static_cast<float>(utf8::length(s));
    };
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& s : samples()) {
            // The width 8 is in the units of measure, so it means eight code points, and a vowel
            // mark uses up one just as a letter does.
            benchmark::DoNotOptimize(text::wrapAndShape(s, 8, measure));
            bytes += s.size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_WrapAndShapeClue);

} // namespace
