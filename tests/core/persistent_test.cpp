/*
 * Runs the lasting game state in a real engine, over a temporary folder and a clock the test sets.
 * The fixture registers the scenes, start() brings the first one up, and the tests then work on
 * Persistent::instance(). Files meant to be found at start must be written before start(), because
 * the rooms history is read there. Progress and history are saved in the background, so a test
 * calls flushSaves() before it looks at those files. Play values belong to the current context,
 * and tests that change the process's own put them back.
 */
#include "core/Json.h"
#include "core/LocalFiles.h"
#include "core/Persistent.h"
#include "core/PlayState.h"
#include "core/Progress.h"
#include "platform/device/Files.h"
#include "platform/engine/Engine.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace chabaka {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

sys_seconds utc(int y, unsigned m, unsigned d, int h = 0, int min = 0, int s = 0) {
    return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min} +
           std::chrono::seconds{s};
}

// Binary mode keeps line ends as they are. A file that cannot be opened reads as an empty text,
// not as an error.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Walks the whole tree below the node, so a second state is found wherever it hangs.
int countStates(const Node& n) {
    int count = n.getComponent<Persistent>() ? 1 : 0;
    for (const auto& c : n.children())
        count += countStates(*c);
    return count;
}

// An engine whose first scene is "Persistent", over a temporary data folder,
// with a clock the test moves.
class PersistentTest : public ::testing::Test {
protected:
    // Registers the scenes but loads none, so a test can still put files in the folder or move the
    // clock. One test calls this again by hand after making a new engine.
    void SetUp() override {
        log::clearCaptured();
        PersistentSetup setup;
        setup.dataFolder = dir.path();
        setup.config.LinkApp = "https://example.test/app";
        setup.config.play_Method = Config::kWithoutInternet;
        // Captures the fixture and reads the member at each call, so setting now later also moves
        // the clock of a state that already runs.
        setup.utcNow = [this] { return now; };
        engine().registerScene("Persistent", persistentScene(setup));
        engine().registerScene("Game", [](Engine&, Node& root) { root.addChild("Board"); });
    }
    void TearDown() override {
        // Does nothing in tests that have already destroyed the engine themselves.
        enginePtr.reset();
        EXPECT_EQ(Persistent::instance(), nullptr) << "the state outlived its engine";
    }
    Engine& engine() { return *enginePtr; }

    // The step after the load supplies the first frame, at which FBC is switched on.
    void start() {
        engine().loadScene("Persistent");
        engine().applyPending();
        engine().step(1.0 / 60);
    }

    test::TempDir dir;
    system_clock::time_point now = utc(2025, 3, 5, 12);
    // Declared last: destroyed first, while the clock above still exists.
    std::unique_ptr<Engine> enginePtr = std::make_unique<Engine>();
};

TEST_F(PersistentTest, FirstCopySetsUpAndStaysThroughSceneReloads) {
    EXPECT_EQ(Persistent::instance(), nullptr);
    start();
    Persistent* state = Persistent::instance();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->savedDataPath, dir.path().string() + "/CharactersSaved.json");
    EXPECT_EQ(state->ChabakaDataPath, dir.path().string() + "/Chabakat.json");
    EXPECT_EQ(state->path_Hystoric, dir.path().string() + "/Hystorica.json");
    EXPECT_EQ(state->Logo_Path, dir.path().string() + "/Logo.json");
    EXPECT_EQ(state->play_Method, Play_Method::Without_Internet);
    EXPECT_EQ(state->LinkApp, "https://example.test/app");
    EXPECT_TRUE(state->playerData.levelInfos.empty()); // not loaded yet
    EXPECT_FALSE(state->firebase_Controller.has_value());
    ASSERT_NE(state->FBC, nullptr);
    EXPECT_TRUE(state->FBC->activeSelf()); // switched on at the first frame

    // What the run gathered, then away to the game and back, twice.
    state->playerData = makeProgressTemplate(1, 2);
    state->account.UserName = "Ali";
    state->MyRoomName = "Salle";
    state->chabaka_Proposed = {0, 1, 3};
    // Points Current_ChabakaInfo into the rooms history, which the reloads below must leave valid.
    state->Find_Current_ChabakaInfo();
    PlayState::LevelNumber() = 3;
    for (int round = 0; round < 2; ++round) {
        engine().loadScene("Game");
        engine().step(1.0 / 60);
        engine().loadScene("Persistent");
        engine().step(1.0 / 60);
        engine().step(1.0 / 60);
        // Coming back loads the scene that makes a state. The same pointer shows that the first
        // one stayed, and the count of 1 shows that no second one is left beside it after two
        // frames.
        EXPECT_EQ(Persistent::instance(), state);
        EXPECT_EQ(countStates(engine().root()), 1);
    }
    EXPECT_EQ(state->playerData, makeProgressTemplate(1, 2));
    EXPECT_EQ(state->account.UserName, "Ali");
    ASSERT_NE(state->Current_ChabakaInfo, nullptr);
    EXPECT_EQ(state->Current_ChabakaInfo, &state->rooms_Historic.room_Played.begin()->chabakaInfo);
    EXPECT_EQ(PlayState::LevelNumber(), 3);
    // This value lives in the process's own context, not in the engine, and would carry over into
    // later tests.
    PlayState::LevelNumber() = 0;

    enginePtr.reset();
    EXPECT_EQ(Persistent::instance(), nullptr);
}

// Two players in one process (as the room tests run them): each context has
// its own state and play values, and the process's own is left alone.
TEST_F(PersistentTest, EachPlayContextHasAStateAndPlayValuesOfItsOwn) {
    // A folder of its own, so the two states do not share files.
    test::TempDir otherDir;
    PersistentSetup setup;
    setup.dataFolder = otherDir.path();
    auto other = std::make_unique<Engine>();
    other->registerScene("Persistent", persistentScene(setup));

    PlayContext mine, theirs;
    Persistent* myState = nullptr;
    Persistent* theirState = nullptr;
    {
        // Makes this context the current one until the block ends; instance() and the play values
        // all refer to it meanwhile.
        CurrentPlayScope current(mine);
        start();
        myState = Persistent::instance();
        PlayState::LevelNumber() = 4;
        Persistent::Score() = 7;
    }
    {
        CurrentPlayScope current(theirs);
        other->loadScene("Persistent");
        other->applyPending();
        other->step(1.0 / 60);
        theirState = Persistent::instance();
        // Still 0, although the first player has just set 4 in the other context.
        EXPECT_EQ(PlayState::LevelNumber(), 0);
        PlayState::LevelNumber() = 9;
    }
    ASSERT_NE(myState, nullptr);
    ASSERT_NE(theirState, nullptr);
    EXPECT_NE(myState, theirState);
    EXPECT_EQ(countStates(other->root()), 1) << "the other player's state removed itself";
    EXPECT_EQ(mine.LevelNumber, 4);
    EXPECT_EQ(mine.Score, 7);
    EXPECT_EQ(theirs.LevelNumber, 9);
    EXPECT_EQ(theirs.Score, 0);
    // Passing null selects the process's own context, and the call returns the one that was
    // current before. The two are equal only if both scopes above restored it.
    PlayContext* const afterScopes = setCurrentPlay(nullptr);
    EXPECT_EQ(afterScopes, &currentPlay()) << "a scope left another context current";
    EXPECT_EQ(Persistent::instance(), nullptr);
    EXPECT_EQ(PlayState::LevelNumber(), 0);

    {
        // The engine goes while its own context is current, so its state clears that context's
        // pointer and leaves the other's alone.
        CurrentPlayScope current(theirs);
        other.reset();
    }
    EXPECT_EQ(theirs.persistent, nullptr);
    EXPECT_EQ(mine.persistent, myState);
    CurrentPlayScope current(mine);
    // The fixture's engine would outlive the contexts, which are locals of this test, so it is
    // destroyed here and not left to TearDown.
    enginePtr.reset();
    EXPECT_EQ(mine.persistent, nullptr);
}

TEST_F(PersistentTest, RoomsHistoryIsLoadedAndPrunedAtStart) {
    Rooms_Historic stored;
    for (auto [name, day] :
         {std::pair{"a_0_1", "04"}, {"b_0_2", "05"}, {"c_1_1", "06"}, {"d_0_3", "05"}})
        stored.room_Played.push_back(Room_Played{name, day, {}});
    // Has to be in place before start(), which reads it.
    ASSERT_TRUE(writeLocalFile(dir / "Hystorica.json", toJsonTextIndented(stored)));

    start(); // the 5th of a later month than the entries were made
    Persistent& state = *Persistent::instance();
    EXPECT_EQ(state.Today, "05");
    std::vector<std::string> names;
    for (const auto& e : state.rooms_Historic.room_Played)
        names.push_back(e.Name);
    // Entries are kept when their day equals Today, in their old order. They hold no month, so a
    // 5th of any month counts as today.
    EXPECT_EQ(names, (std::vector<std::string>{"b_0_2", "d_0_3"}));
    // Pruning does not write the file; the next save does.
    EXPECT_EQ(slurp(dir / "Hystorica.json"), toJsonTextIndented(stored));
}

TEST_F(PersistentTest, CorruptHistoryIsKeptAsideAndTheHistoryStartsEmpty) {
    { std::ofstream(dir / "Hystorica.json") << "{\"room_Played\":[{\"Name\":"; }
    start();
    Persistent& state = *Persistent::instance();
    EXPECT_TRUE(state.rooms_Historic.room_Played.empty());
    // The damaged file is kept under another name, so its content is not lost when a new history
    // is saved.
    EXPECT_TRUE(fs::exists(dir / "Hystorica.json.bad"));
    EXPECT_TRUE(log::contains((dir / "Hystorica.json").string()));
}

TEST_F(PersistentTest, RoomGridRecordPerDayAcrossUtcMidnight) {
    now = utc(2025, 6, 9, 23, 59, 59);
    start();
    Persistent& state = *Persistent::instance();
    state.MyRoomName = "a_b"; // "_" in a room name goes into the key unchanged
    // Level 2, grid 3, 4 letters: the record's key becomes "a_b_2_3" and it starts with four empty
    // texts.
    state.chabaka_Proposed = {2, 3, 4};

    state.Find_Current_ChabakaInfo();
    ChabakaInfo* first = state.Current_ChabakaInfo;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->CharactersSaved.get(), std::vector<std::string>(4));
    // Written through the pointer straight into the history, so the save below has to contain it.
    first->CharactersSaved.set()[1] = "ب";
    state.flushSaves(); // the saver's worker writes the file
    // Letters never typed are written as empty texts.
    EXPECT_NE(slurp(dir / "Hystorica.json").find(R"("Name": "a_b_2_3")"), std::string::npos);

    state.Find_Current_ChabakaInfo(); // same day: the same record
    EXPECT_EQ(state.Current_ChabakaInfo, first);

    // One second later, but another day in UTC.
    now = utc(2025, 6, 10, 0, 0, 0);
    state.Find_Current_ChabakaInfo(); // after midnight: a new, empty record
    ASSERT_NE(state.Current_ChabakaInfo, first);
    EXPECT_EQ(state.Current_ChabakaInfo->CharactersSaved.get(), std::vector<std::string>(4));
    // The pointer from before midnight still works, so adding a record must not move the ones
    // already there.
    EXPECT_EQ(first->CharactersSaved[1], "ب");
    EXPECT_EQ(state.rooms_Historic.room_Played.size(), 2u);

    state.flushSaves();
    auto saved = loadRoomsHistoricFile(dir / "Hystorica.json");
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, state.rooms_Historic);

    // The next start on another day removes the old record.
    enginePtr.reset();
    enginePtr = std::make_unique<Engine>();
    SetUp();
    now = utc(2025, 6, 10, 8);
    start();
    ASSERT_NE(Persistent::instance(), nullptr);
    // Two records were saved; the one from the 9th is dropped on loading and the one from the 10th
    // stays.
    EXPECT_EQ(Persistent::instance()->rooms_Historic.room_Played.size(), 1u);
}

TEST_F(PersistentTest, SavesWriteWholeFilesAndSayWhenTheyDid) {
    start();
    Persistent& state = *Persistent::instance();
    state.playerData = makeProgressTemplate(2, 3);
    state.SaveDataSavedInGame();
    // Waits for the background write; the log line and the file are checked after it.
    state.flushSaves();
    EXPECT_TRUE(log::contains("DataSaved saved in game"));
    // Progress is stored in the compact form, unlike the indented rooms history.
    EXPECT_EQ(slurp(dir / "CharactersSaved.json"), toJsonText(state.playerData));

    state.chabakaData.level.resize(1);
    state.SaveChabakaToGame();
    // No flush comes before this, so the content has to be on disk when the call returns.
    EXPECT_TRUE(log::contains("ChabakaData saved in game"));
    EXPECT_EQ(slurp(dir / "Chabakat.json"), toJsonText(state.chabakaData));

    // A failed write keeps the old file and does not claim success.
    const std::string before = slurp(dir / "CharactersSaved.json");
    // Otherwise the success line of the first save would still be found below.
    log::clearCaptured();
    state.playerData = makeProgressTemplate(3, 3);
    {
        files::FailBeforeRename failing;
        state.SaveDataSavedInGame();
        // Must stay inside the block, so that the write happens while the failure is in force.
        state.flushSaves();
    }
    EXPECT_FALSE(log::contains("DataSaved saved in game")); // no success claimed
    EXPECT_TRUE(state.saveFailure().has_value());
    EXPECT_EQ(slurp(dir / "CharactersSaved.json"), before);
}

TEST_F(PersistentTest, NewContentGrowsTheLoadedProgress) {
    start();
    Persistent& state = *Persistent::instance();
    ChabakaData content;
    content.level.resize(3);
    content.level[2].chabaka.resize(5);
    state.adoptChabakaData(content);
    EXPECT_TRUE(state.playerData.levelInfos.empty()); // progress not loaded: stays so

    // Progress for one level grows to the shape of the content: three levels, the last with five
    // grids.
    state.adoptPlayerData(makeProgressTemplate(1, 1));
    ASSERT_EQ(state.playerData.levelInfos.size(), 3u);
    EXPECT_EQ(state.playerData.levelInfos[2].chabakaInfos.size(), 5u);

    PlayState::LevelNumber() = 2;
    PlayState::ChabakaNumber() = 4;
    EXPECT_EQ(state.currentChabaka(), &state.chabakaData.level[2].chabaka[4]);
    EXPECT_EQ(state.currentLevelChabakaInfo(), &state.playerData.levelInfos[2].chabakaInfos[4]);
    // Grids 0 to 4 exist, so 5 is the first index past the end; both lookups answer with null.
    PlayState::ChabakaNumber() = 5;
    EXPECT_EQ(state.currentChabaka(), nullptr);
    EXPECT_EQ(state.currentLevelChabakaInfo(), nullptr);
    PlayState::LevelNumber() = PlayState::ChabakaNumber() = 0;
    // One Arabic letter anywhere in the text is enough.
    EXPECT_TRUE(state.isArabic("abc ب def"));
    EXPECT_FALSE(state.isArabic("abc"));
}

} // namespace
} // namespace chabaka
