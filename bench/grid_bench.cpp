// The grid screen's hot paths: building a 10 x 13 grid to playable (the fixed
// waits of the builder cost nothing on the manual clock), and one key press
// through the marking pass and the save of the progress, at full progress:
// 7 levels of 150 grids of 117 letters (a 628 kB file), or the sample content
// with every grid opened and filled.
#include "BenchGrids.h"
#include "app/Art.h"
#include "app/GridScreen.h"
#include "core/CellKinds.h"
#include "core/Json.h"
#include "core/LocalFiles.h"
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

using bench::kColumns;
using bench::kLetters;
using bench::kRows;
// The progress at full size, as the records' benchmarks take it.
constexpr int kLevels = 7;
constexpr int kGrids = 150;
constexpr double kFrame = 1.0 / 60;

enum class Fill { Synthetic, Sample };

// Every letter cell of every grid the content holds typed in, three in four
// with a letter.
PlayerData filledProgress(const ChabakaData& content, int levels, int grids, std::size_t letters) {
    std::mt19937 rng(11);
    PlayerData progress = makeProgressTemplate(levels, grids);
    for (std::size_t l = 0; l < content.level.size(); ++l)
        for (std::size_t g = 0; g < content.level[l].chabaka.size(); ++g) {
            ChabakaInfo& info = progress.levelInfos.set()[l].chabakaInfos.set()[g];
            auto& saved = info.CharactersSaved.set();
            saved.resize(
                letters ? letters
                        : static_cast<std::size_t>(countLetterCells(content.level[l].chabaka[g])));
            for (auto& one : saved)
                one = rng() % 4 ? kLetters[rng() % std::size(kLetters)] : "";
            info.TotalCharacters = static_cast<int32_t>(saved.size());
        }
    return progress;
}

class Bench {
public:
    explicit Bench(Fill fill = Fill::Synthetic)
        : art(art::ArtLibrary::drawAll(48)), state(&bench::benchState(engine, folder.path())) {
        ChabakaData content;
        PlayerData progress;
        if (fill == Fill::Synthetic) {
            content.level.resize(kLevels);
            for (auto& level : content.level)
                level.chabaka.assign(kGrids, bench::fullSizeGrid());
            progress = filledProgress(content, kLevels, kGrids, kColumns * kRows - kRows);
        } else {
            auto sample = loadChabakaDataFile(builtInAssetDir() / "sample" / "chabakaData.json");
            if (sample)
                content = std::move(*sample);
            progress = filledProgress(content, kLevels, kGrids, 0);
        }
        progressBytes = toJsonText(progress).size();
        state->chabakaData = std::move(content);
        state->playerData = std::move(progress);
        app::GridScreenSetup s;
        s.art = &art;
        s.audio = &audio;
        s.dataFolder = folder.path();
        screen = app::buildGridScreen(engine.root(), s);
        engine.step(kFrame);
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

    bench::ScratchFolder folder{"chabaka-grid-bench"};
    grid::GridAudio audio;
    art::ArtLibrary art;
    Engine engine;
    Persistent* state;
    app::GridScreen screen;
    std::size_t progressBytes = 0;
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
void keyPresses(benchmark::State& st, bool room, Fill fill = Fill::Synthetic) {
    Bench b(fill);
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
    bool pressed = false;
    int64_t unfinished = 0;
    for (auto _ : st) {
        st.PauseTiming();
        if (pressed && b.screen.keyboard->activeSelf())
            ++unfinished;
        pressed = true;
        // A frame between presses, as in play: finished tasks leave the
        // engine's list (without it, each press scans every earlier one).
        b.engine.step(kFrame);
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
    if (unfinished > 0 || b.screen.keyboard->activeSelf())
        st.SkipWithError("a press did not complete the word");
    st.counters["progress_bytes"] = static_cast<double>(b.progressBytes);
}

void BM_GridKeyPressMarkAndSave(benchmark::State& st) {
    keyPresses(st, false);
}
BENCHMARK(BM_GridKeyPressMarkAndSave)->Unit(benchmark::kMillisecond);

void BM_GridKeyPressMarkAndSaveSample(benchmark::State& st) {
    keyPresses(st, false, Fill::Sample);
}
BENCHMARK(BM_GridKeyPressMarkAndSaveSample)->Unit(benchmark::kMillisecond);

void BM_GridKeyPressMarkOnly(benchmark::State& st) {
    keyPresses(st, true);
}
BENCHMARK(BM_GridKeyPressMarkOnly)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace chabaka
