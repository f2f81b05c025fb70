// The grid screen's hot paths: building a 10 x 13 grid to playable (the fixed
// waits of the builder cost nothing on the manual clock), and one key press
// through the marking pass and the save of the whole progress.
#include "app/Art.h"
#include "app/GridScreen.h"
#include "core/Persistent.h"
#include "core/PlayState.h"
#include "core/Progress.h"
#include "grid/DemarageGrid.h"
#include "grid/GridAudio.h"
#include "grid/GridCells.h"
#include "grid/InstintiateCareaux.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "platform/ui/UiInput.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

namespace chabaka {
namespace {

constexpr int kColumns = 10;
constexpr int kRows = 13;
// The progress at full size, as the records' benchmarks take it.
constexpr int kLevels = 7;
constexpr int kGrids = 150;
constexpr double kFrame = 1.0 / 60;

const char* const kLetters[] = {"ا", "ب", "ت", "ث", "ج", "ح", "خ", "د", "ذ", "ر",
                                "ز", "س", "ش", "ص", "ض", "ط", "ظ", "ع", "غ", "ف",
                                "ق", "ك", "ل", "م", "ن", "ه", "و", "ي"};

// Every row: a two-clue cell, then nine letter cells; the upper clue runs
// across its row, the lower one down the next column.
Chabaka benchGrid() {
    std::mt19937 rng(3);
    Chabaka g;
    g.HorizontalCareaux = kColumns;
    g.VerticalCareaux = kRows;
    const char* letterCodes[] = {"RN", "R1", "D", "LD2", "D-L1"};
    for (int r = 0; r < kRows; ++r) {
        g.TypeCareau.push_back("B");
        for (int c = 1; c < kColumns; ++c)
            g.TypeCareau.push_back(letterCodes[rng() % 5]);
    }
    auto word = [&](int n) {
        std::string w;
        for (int i = 0; i < n; ++i)
            w += kLetters[rng() % std::size(kLetters)];
        return w;
    };
    for (int r = 0; r < kRows; ++r) {
        std::string across, down;
        for (int c = 1; c < kColumns; ++c)
            across += (c > 1 ? " " : "") + std::to_string(r * kColumns + c);
        g.CareauxToUse.push_back(across);
        g.Question.push_back("تعريف " + word(5) + " " + word(4));
        g.Answer.push_back(word(kColumns - 1));
        const int col = 1 + r % (kColumns - 1);
        for (int k = 0; k < 4; ++k)
            down += (k ? " " : "") + std::to_string(((r + k) % kRows) * kColumns + col);
        g.CareauxToUse.push_back(down);
        g.Question.push_back("كلمة " + word(6));
        g.Answer.push_back(word(4));
    }
    return g;
}

class Bench {
public:
    Bench() : art(art::ArtLibrary::drawAll(48)) {
        log::setEcho(false);
        ui::installUi(engine);
        folder = std::filesystem::temp_directory_path() /
                 ("chabaka-grid-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
        Persistent::instance = nullptr;
        PersistentSetup setup;
        setup.dataFolder = folder;
        setup.config.play_Method = Config::kWithoutInternet;
        state = &engine.root().addChild("Persistent").addComponent<Persistent>(setup);
        ChabakaData content;
        content.level.resize(kLevels);
        for (auto& level : content.level)
            level.chabaka.assign(kGrids, benchGrid());
        std::mt19937 rng(11);
        PlayerData progress = makeProgressTemplate(kLevels, kGrids);
        for (auto& level : progress.levelInfos.set())
            for (auto& info : level.chabakaInfos.set()) {
                auto& letters = info.CharactersSaved.set();
                letters.resize(kColumns * kRows - kRows);
                for (auto& l : letters)
                    l = rng() % 4 ? kLetters[rng() % std::size(kLetters)] : "";
                info.TotalCharacters = static_cast<int32_t>(letters.size());
            }
        state->chabakaData = std::move(content);
        state->playerData = std::move(progress);
        app::GridScreenSetup s;
        s.art = &art;
        s.audio = &audio;
        s.dataFolder = folder;
        screen = app::buildGridScreen(engine.root(), s);
        engine.step(kFrame);
    }
    ~Bench() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    void open() {
        app::openGrid(screen, 0, 0, false);
        engine.step(kFrame); // cells made, sorted at the end of the frame
        engine.step(1.0);    // past the loader's one-second wait
    }
    void close() {
        app::closeGrid(screen);
        engine.step(kFrame);
    }

    std::filesystem::path folder;
    grid::GridAudio audio;
    art::ArtLibrary art;
    Engine engine;
    Persistent* state = nullptr;
    app::GridScreen screen;
};

void BM_GridPortNormalToPlayable(benchmark::State& st) {
    Bench b;
    for (auto _ : st) {
        b.open();
        if (!PlayState::Isbegin)
            st.SkipWithError("grid not playable");
        st.PauseTiming();
        b.close();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_GridPortNormalToPlayable)->Unit(benchmark::kMillisecond);

// One key press that completes a word: entry, marking pass, then the save
// (solo: the whole progress file) or the room send (a no-op here, to show the
// share of the marking itself).
void keyPresses(benchmark::State& st, bool room) {
    Bench b;
    if (room) {
        Room_Played entry;
        entry.chabakaInfo.TotalCharacters = kColumns * kRows - kRows;
        b.state->rooms_Historic.room_Played.set().push_back(entry);
        b.state->Current_ChabakaInfo =
            &b.state->rooms_Historic.room_Played.set().back().chabakaInfo;
        b.state->typeChabaka = TypeChabaka::OnLine;
        b.state->play_Method = Play_Method::With_Internet;
    }
    b.open();
    grid::InstintiateCareaux& g = *b.screen.grid;
    grid::CareauxQuestionsManager& clue = *g.AllTextQuestionOrmek.front();
    PlayState::Sound = 1;
    for (auto _ : st) {
        st.PauseTiming();
        // A clue selected with one blank left: the press completes the word.
        for (grid::CareauxReponcesManager* r : clue.TextHer)
            r->setLetter("ب");
        clue.TextHer.back()->setLetter("");
        clue.OnClick();
        if (!b.screen.keyboard->activeSelf())
            clue.OnClick();
        grid::ClavierButtons* k = b.screen.keyboard->getComponentInChildren<grid::ClavierButtons>();
        st.ResumeTiming();
        k->ClickCharacter(); // sound off: applies at once
    }
    if (b.screen.keyboard->activeSelf())
        st.SkipWithError("the press did not complete the word");
}

void BM_GridKeyPressMarkAndSave(benchmark::State& st) {
    keyPresses(st, false);
}
BENCHMARK(BM_GridKeyPressMarkAndSave)->Unit(benchmark::kMillisecond);

void BM_GridKeyPressMarkOnly(benchmark::State& st) {
    keyPresses(st, true);
}
BENCHMARK(BM_GridKeyPressMarkOnly)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace chabaka
