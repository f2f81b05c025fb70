// The game scene's way into a grid: from the stage list of a full level, a
// tap on a stage to the first frame where the grid is playable (the builder's
// fixed one-second wait costs nothing on the manual clock).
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

constexpr int kColumns = 10;
constexpr int kRows = 13;
constexpr int kLevels = 7;
constexpr int kGrids = 101;
constexpr double kFrame = 1.0 / 60;

// Every row: a two-clue cell, then nine letter cells.
Chabaka benchGrid() {
    std::mt19937 rng(3);
    const char* letters[] = {"ا", "ب", "ت", "ج", "د", "ر", "س", "ع", "ف", "ق", "ك", "ل", "م", "ن"};
    auto word = [&](int n) {
        std::string w;
        for (int i = 0; i < n; ++i)
            w += letters[rng() % std::size(letters)];
        return w;
    };
    Chabaka g;
    g.HorizontalCareaux = kColumns;
    g.VerticalCareaux = kRows;
    for (int r = 0; r < kRows; ++r) {
        g.TypeCareau.push_back("B");
        for (int c = 1; c < kColumns; ++c)
            g.TypeCareau.push_back("R1");
        std::string across, down;
        for (int c = 1; c < kColumns; ++c)
            across += (c > 1 ? " " : "") + std::to_string(r * kColumns + c);
        g.CareauxToUse.push_back(across);
        g.Question.push_back("تعريف " + word(5));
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
                 ("chabaka-menus-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
        Persistent::instance = nullptr;
        PersistentSetup setup;
        setup.dataFolder = folder;
        setup.config.play_Method = Config::kWithoutInternet;
        state = &engine.root().addChild("Persistent").addComponent<Persistent>(setup);
        state->play_Method = Play_Method::Without_Internet;
        ChabakaData content;
        content.level.resize(kLevels);
        for (auto& level : content.level)
            level.chabaka.assign(kGrids, benchGrid());
        state->playerData = makeProgressTemplate(kLevels, kGrids);
        state->adoptChabakaData(std::move(content));
        settings = std::make_unique<Settings>(folder / Settings::kFileName);
        app::GameSceneSetup s;
        s.art = &art;
        s.settings = settings.get();
        s.audio = &audio;
        s.dataFolder = folder;
        s.persistent = state;
        scene = app::buildGameScreens(engine.root(), s);
        engine.step(kFrame);
        scene.demarage->Play_All();
        scene.demarage->Bloc1Selected();
        engine.runFor(1.5);
    }
    ~Bench() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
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

    std::filesystem::path folder;
    grid::GridAudio audio;
    art::ArtLibrary art;
    Engine engine;
    Persistent* state = nullptr;
    std::unique_ptr<Settings> settings;
    app::GameScene scene;
};

void BM_StageTapToPlayableGrid(benchmark::State& st) {
    Bench b;
    int frames = 0;
    for (auto _ : st) {
        const auto before = b.engine.frameCount();
        b.tapStage(1);
        for (int i = 0; i < 20 && !PlayState::Isbegin; ++i)
            b.engine.step(i == 0 ? kFrame : 0.5);
        frames = static_cast<int>(b.engine.frameCount() - before);
        if (!PlayState::Isbegin)
            st.SkipWithError("grid not playable");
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
