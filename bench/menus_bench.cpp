// The game scene's way into a grid: from the stage list of a full level, a
// tap on a stage to the first frame where the grid is playable (the builder's
// fixed one-second wait costs nothing on the manual clock).
#include "BenchGrids.h"
#include "app/Art.h"
#include "app/GameScene.h"
#include "core/Persistent.h"
#include "core/PlayState.h"
#include "core/Progress.h"
#include "grid/GridAudio.h"
#include "grid/InstintiateCareaux.h"
#include "menus/Demarage.h"
#include "menus/Stages.h"
#include "platform/device/Log.h"
#include "platform/device/Settings.h"
#include "platform/engine/Engine.h"
#include "platform/ui/UiInput.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

namespace chabaka {
namespace {

constexpr int kLevels = 7;
constexpr int kGrids = 101;
constexpr double kFrame = 1.0 / 60;

// Holds a whole game scene with the stage list open, built once so that an iteration pays only for
// its tap and the way into the grid.
class Bench {
public:
    // Members initialise in the order they are declared, not as listed here: folder and engine
    // must stay above state, whose initialiser uses both.
    Bench() : art(art::ArtLibrary::drawAll(48)), state(&bench::benchState(engine, folder.path())) {
        state->play_Method = Play_Method::Without_Internet;
        ChabakaData content;
        content.level.resize(kLevels);
        // One grid is built per level and copied into its slots, 7 x 101 = 707 in all; progress
        // below must have the same dimensions.
        for (auto& level : content.level)
            level.chabaka.assign(kGrids, bench::fullSizeGrid());
        state->playerData = makeProgressTemplate(kLevels, kGrids);
        state->adoptChabakaData(std::move(content));
        settings = std::make_unique<Settings>(folder.path() / Settings::kFileName);
        app::GameSceneSetup s;
        s.art = &art;
        s.settings = settings.get();
        s.audio = &audio;
        s.dataFolder = folder.path();
        s.persistent = state;
        scene = app::buildGameScreens(engine.root(), s);
        engine.step(kFrame);
        scene.demarage->Play_All();
        scene.demarage->Bloc1Selected();
        engine.runFor(1.5);
    }
    // Down and up each get a step of their own, so a tap takes two frames, both at the centre read
    // before the press.
    void tapStage(int i) {
        const Vec2 at = scene.stageButtons[static_cast<std::size_t>(i)]->node().worldCenter();
        for (PointerPhase phase : {PointerPhase::Down, PointerPhase::Up}) {
            PointerEvent e;
            e.phase = phase;
            e.position = at;
            engine.pushPointer(e);
            engine.step(kFrame);
        }
    }

    // Declared first, so destroyed last, after the settings and scene that were given its path.
    bench::ScratchFolder folder{"chabaka-menus-bench"};
    grid::GridAudio audio;
    art::ArtLibrary art;
    Engine engine;
    Persistent* state;
    std::unique_ptr<Settings> settings;
    app::GameScene scene;
};

// Bench is built before the loop, outside the measured time.
void BM_StageTapToPlayableGrid(benchmark::State& st) {
    Bench b;
    int frames = 0;
    for (auto _ : st) {
        const auto before = b.engine.frameCount();
        b.tapStage(1);
        // Big steps pass the builder's wait in few frames: 1/60 + 0.5 + 0.5 is already over one
        // second. Twenty steps without a playable grid, about 9.5 simulated seconds, count as
        // failure.
        for (int i = 0; i < 20 && !PlayState::Isbegin(); ++i)
            b.engine.step(i == 0 ? kFrame : 0.5);
        frames = static_cast<int>(b.engine.frameCount() - before);
        if (!PlayState::Isbegin())
            st.SkipWithError("grid not playable");
        // Going back to the stage list is untimed, and leaves the next iteration a button to tap.
        st.PauseTiming();
        b.scene.demarage->Chabaka_To_Stages();
        b.engine.runFor(3, 0.25); // the stage's count-up
        st.ResumeTiming();
    }
    st.counters["frames"] = frames;
}
BENCHMARK(BM_StageTapToPlayableGrid)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace chabaka
