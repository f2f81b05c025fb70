// A grid screen on a headless engine with the manual clock, a global state in
// a temporary data folder, and taps injected as SDL events arrive.
#pragma once

#include "app/Art.h"
#include "app/GridScreen.h"
#include "core/CellKinds.h"
#include "core/Persistent.h"
#include "core/PlayState.h"
#include "grid/DemarageGrid.h"
#include "grid/GridAudio.h"
#include "grid/GridCells.h"
#include "grid/InstintiateCareaux.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiInput.h"
#include "support/SampleGrid.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chabaka::grid::test {

// Lets a test drive the grid screen from its content through to key presses. Content and matching
// progress records go into the state first, then opening a grid steps the engine until the build
// ends, and only then do taps on clues, cells and keys make sense. Time moves only when a helper
// steps the engine, so a test reads letters, records and sound counts between frames. The play
// state outlives a single test, so it is reset both before and after each one.
inline void resetPlayState() {
    chabaka::test::resetPlayState(1);
}

inline Chabaka sampleGrid() {
    return chabaka::test::smallSampleGrid();
}

class GridFixture : public ::testing::Test {
protected:
    static constexpr double kFrame = 1.0 / 60.0;

    GridFixture() : art(art::ArtLibrary::drawAll(48)) {
        resetPlayState();
        log::clearCaptured();
        ui::installUi(engine);
        // The instance pointer is global, so one left by an earlier test is cleared before this
        // test's Persistent is added.
        Persistent::instance() = nullptr;
        PersistentSetup setup;
        setup.dataFolder = dir.path();
        setup.config.play_Method = Config::kWithoutInternet;
        Node& n = engine.root().addChild("Persistent");
        state = &n.addComponent<Persistent>(setup);
        app::GridScreenSetup s;
        s.art = &art;
        s.audio = &audio;
        s.dataFolder = dir.path();
        s.onStages = [this] { ++stagesCalls; };
        screen = app::buildGridScreen(engine.root(), s);
        engine.step(kFrame);
    }
    ~GridFixture() override { resetPlayState(); }

    // One level holding these grids, with new progress records.
    void setContent(std::vector<Chabaka> grids) {
        ChabakaData data;
        data.level.resize(1);
        data.level[0].chabaka = std::move(grids);
        PlayerData progress;
        auto& levels = progress.levelInfos.set();
        levels.resize(1);
        auto& infos = levels[0].chabakaInfos.set();
        // Each record gets the index of its grid, which record(grid) relies on. The loop reads the
        // grids from data, so it has to run before data is moved into the state.
        for (const Chabaka& c : data.level[0].chabaka) {
            ChabakaInfo info;
            info.CharactersSaved = std::vector<std::string>{};
            info.TotalCharacters = countLetterCells(c);
            infos.push_back(info);
        }
        state->playerData = std::move(progress);
        state->chabakaData = std::move(data);
    }
    ChabakaInfo& record(int grid = 0) {
        return state->playerData.levelInfos.set()[0].chabakaInfos.set()[grid];
    }

    // Opens the grid and runs until it is playable (or fails, or 20 s pass).
    void open(int grid = 0, bool tween = true) {
        app::openGrid(screen, 0, grid, tween);
        // At most 1200 steps of 1/60 s, which makes the 20 s. Running out of steps reports nothing
        // here, so the caller has to check playable() itself.
        for (int i = 0; i < 60 * 20 && g().building(); ++i)
            engine.step(kFrame);
        engine.step(kFrame);
    }
    // The sample grid, with its saved letters when given, open and playable.
    void openSample(std::vector<std::string> saved = {}, bool tween = true) {
        setContent({sampleGrid()});
        // The letters go in after setContent, which replaces the records, and before open, so that
        // they are there when the grid is built.
        if (!saved.empty())
            record().CharactersSaved = saved;
        open(0, tween);
        ASSERT_TRUE(g().playable());
    }
    InstintiateCareaux& g() { return *screen.grid; }
    DemarageGrid& d() { return *screen.demarage; }

    CareauxQuestionsManager& clue(int j) { return *g().AllTextQuestionOrmek.at(j); }
    CareauxReponcesManager& cell(int index) {
        for (CareauxReponcesManager* r : g().AllTextReponceOrmek)
            if (r->node().getComponent<TypeCareaux>()->Number == index)
                return *r;
        // ADD_FAILURE does not stop the test, so a reference is still due: the first letter cell
        // stands in for the missing one.
        ADD_FAILURE() << "no letter cell " << index;
        return *g().AllTextReponceOrmek.front();
    }
    // Gives one entry per cell in the order asked, with "." for an empty one: cells holding "a",
    // nothing and "b" give "a.b".
    std::string letters(std::initializer_list<int> cells) {
        std::string out;
        for (int c : cells)
            out += cell(c).letter().empty() ? "." : cell(c).letter();
        return out;
    }

    void pointer(PointerPhase phase, Vec2 at) {
        PointerEvent e;
        e.phase = phase;
        e.position = at;
        engine.pushPointer(e);
        engine.step(kFrame);
    }
    void tap(Node& node) {
        // Taken once, so that press and release land on the same point even if the node moves in
        // the frame between them.
        const Vec2 at = node.worldCenter();
        pointer(PointerPhase::Down, at);
        pointer(PointerPhase::Up, at);
    }
    void tapClue(int j) { tap(clue(j).node()); }
    void tapCell(int index) { tap(cell(index).node()); }
    Node& key(const std::string& letter) {
        Node* k = screen.keyboard->child("Key_" + letter);
        EXPECT_NE(k, nullptr) << letter;
        return *k;
    }
    // A key press, and time for its click to play out.
    void press(const std::string& letter) {
        tap(key(letter));
        engine.runFor(0.3);
    }
    void type(const std::vector<std::string>& keys) {
        for (const auto& k : keys)
            press(k);
    }
    std::size_t played(const std::string& name) const { return audio.count(name); }

    // Members are destroyed in reverse order, so the folder goes last, after the engine and the
    // Persistent it holds.
    chabaka::test::TempDir dir;
    GridAudio audio;
    art::ArtLibrary art; // the cell templates draw with it: it outlives the engine
    Engine engine;
    Persistent* state = nullptr;
    app::GridScreen screen;
    int stagesCalls = 0;
};

} // namespace chabaka::grid::test
