/*
 * Runs the account screen against real files and compares three places that must agree: the
 * account file on disk, the account held by Persistent and the greeting text. AccountTest cases
 * call start() to build the scene, so anything the screen should meet on startup, such as an old
 * file or a failing write, has to be in place before that call. After a change to a text or a
 * name, the cases run frames so that the components can react before the checks. The screen
 * helpers are tested at the end on a bare Engine, without the fixture.
 */
#include "sync/StartupFixture.h"

#include "core/Json.h"
#include "core/LocalFiles.h"
#include "platform/device/Files.h"
#include "platform/engine/ScriptDriver.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "profile/Account_Manager.h"
#include "profile/ScreenHelpers.h"

namespace chabaka {
namespace {

// manager and input are plain pointers into the scene, filled by the scene builder, so they are
// null until start() has run.
class AccountTest : public test::StartupFixture {
protected:
    void start() {
        engine->registerScene("Persistent", [this](Engine& e, Node& root) {
            buildPersistentScene(e, root, persistentSetup());
            Node& screen = root.addChild("Account");
            Node& hello = screen.addChild("Hello");
            Node& play = screen.addChild("Play");
            // Play starts hidden, so a later check that it is active proves the screen showed it.
            play.setActive(false);
            Node& panel = screen.addChild("Rename");
            Node& field = panel.addChild("Field");
            Node& confirm = panel.addChild("Confirm");
            confirm.addComponent<ui::Image>();
            confirm.addComponent<ui::Button>();
            input = &field.addComponent<ui::InputField>();
            auto& watcher = panel.addComponent<InputTextController>();
            watcher.UserText = input;
            watcher.UserButton = &confirm;
            manager = &screen.addComponent<Account_Manager>(services);
            // The manager is already constructed when these fields are assigned, so its
            // constructor cannot read them; they are set before the first frames run.
            manager->Hello = &hello.addComponent<ui::Text>();
            manager->playButton = &play;
            manager->renamePanel = &panel;
            manager->inputField = input;
        });
        engine->loadScene("Persistent");
        engine->applyPending();
        frames(2);
    }
    // Reads the file anew on every call. A file that cannot be loaded gives a default Account, so
    // a test fails on a comparison instead of dereferencing nothing.
    Account stored() const {
        auto a = loadAccountFile(file("account_Path.json"));
        return a ? *a : Account{};
    }
    Account_Manager* manager = nullptr;
    ui::InputField* input = nullptr;
};

TEST_F(AccountTest, FirstStartCreatesSavesReadsBackAndGreets) {
    start();
    const std::string name = "User:0123456789";
    Account a = stored();
    EXPECT_EQ(a.UserID.get(), test::kDeviceId);
    EXPECT_EQ(a.UserName.get(), name);
    EXPECT_EQ(Persistent::instance()->account, a);
    EXPECT_EQ(manager->Hello->text, name);
    EXPECT_TRUE(engine->find("Account/Play")->activeSelf());
    // Absent fields are written as empty texts.
    auto text = files::readText(file("account_Path.json"));
    ASSERT_TRUE(text);
    // The search text has no space after the colon, so this also depends on the compact JSON
    // layout.
    EXPECT_NE(text->find("\"UserEmail\":\"\""), std::string::npos) << *text;
}

TEST_F(AccountTest, AnEmptyNameGetsTheDefaultAndKeepsTheRest) {
    Account old;
    old.UserName = "";
    old.UserID = "someone-else";
    old.UserEmail = "a@b.c";
    // Without this file the case would turn into another first start, hence the ASSERT.
    ASSERT_TRUE(writeLocalFile(file("account_Path.json"), toJsonText(old)));
    start();
    Account a = stored();
    EXPECT_EQ(a.UserName.get(), "User:0123456789");
    EXPECT_EQ(a.UserID.get(), "someone-else"); // the loader replaces it, not the screen
    EXPECT_EQ(a.UserEmail.get(), "a@b.c");
    EXPECT_EQ(manager->Hello->text, "User:0123456789");
}

// Two limits are at work: the confirm button appears from four characters, while rename() accepts
// from six. So "abcde" shows the button and is still refused. The names with . / # $ [ ] are all
// six characters long, which leaves the character itself as the only ground for refusal.
TEST_F(AccountTest, RenameNeedsSixCharactersWithoutKeyCharacters) {
    start();
    Node* confirm = engine->find("Account/Rename/Confirm");
    struct Case {
        const char* name;
        bool confirmShown;
        bool taken;
    } cases[] = {
        {"abc", false, false},   {"abcd", true, false},   {"abcde", true, false},
        {"abcdef", true, true},  {"ab.def", true, false}, {"ab/def", true, false},
        {"ab#de$", true, false}, {"ab[de]", true, false}, {"سمير علي", true, true},
        {"كريمة", true, false}, // five Arabic letters: ten bytes, five characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Accepted names carry over to later rows: once "abcdef" is taken, the refused "ab.def"
        // must leave "abcdef" in place.
        const std::string before = stored().UserName.get();
        // An accepted rename closes the panel, so each row opens it again.
        engine->find("Account/Rename")->setActive(true);
        input->setText(c.name);
        frames(1);
        EXPECT_EQ(confirm->activeSelf(), c.confirmShown);
        // Called directly rather than through the button, so the length rule is tested even for
        // "abc", where the button is hidden.
        manager->rename();
        frames(1);
        const std::string expected = c.taken ? c.name : before;
        EXPECT_EQ(stored().UserName.get(), expected);
        EXPECT_EQ(Persistent::instance()->account.UserName.get(), expected);
        EXPECT_EQ(manager->Hello->text, expected);
        EXPECT_EQ(engine->find("Account/Rename")->activeSelf(), !c.taken);
    }
}

TEST_F(AccountTest, AnAccountThatCannotBeWrittenStillGreetsWithoutLooping) {
    // Has to exist before start(), because the first save happens there; it stays in force until
    // the test ends.
    files::FailBeforeRename failing;
    start();
    EXPECT_FALSE(std::filesystem::exists(file("account_Path.json")));
    EXPECT_EQ(Persistent::instance()->account.UserName.get(), "User:0123456789");
    EXPECT_EQ(manager->Hello->text, "User:0123456789");
    EXPECT_TRUE(engine->find("Account/Play")->activeSelf());
    EXPECT_TRUE(log::contains("Account not saved"));
}

TEST_F(AccountTest, LinksOpenTheStatePagesAndQuitEndsTheApp) {
    start();
    std::vector<std::string> opened;
    // Records the addresses instead of opening them. The view is copied into a string, so the list
    // stays valid after the call returns.
    manager->openLink = [&](std::string_view url) {
        opened.emplace_back(url);
        return Status();
    };
    // Set after start(), so the test also shows that the links are read when they are opened.
    // Three different values would reveal a swapped pair.
    Persistent::instance()->Link_Chabaka_Classic = "https://c.test";
    Persistent::instance()->Link_Chabaka_Arabe = "https://a.test";
    Persistent::instance()->Link_Chabaka_Photoss = "https://p.test";
    manager->To_Classic_Chabaka();
    manager->To_Arabic_Chabaka();
    manager->To_Photos_Chabaka();
    EXPECT_EQ(opened,
              (std::vector<std::string>{"https://c.test", "https://a.test", "https://p.test"}));
    manager->Quit();
    EXPECT_TRUE(engine->quitRequested());
}

TEST_F(AccountTest, WarningLineHidesAfterThreeSeconds) {
    start();
    Node& line = engine->root().addChild("Warning");
    auto& logs = engine->root().addChild("Logs").addComponent<LogManager>();
    logs._warningText = &line.addComponent<ui::Text>();
    frames(1);
    EXPECT_FALSE(line.activeSelf());
    logs.ShowWarningText("careful");
    EXPECT_TRUE(line.activeSelf());
    EXPECT_EQ(logs._warningText->text, "careful");
    // 2.9 seconds is just short of the limit and the next 0.2 brings the total to 3.1, so the test
    // does not hang on the exact frame at 3.0.
    engine->runFor(2.9);
    EXPECT_TRUE(line.activeSelf());
    engine->runFor(0.2);
    EXPECT_FALSE(line.activeSelf());
}

} // namespace
} // namespace chabaka

namespace chabaka {
namespace {

TEST(ScreenHelpersTest, PanelSwitchAndClearControl) {
    Engine engine;
    Node& login = engine.root().addChild("Login");
    Node& registration = engine.root().addChild("Registration");
    auto& first = engine.root().addChild("A").addComponent<UIManager>();
    auto& second = engine.root().addChild("B").addComponent<UIManager>();
    // A second UIManager does not take over: the first one created remains the instance.
    EXPECT_EQ(UIManager::Instance(), &first);
    (void)second;
    first.loginPanel = &login;
    first.registrationPanel = &registration;
    first.OpenRegistrationPanel();
    EXPECT_FALSE(login.activeSelf());
    EXPECT_TRUE(registration.activeSelf());
    first.OpenLoginPanel();
    EXPECT_TRUE(login.activeSelf());
    EXPECT_FALSE(registration.activeSelf());

    // Clearing empties both texts; a missing one is left alone.
    Node& form = engine.root().addChild("Form");
    auto& user = form.addChild("User").addComponent<ui::InputField>();
    auto& room = form.addChild("Room").addComponent<ui::Text>("Salle1");
    Node& userButton = form.addChild("UserButton");
    Node& roomButton = form.addChild("RoomButton");
    auto& controller = form.addComponent<InputTextController>();
    controller.UserText = &user;
    controller.RoomText = &room;
    controller.UserButton = &userButton;
    controller.RoomButton = &roomButton;
    // "Sami" has four characters, the shortest length that shows the button.
    user.setText("Sami");
    engine.step(1.0 / 60);
    EXPECT_TRUE(userButton.activeSelf());
    EXPECT_TRUE(roomButton.activeSelf());
    controller.DeleteInfo();
    // DeleteInfo() empties the texts; the buttons are checked after a frame, when the controller
    // has seen the new lengths.
    engine.step(1.0 / 60);
    EXPECT_EQ(user.text(), "");
    EXPECT_EQ(room.text, "");
    EXPECT_FALSE(userButton.activeSelf());
    EXPECT_FALSE(roomButton.activeSelf());
    controller.RoomText = nullptr;
    // Clearing had hidden this button. Showing it by hand makes the check meaningful, since a
    // controller that treated a null text as empty would hide it again.
    roomButton.setActive(true);
    engine.step(1.0 / 60);
    EXPECT_TRUE(roomButton.activeSelf()); // no text watched: the button stays as it is
}

} // namespace
} // namespace chabaka
