#include "ContentFixture.h"
#include "StartupFixture.h"

#include "core/LocalFiles.h"
#include "platform/device/Files.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "sync/DataSaved_Loader.h"

namespace chabaka {
namespace {

namespace fs = std::filesystem;
using test::kDeviceId;
using test::makeContent;

class LoaderTest : public test::StartupFixture {
protected:
    LoaderTest() {
        engine->registerScene("Persistent", [this](Engine& e, Node& root) {
            buildPersistentScene(e, root, persistentSetup());
            Persistent& s = *Persistent::instance();
            if (s.account.UserID.get().empty()) {
                // What the account screen leaves in the state.
                auto stored = loadAccountFile(file("account_Path.json"));
                s.account = stored ? *stored : Account{"User:0123456789", {}, kDeviceId, {}};
            }
            Node& panel = root.addChild("Loading");
            panel.setActive(false);
            Node& info = panel.addChild("Info");
            Node& retry = panel.addChild("Retry");
            loader = &persistentLoader(root).addComponent<DataSaved_Loader>(services);
            loader->Loading_Panel = &panel;
            loader->Info = &info.addComponent<ui::Text>();
            loader->retryButton = &retry;
        });
        engine->registerScene("Game", [](Engine&, Node& root) { root.addChild("Board"); });
        countStoreCalls();
        setCloudContent(makeContent({3, 2}));
    }
    // Downloads of the whole content.
    int contentReads() const { return counting->reads("chabakaData"); }

    // A new engine whose first scene holds a known account and a bare loader.
    void restartAsSamira() {
        newEngine();
        engine->registerScene("Persistent", [this](Engine& e, Node& root) {
            buildPersistentScene(e, root, persistentSetup());
            Persistent::instance()->account = Account{"Samira1", {}, kDeviceId, {}};
            loader = &persistentLoader(root).addComponent<DataSaved_Loader>(services);
            loader->Info = &root.addChild("Info").addComponent<ui::Text>();
        });
        engine->registerScene("Game", [](Engine&, Node& root) { root.addChild("Board"); });
    }
    void start() {
        engine->loadScene("Persistent");
        engine->applyPending();
    }
    bool inGame() const { return engine->currentScene() == "Game"; }
    bool reachesGame() {
        bool ok = runUntil([this] { return inGame(); });
        if (!ok)
            for (const auto& l : log::captured())
                std::fprintf(stderr, "  log: %s\n", l.c_str());
        return ok;
    }
    // Waits for the message, then a while longer: the loader must still be waiting.
    bool stopsWith(const std::string& message) {
        if (!runUntil([&] { return info() == message || inGame(); }))
            return false;
        frames(30);
        database->flush();
        frames(30);
        return !inGame() && info() == message;
    }
    std::string info() const { return loader->Info->text; }

    void setCloudContent(const ChabakaData& content) {
        ASSERT_TRUE(database->reference("chabakaData").setRawJsonNow(toJsonText(content)));
    }
    void writeLocal(const char* name, const std::string& text) {
        ASSERT_TRUE(writeLocalFile(file(name), text));
    }
    // The player's cloud copy as JSON text ("" when there is none). The
    // store drops empty arrays, so compare the texts of the records.
    std::string cloudCopy(const std::string& id = kDeviceId) {
        auto snap = database->reference(std::string("New_Data_Saved/") + id).getNow();
        if (!snap || !snap->exists())
            return {};
        auto p = fromJson<PlayerData>(snap->value());
        return p ? toJsonText(*p) : std::string("unreadable");
    }
    std::string typedText() { return toJsonText(typedProgress()); }
    PlayerData typedProgress() { return test::typedProgress(); }
    void secondStartFiles(const std::string& accountId = kDeviceId) {
        writeLocal("CharactersSaved.json", toJsonText(typedProgress()));
        writeLocal("Chabakat.json", toJsonText(makeContent({3, 2})));
        writeLocal("account_Path.json", toJsonText(Account{"Samira1", {}, accountId, {}}));
    }
    // The loader's node outlives the scene change here, so that its numbers
    // can be read once the game scene is up.
    static Node& persistentLoader(Node& root) {
        Node& n = root.addChild("Loader");
        n.markPersistent();
        return n;
    }

    DataSaved_Loader* loader = nullptr;
};

TEST_F(LoaderTest, FirstStartSavesAndUploadsTheTemplateThenCachesTheContent) {
    start();
    frames(1);
    EXPECT_TRUE(engine->find("Loading")->activeSelf());
    ASSERT_TRUE(reachesGame()) << info();
    EXPECT_EQ(contentReads(), 1);

    auto shipped = loadProgressTemplate(CHABAKA_ASSET_DIR);
    ASSERT_TRUE(shipped);
    Persistent::instance()->flushSaves();
    auto local = loadPlayerDataFile(file("CharactersSaved.json"));
    ASSERT_TRUE(local);
    EXPECT_EQ(*local, *shipped);
    EXPECT_EQ(cloudCopy(), toJsonText(*shipped));
    auto cached = loadChabakaDataFile(file("Chabakat.json"));
    ASSERT_TRUE(cached);
    EXPECT_EQ(toJsonText(*cached), toJsonText(makeContent({3, 2})));
    auto account = loadAccountFile(file("account_Path.json"));
    ASSERT_TRUE(account);
    EXPECT_EQ(account->UserID.get(), kDeviceId);
    // The upload finished before the content step began.
    const auto calls = counting->journal();
    const auto upload = std::find_if(calls.begin(), calls.end(), [](const std::string& c) {
        return c.starts_with("write New_Data_Saved/");
    });
    EXPECT_NE(upload, calls.end());
    EXPECT_LT(upload, std::find(calls.begin(), calls.end(), "read chabakaData"));
}

TEST_F(LoaderTest, SecondStartUploadsReadsTheCacheChecksAndOpens) {
    secondStartFiles();
    const auto cacheTime = fs::last_write_time(file("Chabakat.json"));
    const auto accountTime = fs::last_write_time(file("account_Path.json"));
    start();
    ASSERT_TRUE(reachesGame()) << info();
    EXPECT_EQ(Persistent::instance()->playerData, typedProgress());
    EXPECT_EQ(fs::last_write_time(file("account_Path.json")), accountTime); // its identifier held
    EXPECT_EQ(cloudCopy(), typedText());
    EXPECT_EQ(toJsonText(Persistent::instance()->chabakaData), toJsonText(makeContent({3, 2})));
    EXPECT_EQ(contentReads(), 0);
    EXPECT_EQ(fs::last_write_time(file("Chabakat.json")), cacheTime);
    EXPECT_EQ(loader->OldLastLevel, 1);
    EXPECT_EQ(loader->NewLastLevel, 1);
    EXPECT_EQ(loader->OldLastChabaka, 1);
    EXPECT_EQ(loader->NewLastChabaka, 1);
}

TEST_F(LoaderTest, RestoredFilesOfAnotherDeviceTakeThisDevicesIdentifier) {
    secondStartFiles("an-older-phone");
    start();
    ASSERT_TRUE(reachesGame()) << info();
    auto account = loadAccountFile(file("account_Path.json"));
    ASSERT_TRUE(account);
    EXPECT_EQ(account->UserID.get(), kDeviceId);
    EXPECT_EQ(account->UserName.get(), "Samira1");
    EXPECT_EQ(cloudCopy(), typedText());
    EXPECT_EQ(cloudCopy("an-older-phone"), "");
}

// The account names a device whose copy the server keeps under that device's
// own login, which did not come along: the loader goes on with this device's
// own copy instead of stopping for good.
TEST_F(LoaderTest, ACopyUnderAnotherDevicesLoginFallsBackToThisDevicesOwn) {
    writeLocal("Chabakat.json", toJsonText(makeContent({3, 2})));
    writeLocal("account_Path.json", toJsonText(Account{"Samira1", {}, "an-older-phone", {}}));
    ASSERT_TRUE(
        database->reference(std::string("New_Data_Saved/") + kDeviceId).setRawJsonNow(typedText()));
    counting->refuseReads("New_Data_Saved/an-older-phone",
                          "couchdb: list New_Data_Saved/an-older-phone: HTTP 403 (forbidden: You "
                          "are not allowed to access this db.)");
    start();
    ASSERT_TRUE(reachesGame()) << info();
    // The store drops empty lists: compared as the records read back.
    EXPECT_EQ(toJsonText(Persistent::instance()->playerData), cloudCopy());
    EXPECT_EQ(cloudCopy(), typedText());
    EXPECT_TRUE(log::contains("is kept under that device's login"));
    auto account = loadAccountFile(file("account_Path.json"));
    ASSERT_TRUE(account);
    EXPECT_EQ(account->UserID.get(), kDeviceId);
}

TEST_F(LoaderTest, NoNetworkAndNoProgressStopsWithAMessageAndARetry) {
    offline(true);
    start();
    EXPECT_TRUE(stopsWith("Internet Not Exist!!!")) << info();
    // Under Arabic, the same stop in Arabic.
    Persistent::instance()->language = Language::Arabic;
    loader->Retry();
    EXPECT_TRUE(stopsWith(words("Internet Not Exist!!!", Language::Arabic))) << info();
    EXPECT_TRUE(loader->Info->shaping.has_value());
    Persistent::instance()->language = Language::Original;
    loader->Retry();
    EXPECT_TRUE(stopsWith("Internet Not Exist!!!")) << info();
    EXPECT_FALSE(fs::exists(file("CharactersSaved.json")));
    EXPECT_FALSE(fs::exists(file("Chabakat.json")));
    EXPECT_TRUE(Persistent::instance()->playerData.levelInfos.empty());
    ASSERT_TRUE(engine->find("Loading/Retry")->activeSelf());

    offline(false);
    loader->Retry();
    EXPECT_FALSE(engine->find("Loading/Retry")->activeSelf());
    ASSERT_TRUE(reachesGame()) << info();
    EXPECT_NE(cloudCopy(), "");
}

TEST_F(LoaderTest, CloudReadFailureStopsWithTheLoadingError) {
    database->setOffline(true); // the probe answers, the database does not
    start();
    EXPECT_TRUE(stopsWith("Error To Loading!!!")) << info();
    EXPECT_FALSE(fs::exists(file("CharactersSaved.json")));
}

TEST_F(LoaderTest, LocalFilesWithoutNetworkOpenWithoutTheCheck) {
    secondStartFiles();
    offline(true);
    start();
    ASSERT_TRUE(reachesGame()) << info();
    EXPECT_TRUE(log::contains("DataSaved not uploaded")); // a failure the operator must see
    EXPECT_EQ(toJsonText(Persistent::instance()->chabakaData), toJsonText(makeContent({3, 2})));
    EXPECT_EQ(loader->OldLastLevel, 0); // no check for new content
    offline(false);
    EXPECT_EQ(cloudCopy(), "");
}

TEST_F(LoaderTest, ComingBackToTheFirstSceneSkipsTheProgressStep) {
    secondStartFiles();
    start();
    ASSERT_TRUE(reachesGame());
    Persistent* state = Persistent::instance();
    const PlayerData before = state->playerData;
    fs::remove(file("CharactersSaved.json")); // would be read again if the step ran
    engine->loadScene("Persistent");
    engine->applyPending();
    EXPECT_EQ(Persistent::instance(), state);
    const int checksBefore = counting->reads("chabakaData/level/2");
    ASSERT_TRUE(reachesGame());
    // The content step ran again: it checked for new content once more.
    EXPECT_EQ(counting->reads("chabakaData/level/2") - checksBefore, 1);
    EXPECT_EQ(state->playerData, before);
    EXPECT_FALSE(fs::exists(file("CharactersSaved.json")));
}

TEST_F(LoaderTest, ANewLevelIsLoadedOnlyWhenItHasMoreGridsThanTheLastCachedOne) {
    struct Case {
        std::initializer_list<int> cloud;
        bool downloaded;
        int newLastLevel;
    } cases[] = {
        {{3, 2, 2}, false, 2}, // a new level, as many grids: nothing found
        {{3, 2, 1}, false, 2}, // fewer grids
        {{3, 2, 3}, true, 2},  // more grids
        {{3, 3}, true, 1},     // no new level, one more grid in the last one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toJsonText(makeContent(c.cloud)).size());
        log::clearCaptured();
        restartAsSamira();
        secondStartFiles();
        setCloudContent(makeContent(c.cloud));
        const int readsBefore = contentReads();
        start();
        ASSERT_TRUE(reachesGame()) << loader->Info->text;
        EXPECT_EQ(loader->NewLastLevel, c.newLastLevel);
        EXPECT_EQ(contentReads() - readsBefore, c.downloaded ? 1 : 0);
        auto cached = loadChabakaDataFile(file("Chabakat.json"));
        ASSERT_TRUE(cached);
        const ChabakaData expected =
            makeContent(c.downloaded ? c.cloud : std::initializer_list<int>{3, 2});
        EXPECT_EQ(toJsonText(*cached), toJsonText(expected));
        EXPECT_EQ(toJsonText(Persistent::instance()->chabakaData), toJsonText(expected));
    }
}

TEST_F(LoaderTest, DamagedLocalProgressIsKeptAsideAndReplaced) {
    for (bool cloudHasCopy : {true, false}) {
        SCOPED_TRACE(cloudHasCopy ? "cloud copy" : "template");
        log::clearCaptured();
        restartAsSamira();
        for (const auto& entry : fs::directory_iterator(dataFolder))
            fs::remove(entry.path());
        ASSERT_TRUE(database->reference("New_Data_Saved").removeNow());
        if (cloudHasCopy) {
            ASSERT_TRUE(database->reference(std::string("New_Data_Saved/") + kDeviceId)
                            .setRawJsonNow(toJsonText(typedProgress())));
        }
        writeLocal("CharactersSaved.json", "{\"levelInfos\":[{\"chabakaInfos\":[{\"Charac");
        start();
        ASSERT_TRUE(runUntil([&] { return !loader->Info->text.empty(); }));
        EXPECT_EQ(loader->Info->text, cloudHasCopy ? DataSaved_Loader::kDamagedRestored
                                                   : DataSaved_Loader::kDamagedTemplate);
        EXPECT_TRUE(fs::exists(file("CharactersSaved.json.bad")));
        // The notice stays readable for a while before the game opens.
        const double shownAt = engine->realtime();
        ASSERT_TRUE(reachesGame());
        EXPECT_GE(engine->realtime() - shownAt, DataSaved_Loader::kNoticeSeconds - 0.1);
        Persistent::instance()->flushSaves();
        auto local = loadPlayerDataFile(file("CharactersSaved.json"));
        ASSERT_TRUE(local);
        if (cloudHasCopy)
            EXPECT_EQ(*local, typedProgress());
        else
            EXPECT_EQ(*local, *loadProgressTemplate(CHABAKA_ASSET_DIR));
    }
}

// Each side holds a grid the other lost (a stale local file after a full
// disk; a grid played offline): the start keeps both, locally and in the
// cloud, and an unreadable cloud copy is left as it is.
TEST_F(LoaderTest, LocalAndCloudProgressAreMergedGridByGrid) {
    PlayerData cloud = typedProgress(); // grid 0/1 solved there
    PlayerData local = makeProgressTemplate(2, 3);
    auto& here = local.levelInfos[1].chabakaInfos[2];
    here.CharactersSaved = std::vector<std::string>{"ت", ""};
    here.TotalCharacters = 2;
    here.TotalCorrectCharacters = 1;
    // The same grid, further on this device than in the cloud.
    auto& both = local.levelInfos[0].chabakaInfos[0];
    both.CharactersSaved = std::vector<std::string>{"ا", "ب"};
    both.TotalCharacters = 2;
    both.TotalCorrectCharacters = 2;
    auto& older = cloud.levelInfos[0].chabakaInfos[0];
    older.CharactersSaved = std::vector<std::string>{"ا", ""};
    older.TotalCharacters = 2;
    older.TotalCorrectCharacters = 1;
    ASSERT_TRUE(database->reference(std::string("New_Data_Saved/") + kDeviceId)
                    .setRawJsonNow(toJsonText(cloud)));
    secondStartFiles();
    writeLocal("CharactersSaved.json", toJsonText(local));
    start();
    ASSERT_TRUE(reachesGame()) << info();
    PlayerData want = local;
    want.levelInfos[0].chabakaInfos[1] = typedProgress().levelInfos[0].chabakaInfos[1];
    EXPECT_EQ(Persistent::instance()->playerData, want);
    EXPECT_EQ(cloudCopy(), toJsonText(want));
    Persistent::instance()->flushSaves();
    auto onDisk = loadPlayerDataFile(file("CharactersSaved.json"));
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(*onDisk, want);

    // A cloud copy that does not read is not written over.
    restartAsSamira();
    ASSERT_TRUE(database->reference(std::string("New_Data_Saved/") + kDeviceId + "/levelInfos")
                    .setRawJsonNow(R"({"x":{"chabakaInfos":7}})"));
    log::clearCaptured();
    start();
    ASSERT_TRUE(reachesGame()) << info();
    EXPECT_TRUE(log::contains("it is left as it is"));
    auto kept =
        database->reference(std::string("New_Data_Saved/") + kDeviceId + "/levelInfos/x").getNow();
    ASSERT_TRUE(kept.ok());
    EXPECT_TRUE(kept->exists());
}

// Offline with a damaged progress file but the content cached: the game
// opens on the template with a notice, and the next start with a network
// brings the cloud copy's grids back beside what was played meanwhile.
TEST_F(LoaderTest, DamagedProgressOfflineOpensOnTheCacheAndMergesLater) {
    ASSERT_TRUE(database->reference(std::string("New_Data_Saved/") + kDeviceId)
                    .setRawJsonNow(toJsonText(typedProgress())));
    secondStartFiles();
    writeLocal("CharactersSaved.json", "{\"levelInfos\":[{\"chab");
    offline(true);
    start();
    ASSERT_TRUE(runUntil([&] { return !loader->Info->text.empty(); }));
    EXPECT_EQ(loader->Info->text, DataSaved_Loader::kDamagedOffline);
    ASSERT_TRUE(reachesGame()) << info();
    EXPECT_TRUE(fs::exists(file("CharactersSaved.json.bad")));
    // A grid played offline.
    Persistent& s = *Persistent::instance();
    auto& played = *findChabakaInfo(s.playerData, 1, 0);
    played.CharactersSaved = std::vector<std::string>{"ج"};
    played.TotalCharacters = 1;
    played.TotalCorrectCharacters = 1;
    s.SaveDataSavedInGame(1, 0);
    s.flushSaves();

    offline(false);
    restartAsSamira();
    start();
    ASSERT_TRUE(reachesGame()) << info();
    const PlayerData& merged = Persistent::instance()->playerData;
    EXPECT_EQ(findChabakaInfo(merged, 0, 1)->TotalCorrectCharacters, 1); // from the cloud
    EXPECT_EQ(findChabakaInfo(merged, 1, 0)->TotalCorrectCharacters, 1); // played offline
    EXPECT_EQ(cloudCopy(), toJsonText(merged));
}

TEST_F(LoaderTest, WithoutAnyContentAFailedDownloadOffersARetry) {
    secondStartFiles();
    // With progress in place and no content on either side, the loader gets past the first step
    // and fails in the second.
    fs::remove(file("Chabakat.json"));
    ASSERT_TRUE(database->reference("chabakaData").removeNow());
    start();
    EXPECT_TRUE(stopsWith(DataSaved_Loader::kBadContent)) << info();
    ASSERT_TRUE(engine->find("Loading/Retry")->activeSelf());
    setCloudContent(makeContent({1}));
    loader->Retry();
    ASSERT_TRUE(reachesGame()) << info();
    EXPECT_TRUE(fs::exists(file("Chabakat.json")));
}

TEST_F(LoaderTest, AFailedDownloadOfNewContentOpensWithTheCache) {
    secondStartFiles();
    // The check finds a new grid, but the content no longer reads as content.
    ASSERT_TRUE(database->reference("chabakaData/level/1/chabaka/2").setNow("broken"));
    start();
    ASSERT_TRUE(reachesGame());
    EXPECT_EQ(loader->NewLastChabaka, 2);
    EXPECT_TRUE(log::contains("Chabaka not loaded from server"));
    EXPECT_EQ(toJsonText(Persistent::instance()->chabakaData), toJsonText(makeContent({3, 2})));
}

TEST(FirstSliserTest, StepsTheBarOncePerFrameThenPausesAFrame) {
    Engine engine;
    Node& node = engine.root().addChild("Bar");
    // Kept inactive while its fields are filled in, so that activation finds the slider and the
    // label already set.
    node.setActive(false);
    auto& slider = node.addComponent<ui::Slider>();
    slider.maxValue = 99;
    auto& label = node.addChild("Text").addComponent<ui::Text>();
    auto& bar = node.addComponent<FirstSliser>();
    bar.slider = &slider;
    bar.text = &label;
    node.setActive(true);
    EXPECT_EQ(label.text, "Wait Please...");
    // Read before any step, so seen[i] is the value after i frames.
    std::vector<float> seen{slider.value()};
    // Takes 99 frames to reach the maximum, one of pause, one back to 0 and one to 1, which makes
    // 102.
    for (int i = 0; i < 102; ++i) {
        engine.step(1.0 / 60);
        seen.push_back(slider.value());
    }
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[1], 1);
    EXPECT_EQ(seen[99], 99);
    EXPECT_EQ(seen[100], 99); // the pause
    EXPECT_EQ(seen[101], 0);
    EXPECT_EQ(seen[102], 1);
    node.setActive(false);
    node.setActive(true);
    EXPECT_EQ(slider.value(), 0); // shown again: starts over
}

} // namespace
} // namespace chabaka
