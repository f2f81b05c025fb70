/*
 * Exercises the upload of a player's progress, its recovery from the cloud copy and the loading of
 * new grids, over a headless engine and a temporary sqlite store wrapped in a counter.
 * CloudSaveTest builds the persistent scene with two levels of three grids, and the two fixtures
 * derived from it add the nodes of one more component. A test plants nodes through the database,
 * triggers the component, then waits: database->flush() for queued writes, runUntil for replies
 * that need frames to arrive. Only after that wait are the store, the files, the log and the state
 * in memory compared.
 */
#include "ContentFixture.h"
#include "CountingStore.h"
#include "StartupFixture.h"

#include "core/LocalFiles.h"
#include "core/PlayState.h"
#include "platform/db/SqliteStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "sync/CloudSave.h"
#include "sync/LoadNew.h"
#include "sync/Recuperation.h"

namespace chabaka {
namespace {

namespace fs = std::filesystem;
using test::kDeviceId;
using test::makeContent;

// The player's node in the cloud, keyed by the same device id that the fixture puts into the
// account.
const std::string kPlayer = std::string("New_Data_Saved/") + kDeviceId;

class CloudSaveTest : public test::StartupFixture {
protected:
    CloudSaveTest() {
        // Has to come first: it replaces the database and the pointer in `services`, which
        // CloudSave is given when the scene is built.
        countStoreCalls();

        engine->registerScene("Persistent", [this](Engine& e, Node& root) {
            Node& node = buildPersistentScene(e, root, persistentSetup());
            state = node.getComponent<Persistent>();
            state->account = Account{"Samira1", {}, kDeviceId, {}};
            saver = &node.addComponent<CloudSave>(services);
        });
        engine->loadScene("Persistent");
        // The scene builder above is what fills `state` and `saver`, so the load must be carried
        // out here, before `state` is used below.
        engine->applyPending();
        frames(1);
        // Progress and content get the same shape, so level indexes 0 to 1 and grid indexes 0 to 2
        // are valid in both.
        state->adoptPlayerData(makeProgressTemplate(2, 3));
        state->adoptChabakaData(makeContent({3, 3}));
    }
    // The level and grid numbers outlive this object, so they are put back to 0 for the next test.
    ~CloudSaveTest() override {
        PlayState::LevelNumber() = 0;
        PlayState::ChabakaNumber() = 0;
    }
    // The stored text of a node, or an empty string when the node is absent or the read fails.
    // Tests use the empty result to show that a node is gone.
    std::string node(const std::string& path) {
        auto snap = database->reference(path).getNow();
        return snap && snap->exists() ? snap->rawJson() : std::string();
    }
    // Counts log lines, not occurrences: a line holding the fragment twice adds 1. The base
    // fixture clears the captured log, so lines of earlier tests do not count.
    static int count(std::string_view fragment) {
        int n = 0;
        for (const auto& line : log::captured())
            n += line.find(fragment) != std::string::npos;
        return n;
    }

    Persistent* state = nullptr;
    CloudSave* saver = nullptr;
};

// A neighbour in the same level (0/0) and one in the other level (1/2) are planted first, so a
// save that reaches beyond grid 0/1 changes one of the texts compared at the end.
TEST_F(CloudSaveTest, OpeningAndLeavingAGridWritesOnlyItsNodeTwiceTheSame) {
    ChabakaInfo other;
    other.CharactersSaved = std::vector<std::string>{"ب", "ت"};
    other.TotalCharacters = 2;
    other.TotalCorrectCharacters = 1;
    ASSERT_TRUE(database->reference(kPlayer + "/levelInfos/0/chabakaInfos/0")
                    .setRawJsonNow(toJsonText(other)));
    ASSERT_TRUE(database->reference(kPlayer + "/levelInfos/1/chabakaInfos/2")
                    .setRawJsonNow(toJsonText(other)));
    const std::string before0 = node(kPlayer + "/levelInfos/0/chabakaInfos/0");
    const std::string before1 = node(kPlayer + "/levelInfos/1");
    // Read after the planting, so those writes are left out of the difference. The store is
    // counted at the levelInfos document, not at the path of the single grid.
    const int putsBefore = counting->puts(kPlayer + "/levelInfos");

    PlayState::LevelNumber() = 0;
    PlayState::ChabakaNumber() = 1;
    ChabakaInfo& opened = state->playerData.levelInfos[0].chabakaInfos[1];
    opened.CharactersSaved = std::vector<std::string>{"", "", ""};
    opened.TotalCharacters = 3;
    saver->Save_One_DataSaved_In_Firebase(); // the grid was built
    // Waits for the queued save, so that `first` holds what the first save stored and not the
    // state before it.
    database->flush();
    const std::string first = node(kPlayer + "/levelInfos/0/chabakaInfos/1");
    saver->Save_One_DataSaved_In_Firebase(); // the player left without typing
    database->flush();

    // Two completed writes; the store may skip storing the unchanged second one.
    EXPECT_EQ(count("dataSaver for Level 0/1"), 2);
    EXPECT_GE(counting->puts(kPlayer + "/levelInfos") - putsBefore, 1);
    EXPECT_EQ(node(kPlayer + "/levelInfos/0/chabakaInfos/1"), first);
    EXPECT_EQ(fromJsonText<ChabakaInfo>(first)->TotalCharacters, 3);
    EXPECT_EQ(node(kPlayer + "/levelInfos/0/chabakaInfos/0"), before0);
    EXPECT_EQ(node(kPlayer + "/levelInfos/1"), before1);
}

TEST_F(CloudSaveTest, CopiesRefuseAnIdentifierThatIsNotOneKey) {
    // The parent of all players is compared, not one player's node, because a bad identifier could
    // land elsewhere: "a/b" would name a node two levels down.
    const std::string everyone = node("New_Data_Saved");
    for (const char* id : {"", "a/b", "a.b"}) {
        SCOPED_TRACE(id);
        state->account.UserID = id;
        saver->Save_One_DataSaved_In_Firebase();
        saver->Save_All_DataSaved_In_Firebase();
        database->flush();
        EXPECT_EQ(node("New_Data_Saved"), everyone);
    }
    EXPECT_TRUE(log::contains("not a usable player identifier"));
}

// The planted "stale" child has no place in PlayerData. A merge would leave it there, so its
// absence shows that the node was replaced as a whole.
TEST_F(CloudSaveTest, WholeUploadReplacesThePlayersNode) {
    ASSERT_TRUE(database->reference(kPlayer + "/stale").setNow(1));
    saver->Save_All_DataSaved_In_Firebase();
    database->flush();
    auto copy = fromJsonText<PlayerData>(node(kPlayer));
    ASSERT_TRUE(copy);
    // The copy is parsed and written out again before the comparison, so the store's own key order
    // or spacing makes no difference.
    EXPECT_EQ(toJsonText(*copy), toJsonText(state->playerData));
    EXPECT_EQ(node(kPlayer + "/stale"), "");
}

TEST_F(CloudSaveTest, ContentReloadIsCachedOnTheMainLoop) {
    ASSERT_TRUE(
        database->reference("chabakaData").setRawJsonNow(toJsonText(makeContent({3, 3, 1}))));
    // Zero-based position of the last grid in {3, 3, 1}: the third level is 2 and its single grid
    // is 0.
    state->NewLastLevel = 2;
    state->NewLastChabaka = 0;
    saver->LoadChabakaFromFirebase();
    // The cache file is the signal waited for, so the checks below also require the state in
    // memory to be updated by the time it appears.
    ASSERT_TRUE(runUntil([&] { return fs::exists(file("Chabakat.json")); }));
    EXPECT_EQ(state->chabakaData.level.size(), 3u);
    EXPECT_EQ(state->playerData.levelInfos.size(), 3u); // grown to the content
    EXPECT_EQ(state->OldLastLevel, 2);
    auto cached = loadChabakaDataFile(file("Chabakat.json"));
    ASSERT_TRUE(cached);
    EXPECT_EQ(toJsonText(*cached), toJsonText(makeContent({3, 3, 1})));
}

// Adds the recovery panel to the running scene. The spinner starts hidden, so seeing it active
// later means the recovery turned it on.
class RecuperationTest : public CloudSaveTest {
protected:
    RecuperationTest() {
        Node& panel = engine->root().addChild("Recovery");
        Node& spinner = panel.addChild("Spinner");
        spinner.setActive(false);
        rec = &panel.addComponent<Recuperation>(services);
        rec->SliderObject = &spinner;
        rec->text = &panel.addChild("Text").addComponent<ui::Text>();
    }
    Recuperation* rec = nullptr;
};

TEST_F(RecuperationTest, RestoresTheCloudCopyInMemoryOnly) {
    PlayerData cloud = makeProgressTemplate(2, 3);
    // The 7 marks the cloud copy: the local progress comes from the plain template, so finding it
    // in memory later means it was restored.
    cloud.levelInfos[1].chabakaInfos[2].TotalCorrectCharacters = 7;
    ASSERT_TRUE(database->reference(kPlayer).setRawJsonNow(toJsonText(cloud)));
    state->SaveDataSavedInGame();
    // Forces the local save out to disk, so there is a file to take the reference text from.
    state->flushSaves();
    const std::string localBefore = toJsonText(*loadPlayerDataFile(file("CharactersSaved.json")));

    rec->Load_Data_lost();
    EXPECT_TRUE(engine->find("Recovery/Spinner")->activeSelf());
    EXPECT_EQ(rec->text->text, rec->EnCours);
    ASSERT_TRUE(runUntil([&] { return rec->text->text == rec->Ok; }));
    EXPECT_FALSE(engine->find("Recovery/Spinner")->activeSelf());
    EXPECT_EQ(state->playerData.levelInfos[1].chabakaInfos[2].TotalCorrectCharacters, 7);
    // Any save the recovery had queued would reach the file here, so an unchanged file shows that
    // none was.
    state->flushSaves();
    EXPECT_EQ(toJsonText(*loadPlayerDataFile(file("CharactersSaved.json"))), localBefore);
    // The two runs bracket the closing delay: the panel is still up after 1.9 s and gone after 2.1
    // s.
    engine->runFor(1.9);
    EXPECT_TRUE(engine->find("Recovery")->activeSelf());
    engine->runFor(0.2);
    EXPECT_FALSE(engine->find("Recovery")->activeSelf());
}

// Nothing is written to the player's node in this test, so the first round finds no copy; the
// second goes offline so that the read itself fails. Progress must stay the same in both.
TEST_F(RecuperationTest, SaysSoWhenThereIsNoCopyOrTheReadFails) {
    const std::string progress = toJsonText(state->playerData);
    for (bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "no copy" : "read fails");
        // The panel hides itself at the end of a round, so it is shown again before the next.
        engine->find("Recovery")->setActive(true);
        database->setOffline(!reachable);
        rec->Load_Data_lost();
        const std::string expected = reachable ? rec->NoCopy : rec->Failed;
        ASSERT_TRUE(runUntil([&] { return rec->text->text == expected; }));
        EXPECT_FALSE(engine->find("Recovery/Spinner")->activeSelf());
        EXPECT_EQ(toJsonText(state->playerData), progress);
        engine->runFor(2.1);
        EXPECT_FALSE(engine->find("Recovery")->activeSelf());
    }
    database->setOffline(false);
}

class LoadNewTest : public CloudSaveTest {
protected:
    LoadNewTest() {
        Node& button = engine->root().addChild("NewGrids");
        button.addComponent<ui::Image>();
        button.addComponent<ui::Button>();
        Node& spinner = engine->root().addChild("Spinner");
        spinner.setActive(false);
        Node& panel = engine->root().addChild("Info");
        panel.setActive(false);
        loadNew = &button.addComponent<LoadNew>(services);
        loadNew->info = &button.addChild("Caption").addComponent<ui::Text>();
        loadNew->sliderObject = &spinner;
        loadNew->InfoPanel = &panel;
        // Wires the button to LoadJson, so the tests start a load the way a player does, through a
        // click.
        button.getComponent<ui::Button>()->onClick.addSceneListener(
            [this] { loadNew->LoadJson(); });
        frames(1);
    }
    ui::Button& button() { return *engine->find("NewGrids")->getComponent<ui::Button>(); }
    LoadNew* loadNew = nullptr;
};

TEST_F(LoadNewTest, ASecondPressWhileLoadingDoesNothing) {
    ASSERT_TRUE(
        database->reference("chabakaData").setRawJsonNow(toJsonText(makeContent({3, 3, 2}))));
    state->NewLastLevel = 2;
    state->NewLastChabaka = 1;
    EXPECT_EQ(loadNew->info->text, LoadNew::kIdle);
    // Taken before the presses, so only the reads they cause are counted.
    const int readsBefore = counting->reads("chabakaData");
    button().click();
    // No frame runs between the two presses, so the per-frame update of the button has had no
    // chance to block the second one.
    button().click();
    EXPECT_TRUE(engine->find("Spinner")->activeSelf());
    database->flush();
    frames(1);
    EXPECT_EQ(counting->reads("chabakaData") - readsBefore, 1);
    ASSERT_TRUE(runUntil([&] { return engine->find("Info")->activeSelf(); }));
    EXPECT_FALSE(engine->find("NewGrids")->activeSelf());
    EXPECT_FALSE(engine->find("Spinner")->activeSelf());
    EXPECT_EQ(state->OldLastLevel, 2);
    EXPECT_EQ(state->OldLastChabaka, 1);
    EXPECT_EQ(state->chabakaData.level.size(), 3u);
    EXPECT_EQ(toJsonText(*loadChabakaDataFile(file("Chabakat.json"))),
              toJsonText(makeContent({3, 3, 2})));

    // Shown again, it starts over.
    engine->find("NewGrids")->setActive(true);
    // The reset is checked after one frame of the reactivated button.
    frames(1);
    EXPECT_FALSE(loadNew->buttonClicked);
    EXPECT_EQ(loadNew->info->text, LoadNew::kIdle);
    EXPECT_TRUE(button().interactable());
}

TEST_F(LoadNewTest, WhileLoadingTheCaptionChangesAndTheButtonIsNotPressable) {
    database->setOffline(true);
    button().click();
    frames(1);
    // Either still loading, or already failed and back to idle; never stuck.
    ASSERT_TRUE(runUntil([&] { return !loadNew->buttonClicked; }));
    frames(1);
    EXPECT_EQ(loadNew->info->text, LoadNew::kIdle);
    EXPECT_TRUE(button().interactable());
    EXPECT_FALSE(engine->find("Spinner")->activeSelf());
    EXPECT_FALSE(engine->find("Info")->activeSelf());
    database->setOffline(false);

    // Loading: caption and press state follow the flag every frame.
    loadNew->buttonClicked = true;
    // The flag was set by hand with no load running, so nothing can clear it before the caption
    // and the button are checked.
    frames(1);
    EXPECT_EQ(loadNew->info->text, LoadNew::kLoading);
    EXPECT_FALSE(button().interactable());
}

} // namespace
} // namespace chabaka
