// The game scene on a headless engine with the manual clock: a global state
// in a temporary data folder with made-up content, stored settings there, a
// counting sound sink and an ads service whose readiness the test sets.
#pragma once

#include "app/Art.h"
#include "app/GameScene.h"
#include "core/Persistent.h"
#include "core/PlayState.h"
#include "core/Progress.h"
#include "grid/GridAudio.h"
#include "grid/GridCells.h"
#include "grid/InstintiateCareaux.h"
#include "menus/Demarage.h"
#include "menus/Modes.h"
#include "menus/Stages.h"
#include "platform/device/Log.h"
#include "platform/device/Settings.h"
#include "platform/engine/Engine.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiInput.h"
#include "social/GoogleAds.h"
#include "support/FakeAds.h"
#include "support/SampleGrid.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace chabaka::menus::test {

using chabaka::test::FakeAds;

inline void resetPlayState() {
    chabaka::test::resetPlayState(0);
}

inline Chabaka smallGrid() {
    return chabaka::test::smallSampleGrid();
}

// Levels of the given sizes, every grid the small one.
inline ChabakaData contentOf(const std::vector<int>& sizes) {
    ChabakaData data;
    for (int n : sizes) {
        Levels l;
        l.chabaka.assign(static_cast<std::size_t>(n), smallGrid());
        data.level.push_back(std::move(l));
    }
    return data;
}

struct GameOptions {
    std::vector<int> levels{40, 40};
    int stageCount = 40;
    menus::CivilDate today{2026, 3, 2}; // week 10
    Play_Method play = Play_Method::Without_Internet;
};

class GameFixture : public ::testing::Test {
protected:
    static constexpr double kFrame = 1.0 / 60.0;

    GameFixture() : art(art::ArtLibrary::drawAll(48)) {
        resetPlayState();
        log::clearCaptured();
        ui::installUi(engine);
    }
    ~GameFixture() override {
        scene.reset();
        resetPlayState();
        if (Persistent::instance() == state)
            Persistent::instance() = nullptr;
    }

    // The state, the settings file and the scene; `restart` builds them again
    // over the same data folder, as the next run of the game does.
    void start(GameOptions o = {}) {
        options = o;
        Persistent::instance() = nullptr;
        PersistentSetup setup;
        setup.dataFolder = dir.path();
        setup.config.play_Method =
            o.play == Play_Method::With_Internet ? Config::kWithInternet : Config::kWithoutInternet;
        Node& n = engine.root().addChild("Persistent");
        state = &n.addComponent<Persistent>(setup);
        state->play_Method = o.play;
        int most = 0;
        for (int s : o.levels)
            most = std::max(most, s);
        state->playerData = makeProgressTemplate(static_cast<int32_t>(o.levels.size()), most);
        state->adoptChabakaData(contentOf(o.levels));
        Node& adsNode = engine.root().addChild("GoogleAds");
        googleAds = &adsNode.addComponent<social::GoogleAds>();
        googleAds->adsService = &ads;
        buildScene();
    }
    void buildScene() {
        settings = std::make_unique<Settings>(dir / Settings::kFileName);
        app::GameSceneSetup s;
        s.art = &art;
        s.settings = settings.get();
        s.audio = &audio;
        s.googleAds = googleAds;
        s.services = services;
        s.persistent = state;
        const menus::CivilDate day = options.today;
        s.today = [day] { return day; };
        s.dataFolder = dir.path();
        s.stageCount = options.stageCount;
        s.copyProgressToCloud = [this] { ++cloudCopies; };
        scene = std::make_unique<app::GameScene>(app::buildGameScreens(engine.root(), s));
        engine.step(kFrame);
    }
    // A new run: the scene goes, the settings file stays.
    void restart() {
        scene->root->destroy();
        engine.step(kFrame);
        scene.reset();
        resetPlayState();
        buildScene();
    }

    ChabakaInfo& record(int level, int grid) {
        return *findChabakaInfo(state->playerData, level, grid);
    }
    // A grid with `correct` of `total` letters right.
    void setScore(int level, int grid, int total, int correct) {
        ChabakaInfo& r = record(level, grid);
        r.CharactersSaved = std::vector<std::string>(static_cast<std::size_t>(total));
        r.TotalCharacters = total;
        r.TotalCorrectCharacters = correct;
    }
    void finish(int level, int grid) { setScore(level, grid, 4, 4); }

    void pointer(PointerPhase phase, Vec2 at) {
        PointerEvent e;
        e.phase = phase;
        e.position = at;
        engine.pushPointer(e);
        engine.step(kFrame);
    }
    void tap(Node& node) {
        ASSERT_TRUE(node.activeInHierarchy()) << node.path();
        const Vec2 at = node.worldCenter();
        pointer(PointerPhase::Down, at);
        pointer(PointerPhase::Up, at);
    }
    void tap(const std::string& path) {
        Node* n = engine.find(path);
        ASSERT_NE(n, nullptr) << path;
        tap(*n);
    }
    // Runs until the grid on screen is playable (at most 10 s of game time).
    void waitPlayable() {
        for (int i = 0; i < 600 && !scene->grid.grid->playable(); ++i)
            engine.step(kFrame);
    }
    // From the main menu into stage `i` of the first level, playable.
    void openStage(int i) {
        tap("Game/Menu/Buttons/Play");
        tap("Game/Blocs/View/Content/Bloc1");
        tap(stage(i).node());
        waitPlayable();
        ASSERT_TRUE(scene->grid.grid->playable());
    }
    // Solves the grid on screen as a player does: each clue with a blank
    // letter touched, and its missing letters typed on the on-screen keyboard.
    void solveOnScreen() {
        grid::InstintiateCareaux& g = *scene->grid.grid;
        for (grid::CareauxQuestionsManager* q : g.AllTextQuestionOrmek) {
            const std::u32string answer = utf8::decode(q->CorrectAnswerNoSpace);
            std::vector<std::string> missing;
            for (std::size_t k = 0; k < q->TextHer.size() && k < answer.size(); ++k)
                if (q->TextHer[k]->mark() != grid::LetterMark::Right)
                    missing.push_back(utf8::encode(answer[k]));
            if (missing.empty())
                continue;
            tap(q->node());
            for (const std::string& letter : missing) {
                Node* key = scene->grid.keyboard->child("Key_" + letter);
                ASSERT_NE(key, nullptr) << letter;
                tap(*key);
                engine.runFor(0.2);
            }
        }
    }
    Demarage& d() { return *scene->demarage; }
    StageManager& stage(int i) { return *scene->stageButtons.at(static_cast<std::size_t>(i)); }
    bool shown(const Node* n) const { return n && n->activeInHierarchy(); }

    chabaka::test::TempDir dir;
    grid::GridAudio audio;
    FakeAds ads;
    social::GoogleAds* googleAds = nullptr;
    const sync::Services* services = nullptr; // where error reports go
    art::ArtLibrary art;
    Engine engine;
    Persistent* state = nullptr;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<app::GameScene> scene;
    GameOptions options;
    int cloudCopies = 0;
};

} // namespace chabaka::menus::test
