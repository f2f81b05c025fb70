// Full-size content and progress: 7 levels of 150 grids of 10 x 12 cells,
// every grid opened. The progress save runs after every letter typed: the
// main thread hands the change to the write-behind saver, whose worker
// writes the file; the "ToDisk" figures wait for that write.
#include "core/Json.h"
#include "core/LocalFiles.h"
#include "core/Persistent.h"
#include "core/Progress.h"
#include "core/Records.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <unistd.h>

namespace chabaka {
namespace {

// Builds synthetic content and progress from fixed seeds, then times turning them to and from JSON
// and handing the progress to the saver. fullContent feeds the parse benchmark, fullProgress the
// serialiser and the progress saves. The save benchmarks each create a Started, which loads the
// scene behind the global Persistent over a scratch folder, and fill that object before their
// loop. A save call only hands work over, so flushSaves comes before a file's size is read, and
// inside the loop where the write itself is measured.
constexpr int kLevels = 7;
constexpr int kGrids = 150;
constexpr int kColumns = 10;
constexpr int kRows = 12;

// Strings rather than chars, since each letter takes two bytes in UTF-8: a pick appends a whole
// letter.
const char* const kLetters[] = {"ا", "ب", "ت", "ث", "ج", "ح", "خ", "د", "ذ", "ر",
                                "ز", "س", "ش", "ص", "ض", "ط", "ظ", "ع", "غ", "ف",
                                "ق", "ك", "ل", "م", "ن", "ه", "و", "ي"};

std::string arabicWord(std::mt19937& rng, int letters) {
    std::string w;
    for (int i = 0; i < letters; ++i)
        w += kLetters[rng() % std::size(kLetters)];
    return w;
}

// The grid has a real one's size and field shapes but no playable layout: clue cells and word
// cells are drawn independently, so a word may cross a clue cell or name one cell twice. That is
// enough for timing JSON.
Chabaka makeGrid(std::mt19937& rng, int number) {
    Chabaka g;
    g.HorizontalCareaux = kColumns;
    g.VerticalCareaux = kRows;
    g.Number = number;
    const char* clueCodes[] = {"A", "B", "A", "C"};
    const char* letterCodes[] = {"RN", "D", "R1", "LD2", "D-L1", "RU2", "LD2 - D"};
    for (int i = 0; i < kColumns * kRows; ++i) {
        // The first column and the first row hold clues throughout, 10 + 12 - 1 = 21 cells; of the
        // 99 others about one in five does.
        bool clue = i % kColumns == 0 || i < kColumns || rng() % 5 == 0;
        g.TypeCareau.push_back(clue ? clueCodes[rng() % 4] : letterCodes[rng() % 7]);
    }
    for (int q = 0; q < 45; ++q) {
        // Lengths run from 2 to 7. The same length sets how many cell indices (0 to 119) and how
        // many answer letters are made, so the two stay matched: a word of three may get "14 73 5"
        // and three letters.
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
        // One generator runs on through all 1,050 grids, so they differ from each other, while the
        // fixed seed repeats the same content from run to run.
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

// Built anew at each call and returned by value, so a benchmark may change its copy freely.
PlayerData fullProgress() {
    std::mt19937 rng(11);
    PlayerData p = makeProgressTemplate(kLevels, kGrids);
    for (auto& level : p.levelInfos)
        for (auto& info : level.chabakaInfos) {
            auto& letters = info.CharactersSaved.set();
            letters.resize(90);
            // About one letter in four stays an empty string, so the saved text mixes filled and
            // blank cells.
            for (auto& l : letters)
                l = rng() % 4 ? kLetters[rng() % std::size(kLetters)] : "";
            info.TotalCharacters = 90;
            // A set figure, not counted from the letters above.
            info.TotalCorrectCharacters = 40;
        }
    return p;
}

void BM_ContentParse(benchmark::State& state) {
    // Serialised before the loop, so that only the reading is timed.
    const std::string text = toJsonText(fullContent());
    for (auto _ : state) {
        auto parsed = fromJsonText<ChabakaData>(text);
        benchmark::DoNotOptimize(parsed);
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ContentParse)->Unit(benchmark::kMillisecond);

// The global state of a started first scene, over a scratch data folder.
class Started {
public:
    // The order matters: the scene is registered before it is loaded by name, and applied and
    // stepped once before state() dereferences the global instance. The process id keeps two
    // running processes apart, but two Started objects in one process would share the folder, so
    // they must not overlap.
    Started() {
        log::setEcho(false);
        m_dir = std::filesystem::temp_directory_path() /
                ("chabaka-core-bench-" + std::to_string(::getpid()));
        PersistentSetup setup;
        setup.dataFolder = m_dir;
        m_engine.registerScene("Persistent", persistentScene(setup));
        m_engine.loadScene("Persistent");
        m_engine.applyPending();
        m_engine.step(1.0 / 60);
    }
    ~Started() {
        std::error_code ec;
        // The error_code form reports a failed removal without throwing, which a destructor must
        // not do.
        std::filesystem::remove_all(m_dir, ec);
    }
    Persistent& state() { return *Persistent::instance(); }
    const std::filesystem::path& dir() const { return m_dir; }

private:
    std::filesystem::path m_dir;
    Engine m_engine;
};

void BM_ProgressSerialise(benchmark::State& state) {
    const PlayerData progress = fullProgress();
    for (auto _ : state) {
        auto text = toJsonText(progress);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ProgressSerialise)->Unit(benchmark::kMillisecond);

// The main thread's share of a save of the whole progress (the loader's).
void BM_ProgressSave(benchmark::State& state) {
    Started started;
    started.state().playerData = fullProgress();
    for (auto _ : state)
        started.state().SaveDataSavedInGame();
    // Outside the timed loop: the file has to be complete on disk before its size is taken below.
    started.state().flushSaves();
    state.counters["bytes"] =
        static_cast<double>(std::filesystem::file_size(started.state().savedDataPath));
}
BENCHMARK(BM_ProgressSave)->Unit(benchmark::kMillisecond);

// The main thread's share of the save after a letter: one grid's record.
void BM_ProgressSaveOneGrid(benchmark::State& state) {
    Started started;
    Persistent& p = started.state();
    p.playerData = fullProgress();
    p.SaveDataSavedInGame(); // the saver's first copy, made once a run
    int32_t n = 0;
    for (auto _ : state) {
        // The level moves on at each round and the grid after every seven: n = 8 gives level 1,
        // grid 1. All 1,050 records take a turn before one comes round again, and each is changed
        // before it is saved.
        const int32_t level = n % kLevels, grid = (n / kLevels) % kGrids;
        ++n;
        p.playerData.levelInfos.set()[static_cast<size_t>(level)]
            .chabakaInfos.set()[static_cast<size_t>(grid)]
            .TotalCorrectCharacters = n % 90;
        p.SaveDataSavedInGame(level, grid);
    }
    p.flushSaves();
}
BENCHMARK(BM_ProgressSaveOneGrid)->Unit(benchmark::kMillisecond);

// What the worker does for one letter: fold it in, serialise, write, fsync, rename.
void BM_ProgressSaveToDisk(benchmark::State& state) {
    Started started;
    Persistent& p = started.state();
    p.playerData = fullProgress();
    p.SaveDataSavedInGame();
    for (auto _ : state) {
        p.SaveDataSavedInGame(0, 0);
        // Waiting inside the loop puts the disk write into the figure; without it only the
        // hand-over would be timed.
        p.flushSaves();
    }
}
BENCHMARK(BM_ProgressSaveToDisk)->Unit(benchmark::kMillisecond);

// A busy day of rooms: 30 room grids of 90 letters, saved on every room send.
void BM_RoomsHistorySave(benchmark::State& state) {
    Started started;
    Persistent& p = started.state();
    p.chabaka_Proposed.Total = 90;
    for (int i = 0; i < 30; ++i) {
        p.MyRoomName = "Room" + std::to_string(i);
        p.chabaka_Proposed.Chabaka_Number = i;
        p.Creat_New_Room_Played();
        // The letters go in through Current_ChabakaInfo, so the room has to be created first in
        // each round. Rooms 28 and 29 reuse the first two letters.
        for (auto& letter : p.Current_ChabakaInfo->CharactersSaved.set())
            letter = kLetters[static_cast<size_t>(i) % std::size(kLetters)];
    }
    for (auto _ : state)
        p.Save_Rooms_Played();
    p.flushSaves();
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(p.path_Hystoric));
}
BENCHMARK(BM_RoomsHistorySave)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace chabaka
