// The grid screen's hot paths: building a 10 x 13 grid to playable (the fixed
// waits of the builder cost nothing on the manual clock), one key press
// through the marking pass and the hand-over of the progress save, at full
// progress: 7 levels of 150 grids of 117 letters (a 628 kB file), or the
// sample content with every grid opened and filled; and the screen's frame
// (idle, after a key press, the first one).
#include "BenchGrids.h"
#include "Smoke.h"
#include "app/Art.h"
#include "app/GridScreen.h"
#include "app/Keyboard.h"
#include "content/SampleContent.h"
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
#include "platform/render/SdlPresenter.h"
#include "platform/ui/UiInput.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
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
        if (!PlayState::Isbegin())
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
    PlayState::Sound() = 1;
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

// ---- the grid screen's frame, headless at 1080 x 1920, on the sample content's
// first grid with its first clue selected (the keyboard and the strip shown).
namespace chabaka {
namespace {

class FrameBench {
public:
    FrameBench()
        : art(art::ArtLibrary::drawAll()), state(&bench::benchState(engine, folder.path())) {
        Persistent::instance() = state;
        const std::filesystem::path assets = CHABAKA_ASSET_DIR;
        auto content = loadLocalRecord<ChabakaData>(assets / "sample" / "chabakaData.json");
        if (!content)
            return;
        std::size_t most = 0;
        for (const Levels& l : content->level)
            most = std::max(most, l.chabaka.size());
        state->playerData = makeProgressTemplate(static_cast<int32_t>(content->level.size()),
                                                 static_cast<int32_t>(most));
        state->adoptChabakaData(std::move(*content));
        (void)content::writePictures(folder.path()); // a missing picture only shows as a blank
        app::GridScreenSetup s;
        s.art = &art;
        s.audio = &audio;
        s.dataFolder = folder.path();
        s.keyboard = app::loadKeyboardRows(assets);
        screen = app::buildGridScreen(engine.root(), s);
        engine.step(kFrame);
        PlayState::Sound() = 1;
    }
    ~FrameBench() { engine.setPresenter(nullptr); }

    // Opens the grid to playable, the first clue selected, and draws from then on.
    bool open(render::SdlPresenter* presenter) {
        engine.setPresenter(nullptr);
        app::openGrid(screen, 0, 0, false);
        for (int i = 0; i < 600 && screen.grid->building(); ++i)
            engine.step(kFrame);
        if (!screen.grid->playable() || screen.grid->AllTextQuestionOrmek.empty())
            return false;
        grid::CareauxQuestionsManager& clue = *screen.grid->AllTextQuestionOrmek.front();
        clue.OnClick();
        if (!screen.keyboard->activeSelf())
            clue.OnClick();
        engine.runFor(0.5);
        engine.setPresenter(presenter);
        return screen.keyboard->activeSelf();
    }
    void close() {
        engine.setPresenter(nullptr);
        app::closeGrid(screen);
        engine.step(kFrame);
    }

    bench::ScratchFolder folder{"chabaka-frame-bench"};
    grid::GridAudio audio;
    art::ArtLibrary art;
    Engine engine;
    Persistent* state;
    app::GridScreen screen;
};

// Where a frame benchmark draws: headless at the canvas's own size, or a
// window of the game's default size (540 x 960) drawn by one of SDL's
// renderers ("software", "opengl"). A window needs a display: run the
// benchmark under `xvfb-run -a`.
class Output {
public:
    Output(benchmark::State& st, const char* renderer) {
        if (!renderer) {
            auto made = render::SdlPresenter::createHeadless(1080, 1920);
            if (!made) {
                st.SkipWithError(made.error().c_str());
                return;
            }
            presenter = std::move(*made);
            return;
        }
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
            skipped = "no display (run under xvfb-run -a)";
            return;
        }
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            st.SkipWithError(SDL_GetError());
            return;
        }
        m_video = true;
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, renderer);
        m_window = SDL_CreateWindow("grid_bench", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    540, 960, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!m_window) {
            st.SkipWithError(SDL_GetError());
            return;
        }
        auto made = render::SdlPresenter::createForWindow(m_window, false);
        if (!made) {
            st.SkipWithError(made.error().c_str());
            return;
        }
        presenter = std::move(*made);
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(presenter->sdlRenderer(), &info);
        if (std::string(info.name) != renderer) {
            skipped = std::string("SDL has no ") + renderer + " renderer here";
            presenter.reset();
        }
        SDL_PumpEvents(); // the window mapped
    }
    ~Output() {
        presenter.reset();
        if (m_window)
            SDL_DestroyWindow(m_window);
        if (m_video) {
            SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        }
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // A window's frame reads its events first, as the game's loop does.
    void frame(Engine& engine) {
        if (m_window)
            SDL_PumpEvents();
        engine.step(kFrame);
    }

    std::unique_ptr<render::SdlPresenter> presenter;
    std::string skipped; // why this output cannot run here

private:
    SDL_Window* m_window = nullptr;
    bool m_video = false;
};

// The idle grid's frames.
void gridFrameIdle(benchmark::State& st, const char* renderer) {
    FrameBench b;
    Output out(st, renderer);
    if (!out.skipped.empty())
        return bench::skipHere(st, out.skipped);
    if (!out.presenter || !b.open(out.presenter.get())) {
        st.SkipWithError("grid not playable");
        return;
    }
    out.frame(b.engine); // glyph runs and pictures made once
    long redrawn = 0;
    for (auto _ : st) {
        out.frame(b.engine);
        redrawn += out.presenter->lastRedrawnPixels();
    }
    st.counters["redrawn_px"] =
        benchmark::Counter(double(redrawn), benchmark::Counter::kAvgIterations);
}

void BM_GridFrameIdle(benchmark::State& st) {
    gridFrameIdle(st, nullptr);
}
BENCHMARK(BM_GridFrameIdle)->Unit(benchmark::kMillisecond)->MinTime(bench::minTime(2.0));

// A letter typed into the strip (then taken back, so that the clue stays open):
// the frame drawn after each press is timed.
void gridFrameAfterKeyPress(benchmark::State& st, const char* renderer) {
    FrameBench b;
    Output out(st, renderer);
    if (!out.skipped.empty())
        return bench::skipHere(st, out.skipped);
    if (!out.presenter || !b.open(out.presenter.get())) {
        st.SkipWithError("grid not playable");
        return;
    }
    auto* key = b.screen.keyboard->getComponentInChildren<grid::ClavierButtons>();
    out.frame(b.engine);
    bool typed = false;
    long redrawn = 0;
    for (auto _ : st) {
        st.PauseTiming();
        if (typed)
            b.screen.demarage->DeleteOneCharacter();
        else
            key->ClickCharacter(); // sound off: applies at once
        typed = !typed;
        st.ResumeTiming();
        out.frame(b.engine);
        redrawn += out.presenter->lastRedrawnPixels();
    }
    st.counters["redrawn_px"] =
        benchmark::Counter(double(redrawn), benchmark::Counter::kAvgIterations);
    if (!b.screen.keyboard->activeSelf())
        st.SkipWithError("the keyboard closed");
}

void BM_GridFrameAfterKeyPress(benchmark::State& st) {
    gridFrameAfterKeyPress(st, nullptr);
}
BENCHMARK(BM_GridFrameAfterKeyPress)->Unit(benchmark::kMillisecond)->MinTime(bench::minTime(2.0));

// The same two in a window: the CPU of the whole process (the OpenGL
// renderer's rasteriser threads too), a fixed number of frames so that a
// machine without a display skips them at no cost.
constexpr int kWindowFrames = 300;
void BM_WindowGridFrameIdle(benchmark::State& st, const char* renderer) {
    gridFrameIdle(st, renderer);
}
BENCHMARK_CAPTURE(BM_WindowGridFrameIdle, software, "software")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(bench::iterations(kWindowFrames));
BENCHMARK_CAPTURE(BM_WindowGridFrameIdle, opengl, "opengl")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(bench::iterations(kWindowFrames));

void BM_WindowGridFrameAfterKeyPress(benchmark::State& st, const char* renderer) {
    gridFrameAfterKeyPress(st, renderer);
}
BENCHMARK_CAPTURE(BM_WindowGridFrameAfterKeyPress, software, "software")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(bench::iterations(kWindowFrames));
BENCHMARK_CAPTURE(BM_WindowGridFrameAfterKeyPress, opengl, "opengl")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(bench::iterations(kWindowFrames));

// The press that fills the clue's last blank: the letters go into their cells,
// are marked, and the keyboard and the strip close. The frame after it is timed.
void BM_GridFrameAfterWordEntered(benchmark::State& st) {
    FrameBench b;
    Output out(st, nullptr);
    if (!out.presenter || !b.open(out.presenter.get())) {
        st.SkipWithError("grid not playable");
        return;
    }
    render::SdlPresenter* presenter = out.presenter.get();
    grid::CareauxQuestionsManager& clue = *b.screen.grid->AllTextQuestionOrmek.front();
    long redrawn = 0;
    for (auto _ : st) {
        st.PauseTiming();
        if (b.screen.keyboard->activeSelf())
            clue.OnClick(); // closes the entry
        for (grid::CareauxReponcesManager* r : clue.TextHer)
            r->setLetter("");
        clue.OnClick();
        if (!b.screen.keyboard->activeSelf())
            clue.OnClick();
        b.engine.step(kFrame);
        auto* key = b.screen.keyboard->getComponentInChildren<grid::ClavierButtons>();
        for (std::size_t i = 0; i < clue.TextHer.size() && b.screen.keyboard->activeSelf(); ++i)
            key->ClickCharacter();
        st.ResumeTiming();
        b.engine.step(kFrame);
        redrawn += presenter->lastRedrawnPixels();
    }
    st.counters["redrawn_px"] =
        benchmark::Counter(double(redrawn), benchmark::Counter::kAvgIterations);
    if (b.screen.keyboard->activeSelf())
        st.SkipWithError("the word was not entered");
}
BENCHMARK(BM_GridFrameAfterWordEntered)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(bench::minTime(2.0));

// The first frame of a grid: a new presenter, so that every glyph run, text
// layout and picture copy is made anew. The game draws with one presenter for
// its whole run, so its fonts are open by the time a grid shows: here they
// come from a library shared with the presenters before (the glyphs it keeps
// are dropped each time); the cold variant opens the fonts too.
void firstFrames(benchmark::State& st, bool fontsOpen) {
    FrameBench b;
    auto fonts = std::make_shared<render::FontLibrary>();
    if (fontsOpen) {
        auto warm = render::SdlPresenter::createHeadless(1080, 1920, fonts);
        if (!warm || !b.open(warm->get())) {
            st.SkipWithError("grid not playable");
            return;
        }
        b.engine.step(kFrame);
        b.close();
    }
    for (auto _ : st) {
        st.PauseTiming();
        fonts->releaseGlyphCaches();
        auto made = render::SdlPresenter::createHeadless(
            1080, 1920, fontsOpen ? fonts : std::make_shared<render::FontLibrary>());
        if (!made || !b.open(made->get())) {
            st.SkipWithError("grid not playable");
            return;
        }
        st.ResumeTiming();
        b.engine.step(kFrame);
        st.PauseTiming();
        b.close();
        made->reset();
        st.ResumeTiming();
    }
}

void BM_GridFirstFrame(benchmark::State& st) {
    firstFrames(st, true);
}
BENCHMARK(BM_GridFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(10));

void BM_GridFirstFrameFontsClosed(benchmark::State& st) {
    firstFrames(st, false);
}
BENCHMARK(BM_GridFirstFrameFontsClosed)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::iterations(10));

} // namespace
} // namespace chabaka
