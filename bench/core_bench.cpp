// Full-size content and progress: 7 levels of 150 grids of 10 x 12 cells,
// every grid opened. The progress save runs after every letter typed.
#include "core/Json.h"
#include "core/LocalFiles.h"
#include "core/Progress.h"
#include "core/Records.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

namespace chabaka {
namespace {

constexpr int kLevels = 7;
constexpr int kGrids = 150;
constexpr int kColumns = 10;
constexpr int kRows = 12;

const char* const kLetters[] = {"ا", "ب", "ت", "ث", "ج", "ح", "خ", "د", "ذ", "ر", "ز", "س",
                                "ش", "ص", "ض", "ط", "ظ", "ع", "غ", "ف", "ق", "ك", "ل", "م",
                                "ن", "ه", "و", "ي"};

std::string arabicWord(std::mt19937& rng, int letters) {
    std::string w;
    for (int i = 0; i < letters; ++i)
        w += kLetters[rng() % std::size(kLetters)];
    return w;
}

Chabaka makeGrid(std::mt19937& rng, int number) {
    Chabaka g;
    g.HorizontalCareaux = kColumns;
    g.VerticalCareaux = kRows;
    g.Number = number;
    const char* clueCodes[] = {"A", "B", "A", "C"};
    const char* letterCodes[] = {"RN", "D", "R1", "LD2", "D-L1", "RU2", "LD2 - D"};
    for (int i = 0; i < kColumns * kRows; ++i) {
        bool clue = i % kColumns == 0 || i < kColumns || rng() % 5 == 0;
        g.TypeCareau.push_back(clue ? clueCodes[rng() % 4] : letterCodes[rng() % 7]);
    }
    for (int q = 0; q < 45; ++q) {
        int len = 2 + static_cast<int>(rng() % 6);
        std::string cells;
        for (int k = 0; k < len; ++k)
            cells += (k ? " " : "") + std::to_string(rng() % (kColumns * kRows));
        g.CareauxToUse.push_back(cells);
        g.Question.push_back(arabicWord(rng, 4) + " " + arabicWord(rng, 6) + " " +
                             arabicWord(rng, 5));
        g.Answer.push_back(arabicWord(rng, len));
    }
    return g;
}

const ChabakaData& fullContent() {
    static const ChabakaData content = [] {
        std::mt19937 rng(7);
        ChabakaData c;
        for (int l = 0; l < kLevels; ++l) {
            Levels level;
            for (int g = 0; g < kGrids; ++g)
                level.chabaka.push_back(makeGrid(rng, g));
            c.level.push_back(std::move(level));
        }
        return c;
    }();
    return content;
}

PlayerData fullProgress() {
    std::mt19937 rng(11);
    PlayerData p = makeProgressTemplate(kLevels, kGrids);
    for (auto& level : p.levelInfos)
        for (auto& info : level.chabakaInfos) {
            auto& letters = info.CharactersSaved.set();
            letters.resize(90);
            for (auto& l : letters)
                l = rng() % 4 ? kLetters[rng() % std::size(kLetters)] : "";
            info.TotalCharacters = 90;
            info.TotalCorrectCharacters = 40;
        }
    return p;
}

void BM_ContentParse(benchmark::State& state) {
    const std::string text = toJsonText(fullContent());
    for (auto _ : state) {
        auto parsed = fromJsonText<ChabakaData>(text);
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ContentParse)->Unit(benchmark::kMillisecond);

void BM_ProgressSave(benchmark::State& state) {
    const PlayerData progress = fullProgress();
    const auto file = std::filesystem::temp_directory_path() / "chabaka-bench-progress.json";
    for (auto _ : state) {
        auto status = writeLocalFile(file, toJsonText(progress));
        benchmark::DoNotOptimize(status);
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
    std::filesystem::remove(file);
}
BENCHMARK(BM_ProgressSave)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace chabaka
