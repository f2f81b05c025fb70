/*
 * Runs the component that reads the settings record from the database inside a real engine scene,
 * and checks what reaches the shared Persistent state. The build helper registers and loads the
 * scene, then hands back the component; the read itself finishes in later frames, so tests pump
 * frames or flush the database before they judge the result. Link opening is replaced by a
 * recorder, which lets the update control be checked without a browser.
 */
#include "StartupFixture.h"

#include "sync/Firebase_Manager.h"

#include <nlohmann/json.hpp>

namespace chabaka {
namespace {

class FirebaseManagerTest : public test::StartupFixture {
protected:
    Firebase_Manager& build(std::string version = "7") {
        engine->registerScene("Persistent", [this, version](Engine& e, Node& root) {
            Node& node = buildPersistentScene(e, root, persistentSetup());
            Persistent* state = node.getComponent<Persistent>();
            manager = &state->FBC->addComponent<Firebase_Manager>(services, version);
            manager->openLink = [this](std::string_view url) {
                opened = std::string(url);
                return Status();
            };
        });
        engine->loadScene("Persistent");
        // The scene callback, which sets manager, must have run before the return dereferences it.
        engine->applyPending();
        return *manager;
    }
    Firebase_Manager* manager = nullptr;
    std::string opened;
};

TEST_F(FirebaseManagerTest, SettingsReachTheStateOnTheMainLoopAfterStart) {
    ASSERT_TRUE(database->reference("Firebase_Controller")
                    .setNow({{"Version", 3},
                             {"Time_To_Delete_winning_Rooms", 0},
                             {"Time_To_Delete_abandoned_Rooms", 0},
                             {"Delete_Room_if_One_Player", false}}));
    Firebase_Manager& m = build();
    // Still empty right after the scene loads: the value may arrive only through later frames.
    EXPECT_FALSE(Persistent::instance()->firebase_Controller.has_value());
    ASSERT_TRUE(runUntil([] { return Persistent::instance()->firebase_Controller.has_value(); }));
    const Firebase_Controller& fc = *Persistent::instance()->firebase_Controller;
    EXPECT_EQ(fc.Version, 3);
    EXPECT_EQ(fc.Time_To_Delete_winning_Rooms, 0);
    EXPECT_FALSE(fc.Delete_Room_if_One_Player);
    EXPECT_EQ(m.Current_Version, 7);
    EXPECT_FALSE(m.CollectNow());
}

TEST_F(FirebaseManagerTest, MissingRecordOrNoNetworkLeavesTheSettingsAbsent) {
    for (bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing node" : "offline");
        newEngine();
        if (missing) {
            ASSERT_TRUE(database->reference("Firebase_Controller").removeNow());
        }
        offline(!missing);
        build();
        // Absence would also hold before the read had run, so frames, flush and frames again let
        // it finish first; the log line proves it was tried.
        frames(5);
        database->flush();
        frames(5);
        EXPECT_FALSE(Persistent::instance()->firebase_Controller.has_value());
        EXPECT_TRUE(log::contains("Firebase_Controller not read"));
        offline(false);
    }
}

TEST_F(FirebaseManagerTest, VersionTextMustBeAWholeNumber) {
    EXPECT_EQ(parseVersion("12"), 12);
    EXPECT_EQ(parseVersion("-3"), -3);
    // The last text is all digits but exceeds 2147483647, the largest 32-bit int.
    for (const char* bad : {"", "0.1", "1a", " 1", "99999999999"})
        EXPECT_FALSE(parseVersion(bad).has_value()) << bad;

    build("0.1");
    frames(3);
    database->flush();
    frames(3);
    EXPECT_FALSE(Persistent::instance()->firebase_Controller.has_value());
    EXPECT_TRUE(log::contains("Version text is not a whole number"));
}

TEST_F(FirebaseManagerTest, UpdateControlOpensTheStorePageAndQuits) {
    Firebase_Manager& m = build();
    m.Update_App();
    EXPECT_EQ(opened, "https://example.test/app");
    EXPECT_TRUE(engine->quitRequested());
}

} // namespace
} // namespace chabaka
