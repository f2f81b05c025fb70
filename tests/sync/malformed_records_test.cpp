// Records in the database that do not parse, met by a player at start-up in
// the first scene as the game builds it: each one ends in the game on what is
// cached, or in a message with a way forward.
#include "ContentFixture.h"
#include "StartupFixture.h"

#include "app/LoadingScene.h"
#include "core/LocalFiles.h"
#include "core/Progress.h"
#include "platform/engine/ScriptDriver.h"
#include "platform/ui/Text.h"
#include "sync/DataSaved_Loader.h"

#include <functional>

namespace chabaka {
namespace {

namespace fs = std::filesystem;
using test::kDeviceId;
using test::makeContent;

// The cloud record that holds this device's progress; arranging, mending and checking all go
// through this one path, so they act on the same record.
const std::string kCopy = std::string("New_Data_Saved/") + kDeviceId;

class MalformedRecordsScene;

// One case of the table. The way picks the branch of the test body that runs, and that branch
// decides which other fields are read. A Retry row has to carry both a message and a mend, because
// its branch uses them without a check; the other ways leave them null or empty.
struct Row {
    const char* name;
    std::function<void(MalformedRecordsScene&)> arrange;
    enum class Way { Opens, OpensOnCache, Retry, ConfirmToReplace } way;
    // Retry: the message shown, and what mends the record before the retry.
    const char* message = nullptr;
    std::function<void(MalformedRecordsScene&)> mend = {};
    // Anything more to hold once the game is open.
    std::function<void(MalformedRecordsScene&)> check = {};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Row.
// Failures then print the row's name instead of its raw bytes.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// Builds the persistent and start-up scenes over the fixture's database and gives the rows their
// tools to spoil, mend and inspect records. It takes no parameter itself, so that a plain TEST_F
// can use it beside the table.
class MalformedRecordsScene : public test::StartupFixture {
public:
    // The scene builders run at load time, not here, so whatever a row arranges beforehand is in
    // place when the loader starts. The database begins with sound content of two levels, three
    // grids in the first and two in the second; each row spoils what it needs from there.
    MalformedRecordsScene() {
        setup.services = &services;
        engine->registerScene("Persistent", [this](Engine& e, Node& root) {
            Node& node = buildPersistentScene(e, root, persistentSetup());
            app::buildStartupScene(e, root, node, setup);
        });
        engine->registerScene("Game", [](Engine&, Node& root) { root.addChild("Board"); });
        setNode("chabakaData", toJsonText(makeContent({3, 2})));
    }
    // For the rows of the table.
    using StartupFixture::database;
    using StartupFixture::file;
    using StartupFixture::runUntil;

    // An ASSERT returns only from the function it stands in and needs that function to be void,
    // which is why the writing helpers return nothing.
    void setNode(const std::string& path, const std::string& json) {
        ASSERT_TRUE(database->reference(path).setRawJsonNow(json)) << path;
    }
    // An absent record and a failed read both come back as an empty string, so rows without a
    // cloud copy start with an empty text here.
    std::string node(const std::string& path) {
        auto snap = database->reference(path).getNow();
        return snap && snap->exists() ? snap->value().dump() : std::string();
    }
    void writeLocal(const char* name, const std::string& text) {
        ASSERT_TRUE(writeLocalFile(file(name), text));
    }
    PlayerData typedProgress() { return test::typedProgress(); }
    void localProgress() { writeLocal("CharactersSaved.json", toJsonText(typedProgress())); }
    // The same content as the constructor puts in the database, so cache and cloud agree until a
    // row changes the cloud side.
    void localCache() { writeLocal("Chabakat.json", toJsonText(makeContent({3, 2}))); }

    // From the account screen's play control to the loader's first answer.
    void play() {
        engine->loadScene("Persistent");
        engine->applyPending();
        frames(2);
        ASSERT_TRUE(driver.tap("Canvas/Account/Play"));
    }
    bool inGame() const { return engine->currentScene() == "Game"; }
    // The message line; an empty stand-in once the scene has gone.
    const ui::Text& info() {
        static const ui::Text gone;
        Node* n = engine->find("Canvas/Loading/Info");
        return n ? *n->getComponent<ui::Text>() : gone;
    }
    // A control that is missing counts as not shown, and so does one whose parent is inactive.
    bool shown(const char* control) {
        Node* n = engine->find(std::string("Canvas/Loading/") + control);
        return n && n->activeInHierarchy();
    }
    // Waits for the message, then a while longer: the loader must still be
    // waiting, and every write it made has landed.
    bool stopsWith(const std::string& message) {
        // Reaching the game also ends the wait, so a loader that wrongly goes on fails here at
        // once instead of running into the time limit.
        if (!runUntil([&] { return info().text == message || inGame(); }))
            return false;
        frames(30);
        // The flush sits between two runs of frames: the first lets the loader issue its writes,
        // the flush completes them, and the second lets it react to the results before the last
        // look.
        database->flush();
        frames(30);
        return !inGame() && info().text == message;
    }
    bool reachesGame() {
        // Waits for the game, then pushes out the pending saves so that the files can be read
        // straight afterwards. On failure the captured log goes to stderr, to show where the
        // loader stopped.
        const bool ok = runUntil([this] { return inGame(); });
        if (ok && Persistent::instance())
            Persistent::instance()->flushSaves(); // the files are written behind
        if (!ok)
            for (const auto& l : log::captured())
                std::fprintf(stderr, "  log: %s\n", l.c_str());
        return ok;
    }

    app::StartupSetup setup;
    // Bound to the engine of the base fixture, which is constructed before this class's own
    // members.
    ScriptDriver driver{*engine};
};

class MalformedRecords : public MalformedRecordsScene, public ::testing::WithParamInterface<Row> {};

TEST_P(MalformedRecords, LeadToAMessageAndAWayForward) {
    const Row& row = GetParam();
    row.arrange(*this);
    // Taken after the row has arranged its records and before the loader runs. It is the text as
    // the database gives it back, so later comparisons are not upset by how the row's literal was
    // spaced.
    const std::string copyBefore = node(kCopy);
    play();

    switch (row.way) {
    // Reaching the game is all this way asks; what else matters differs by row and is left to its
    // check.
    case Row::Way::Opens:
        ASSERT_TRUE(reachesGame()) << info().text;
        break;
    case Row::Way::OpensOnCache: {
        ASSERT_TRUE(reachesGame()) << info().text;
        // The cache is what the game opened on, and it is still there.
        auto cached = loadChabakaDataFile(file("Chabakat.json"));
        ASSERT_TRUE(cached);
        EXPECT_EQ(toJsonText(*cached), toJsonText(makeContent({3, 2})));
        // File and memory are both held to the cached content. A game that took in part of the
        // broken cloud content would fail here even with the file left intact.
        EXPECT_EQ(toJsonText(Persistent::instance()->chabakaData), toJsonText(*cached));
        break;
    }
    case Row::Way::Retry: {
        // The full round: stop, retry in vain, mend, retry and open. The retry in vain shows that
        // the loader reads the record again and can stop more than once.
        ASSERT_TRUE(stopsWith(row.message)) << info().text;
        EXPECT_TRUE(info().shaping.has_value()); // Arabic, shown joined
        EXPECT_TRUE(shown("Retry"));
        // Starting afresh replaces the player's progress, so it is offered only when the cloud
        // copy is what failed. Bad or unreachable content leaves Retry alone.
        EXPECT_EQ(shown("Afresh"), row.message == DataSaved_Loader::kBadCloudCopy);
        // Retrying before the record is mended stops the same way.
        ASSERT_TRUE(driver.tap("Canvas/Loading/Retry"));
        EXPECT_TRUE(stopsWith(row.message)) << info().text;
        row.mend(*this);
        ASSERT_TRUE(driver.tap("Canvas/Loading/Retry"));
        // Looked at right after the tap, before waiting for the game: the button has to go as soon
        // as a new attempt begins.
        EXPECT_FALSE(shown("Retry"));
        ASSERT_TRUE(reachesGame()) << info().text;
        // Both files must exist by now, even for a row that began with neither, such as
        // ContentLevelIsAString_NewClient.
        EXPECT_TRUE(loadChabakaDataFile(file("Chabakat.json")));
        EXPECT_TRUE(loadPlayerDataFile(file("CharactersSaved.json")));
        break;
    }
    case Row::Way::ConfirmToReplace: {
        ASSERT_TRUE(stopsWith(DataSaved_Loader::kBadCloudCopy)) << info().text;
        EXPECT_TRUE(shown("Retry"));
        EXPECT_TRUE(shown("Afresh"));
        EXPECT_FALSE(shown("Confirm"));
        // The log must hold the old text before the player can replace it, since confirming
        // overwrites the only copy in the cloud.
        EXPECT_TRUE(log::contains("The unusable copy: " + copyBefore));
        // Asking is not agreeing: nothing is written until the confirm.
        ASSERT_TRUE(driver.tap("Canvas/Loading/Afresh"));
        EXPECT_TRUE(stopsWith(DataSaved_Loader::kConfirmAfresh)) << info().text;
        EXPECT_TRUE(shown("Confirm"));
        EXPECT_FALSE(shown("Afresh"));
        // The wait above has already flushed the database, so a write made too early would show up
        // here.
        EXPECT_EQ(node(kCopy), copyBefore);
        EXPECT_FALSE(fs::exists(file("CharactersSaved.json")));
        ASSERT_TRUE(driver.tap("Canvas/Loading/Confirm"));
        ASSERT_TRUE(reachesGame()) << info().text;
        // The upload has to land before the cloud copy is read back below.
        database->flush();
        Persistent::instance()->flushSaves(); // the local file is written behind
        // Starting afresh means the shipped template, so the local file and the cloud copy are
        // both compared with it.
        auto shipped = loadProgressTemplate(CHABAKA_ASSET_DIR);
        ASSERT_TRUE(shipped);
        EXPECT_EQ(loadPlayerDataFile(file("CharactersSaved.json")), *shipped);
        auto cloud = fromJsonText<PlayerData>(node(kCopy));
        ASSERT_TRUE(cloud) << node(kCopy);
        EXPECT_EQ(toJsonText(*cloud), toJsonText(*shipped));
        break;
    }
    }
    // Each branch asserts that the game was reached and leaves the test otherwise, so a check can
    // rely on an open game and a live Persistent.
    if (row.check)
        row.check(*this);
}

// The fields are given by position: name, arrange, way, message, mend, check. A row that has a
// check but no message or mend must fill those two places with nullptr and {}.
const Row kRows[] = {
    {"ContentLevelIsAString_NewClient",
     [](MalformedRecordsScene& t) { t.setNode("chabakaData", R"({"level":"str"})"); },
     Row::Way::Retry, DataSaved_Loader::kBadContent,
     [](MalformedRecordsScene& t) { t.setNode("chabakaData", toJsonText(makeContent({1}))); }},
    {"ContentGridsAreANumber_NoCache",
     [](MalformedRecordsScene& t) {
         // With progress already on the device, the content is the only thing left that can stop
         // the start.
         t.localProgress();
         t.setNode("chabakaData", R"({"level":[{"chabaka":7}]})");
     },
     Row::Way::Retry, DataSaved_Loader::kBadContent,
     [](MalformedRecordsScene& t) { t.setNode("chabakaData", toJsonText(makeContent({1}))); }},
    {"ContentMissing_NoCache",
     [](MalformedRecordsScene& t) {
         t.localProgress();
         // A record that is absent gets the same message as one that does not parse.
         ASSERT_TRUE(t.database->reference("chabakaData").removeNow());
     },
     Row::Way::Retry, DataSaved_Loader::kBadContent,
     [](MalformedRecordsScene& t) { t.setNode("chabakaData", toJsonText(makeContent({1}))); }},
    {"ContentUnreachable_NoCache",
     [](MalformedRecordsScene& t) {
         t.localProgress();
         t.database->setOffline(true); // the probe answers, the database does not
     },
     Row::Way::Retry, DataSaved_Loader::kNoContent,
     [](MalformedRecordsScene& t) { t.database->setOffline(false); }},
    {"NewerGridIsAString_WithCache",
     [](MalformedRecordsScene& t) {
         // The cache is made from {3, 2}, so the second level, index 1, ends at grid index 1, and
         // the path chabaka/2 below adds a third grid to it.
         t.localProgress();
         t.localCache();
         // The check finds a grid past the cache; the content no longer parses.
         t.setNode("chabakaData/level/1/chabaka/2", R"("broken")");
     },
     Row::Way::OpensOnCache},
    {"NewLevelIsANumber_WithCache",
     [](MalformedRecordsScene& t) {
         t.localProgress();
         t.localCache();
         // Index 2 is a third level where the cache has two. Its grid list is a proper array, but
         // it holds bare numbers in place of grids.
         t.setNode("chabakaData/level/2", R"({"chabaka":[1,2,3]})");
     },
     Row::Way::OpensOnCache},
    {"ProgressLevelsAreANumber_NoLocalFile",
     [](MalformedRecordsScene& t) { t.setNode(kCopy, R"({"levelInfos":7})"); },
     Row::Way::ConfirmToReplace},
    {"ProgressGridsAreAString_NoLocalFile",
     [](MalformedRecordsScene& t) { t.setNode(kCopy, R"({"levelInfos":[{"chabakaInfos":"x"}]})"); },
     Row::Way::ConfirmToReplace},
    {"ProgressWithoutLevels_NoLocalFile",
     [](MalformedRecordsScene& t) { t.setNode(kCopy, R"({"Level_Number":"one"})"); },
     Row::Way::ConfirmToReplace},
    {"ProgressUnreadable_MendedBeforeTheRetry",
     [](MalformedRecordsScene& t) { t.setNode(kCopy, R"({"levelInfos":7})"); }, Row::Way::Retry,
     DataSaved_Loader::kBadCloudCopy,
     [](MalformedRecordsScene& t) { t.setNode(kCopy, toJsonText(t.typedProgress())); },
     [](MalformedRecordsScene& t) {
         // The mended copy is what the game opened on.
         EXPECT_EQ(toJsonText(Persistent::instance()->playerData), toJsonText(t.typedProgress()));
     }},
    {"AccountIdentifierIsANumber",
     [](MalformedRecordsScene& t) {
         t.localProgress();
         t.localCache();
         t.writeLocal("account_Path.json", R"({"UserName":"Samira1","UserID":7})");
     },
     Row::Way::Opens,
     nullptr,
     {},
     [](MalformedRecordsScene& t) {
         // The account file that did not parse is kept under a .bad name, and a fresh one naming
         // this device takes its place.
         EXPECT_TRUE(fs::exists(t.file("account_Path.json.bad")));
         EXPECT_EQ(loadAccountFile(t.file("account_Path.json"))->UserID.get(), kDeviceId);
     }},
    {"AccountIdentifierIsEmpty_NoLocalFile",
     [](MalformedRecordsScene& t) {
         // Unlike the row above, this file has the right types and only the identifier is empty.
         // With no local progress, the game can find the player's copy only by falling back to the
         // device's own identifier.
         t.writeLocal("account_Path.json", R"({"UserName":"Samira1","UserID":""})");
         t.setNode(kCopy, toJsonText(t.typedProgress()));
     },
     Row::Way::Opens,
     nullptr,
     {},
     [](MalformedRecordsScene& t) {
         // This device's cloud copy was read, and the account now names it.
         EXPECT_EQ(loadPlayerDataFile(t.file("CharactersSaved.json")), t.typedProgress());
         EXPECT_EQ(loadAccountFile(t.file("account_Path.json"))->UserID.get(), kDeviceId);
     }},
    {"SettingsVersionIsAString",
     [](MalformedRecordsScene& t) {
         t.localProgress();
         t.localCache();
         t.setNode("Firebase_Controller", R"({"Version":"two","Time_To_Delete_winning_Rooms":5})");
     },
     Row::Way::Opens,
     nullptr,
     {},
     [](MalformedRecordsScene& t) {
         // The game may open before the settings have been read, so the check waits for the log
         // line first. Without that wait, the empty value below could just mean not read yet.
         EXPECT_TRUE(t.runUntil([] { return log::contains("Firebase_Controller not read"); }));
         EXPECT_FALSE(Persistent::instance()->firebase_Controller.has_value());
     }},
};

INSTANTIATE_TEST_SUITE_P(AtStartUp, MalformedRecords, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             // The row's name becomes part of the test's name, so it has to be
                             // unique and made of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST_F(MalformedRecordsScene, ALargeUnreadableCopyIsLoggedCutOnALetter) {
    std::string letters;
    for (int i = 0; i < 3000; ++i)
        letters += "ب"; // two bytes each: a cut at the byte limit would split one
    // Fifteen bytes stand before the first letter, so letters start at odd offsets and a cut after
    // any even number of bytes among them falls inside one. In all the copy is 15 + 6000 + 2 =
    // 6017 bytes.
    const std::string copy = R"({"levelInfos":")" + letters + R"("})";
    setNode(kCopy, copy);
    play();
    ASSERT_TRUE(stopsWith(DataSaved_Loader::kBadCloudCopy)) << info().text;
    std::string line;
    for (const auto& l : log::captured())
        if (l.find("The unusable copy: ") != std::string::npos)
            line = l;
    ASSERT_FALSE(line.empty());
    // The 200 bytes leave room for the words around the copy and for the closing note of its full
    // size, 6017 bytes here.
    EXPECT_LT(line.size(), DataSaved_Loader::kLoggedCopyBytes + 200);
    EXPECT_NE(line.find("... (" + std::to_string(copy.size()) + " bytes)"), std::string::npos);
    // Half a letter at the cut would be invalid UTF-8, and the cleaned line would then differ from
    // the logged one.
    EXPECT_EQ(json_detail::validUtf8(line), line);
}

} // namespace
} // namespace chabaka
