// The first scene as the game builds it, driven through its controls.
#include "ContentFixture.h"
#include "StartupFixture.h"

#include "app/LoadingScene.h"
#include "app/RecoveryPanel.h"
#include "core/LocalFiles.h"
#include "platform/device/ImagePicker.h"
#include "platform/engine/ScriptDriver.h"
#include "platform/render/ImageDecode.h"
#include "platform/render/SdlPresenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "profile/Account_Manager.h"
#include "sync/CloudSave.h"
#include "sync/DataSaved_Loader.h"
#include "sync/Firebase_Manager.h"
#include "sync/Recuperation.h"

namespace chabaka {
namespace {

class FirstSceneTest : public test::StartupFixture {
protected:
    // The scene callback reads setup when the scene is built, not here, so a test can still change
    // its fields until it calls start(). It also runs again on each later load of the scene and
    // then overwrites scene with the new nodes.
    FirstSceneTest() {
        setup.services = &services;
        engine->registerScene("Persistent", [this](Engine& e, Node& root) {
            Node& node = buildPersistentScene(e, root, persistentSetup());
            scene = app::buildStartupScene(e, root, node, setup);
        });
        engine->registerScene("Game", [](Engine&, Node& root) { root.addChild("Board"); });
        // EXPECT and not ASSERT, because ASSERT returns from the function and a constructor cannot
        // do that. The two entries given to makeContent become the two levels counted after
        // loading.
        EXPECT_TRUE(database->reference("chabakaData")
                        .setRawJsonNow(toJsonText(test::makeContent({2, 2}))));
    }
    // Applies the scene change at once, then runs two frames so that the components have started
    // before a test looks at the controls.
    void start() {
        engine->loadScene("Persistent");
        engine->applyPending();
        frames(2);
    }
    std::string text(const char* path) {
        Node* n = engine->find(path);
        const std::string* t = n ? n->getComponentInChildren<ui::Text>()->textContent() : nullptr;
        return t ? *t : std::string("<none>");
    }

    app::StartupSetup setup;
    app::StartupScene scene;
    // Bound to the engine the base fixture has already created, so it would not follow a later
    // replacement of that engine.
    ScriptDriver driver{*engine};
};

TEST_F(FirstSceneTest, GreetsThenPlayRunsTheLoaderIntoTheGame) {
    start();
    EXPECT_EQ(text("Canvas/Account/Hello"), "User:0123456789");
    ASSERT_TRUE(engine->find("Canvas/Account/Play")->activeInHierarchy());
    EXPECT_FALSE(engine->find("Canvas/Loading")->activeSelf());
    ASSERT_TRUE(driver.tap("Canvas/Account/Play"));
    EXPECT_TRUE(engine->find("Canvas/Loading")->activeSelf());
    EXPECT_FALSE(engine->find("Canvas/Account")->activeSelf());
    // The bar lies in the panel that the tap has just activated; its label is read after two
    // frames.
    frames(2);
    EXPECT_EQ(text("Canvas/Loading/LoadingBar/Text"), "Wait Please...");
    ASSERT_TRUE(runUntil([&] { return engine->currentScene() == "Game"; }));
    // The global state keeps its reader and cloud copies for the game scene.
    Persistent* state = Persistent::instance();
    ASSERT_NE(state, nullptr);
    EXPECT_NE(CloudSave::of(*state), nullptr);
    EXPECT_NE(state->FBC->getComponent<Firebase_Manager>(), nullptr);
    ASSERT_TRUE(runUntil([&] { return state->firebase_Controller.has_value(); }));
    EXPECT_EQ(state->chabakaData.level.size(), 2u);
    // Saves may still be pending at this point; flushing writes them out before the file is looked
    // for.
    state->flushSaves();
    EXPECT_TRUE(std::filesystem::exists(file("CharactersSaved.json")));

    // Back to the first scene: one state, one reader, and the loader runs again.
    engine->loadScene("Persistent");
    engine->applyPending();
    frames(2);
    // The scene callback has now run a second time, yet the pointer is the same and the counts
    // below stay at one. Building the scene again must therefore reuse the surviving state and not
    // add its components twice.
    EXPECT_EQ(Persistent::instance(), state);
    EXPECT_EQ(state->node().getComponents<CloudSave>().size(), 1u);
    EXPECT_EQ(state->FBC->getComponents<Firebase_Manager>().size(), 1u);
    ASSERT_TRUE(driver.tap("Canvas/Account/Play"));
    ASSERT_TRUE(runUntil([&] { return engine->currentScene() == "Game"; }));
}

TEST_F(FirstSceneTest, PlayIsReachedWithTheKeyboardAlone) {
    start();
    // Tab until the frame is on Play, then Enter.
    for (int i = 0; i < 20 && !engine->find("Canvas/Account/Play/KeyFrame"); ++i)
        driver.key(Key::Tab);
    // The loop above stops after 20 tabs, so an unreachable control fails here and does not hang
    // the test.
    ASSERT_NE(engine->find("Canvas/Account/Play/KeyFrame"), nullptr);
    driver.key(Key::Enter);
    EXPECT_TRUE(engine->find("Canvas/Loading")->activeSelf());
    EXPECT_FALSE(engine->find("Canvas/Account")->activeSelf());
}

TEST_F(FirstSceneTest, TheRenameFieldIsFramedTypedAndLeftWithTheKeyboardAlone) {
    start();
    // Returns at once if the path is already framed, and gives up after 20 tabs with false. The
    // KeyFrame child is what marks the framed control.
    auto tabTo = [&](const std::string& path) {
        for (int i = 0; i < 20 && !engine->find(path + "/KeyFrame"); ++i)
            driver.key(Key::Tab);
        return engine->find(path + "/KeyFrame") != nullptr;
    };
    ASSERT_TRUE(tabTo("Canvas/Account/Rename"));
    driver.key(Key::Enter);
    ASSERT_TRUE(engine->find("Canvas/Account/RenamePanel")->activeSelf());
    const std::string field = "Canvas/Account/RenamePanel/Card/Name";
    auto* input = engine->find(field)->getComponent<ui::InputField>();
    ASSERT_TRUE(tabTo(field));
    // Frame and focus are separate states: tabbing onto the field must not start editing, or
    // further Tab presses might no longer move the frame.
    EXPECT_FALSE(input->focused());
    // Typing on the framed field edits it; Escape leaves it, and keys move the frame again.
    driver.type("Sam");
    EXPECT_TRUE(input->focused());
    driver.key(Key::Escape);
    EXPECT_FALSE(input->focused());
    EXPECT_TRUE(engine->find("Canvas/Account/RenamePanel")->activeSelf());
    ASSERT_TRUE(tabTo("Canvas/Account/RenamePanel/Card/Cancel"));
    // Enter on the framed field gives it the focus back.
    ASSERT_TRUE(tabTo(field));
    driver.key(Key::Enter);
    ASSERT_TRUE(input->focused());
    // Continues the text that Escape left in place: "Sam" plus "ira" gives "Samira", which has the
    // six letters that confirming needs.
    driver.type("ira");
    EXPECT_EQ(input->text(), "Samira");
    driver.key(Key::Enter); // confirms, as the button does
    EXPECT_EQ(text("Canvas/Account/Hello"), "Samira");
    EXPECT_FALSE(engine->find("Canvas/Account/RenamePanel")->activeSelf());
}

TEST_F(FirstSceneTest, EscapeClosesTheRenamePanelThenLeavesTheGame) {
    start();
    ASSERT_TRUE(driver.tap("Canvas/Account/Rename"));
    driver.key(Key::Escape);
    EXPECT_FALSE(engine->find("Canvas/Account/RenamePanel")->activeSelf());
    // One Escape closes just one layer. Quitting on the same press would lose the player the game
    // while they only meant to leave the panel.
    EXPECT_FALSE(engine->quitRequested());
    driver.key(Key::Escape);
    EXPECT_TRUE(engine->quitRequested());
}

TEST_F(FirstSceneTest, RenameThroughThePanel) {
    start();
    ASSERT_TRUE(driver.tap("Canvas/Account/Rename"));
    ASSERT_TRUE(engine->find("Canvas/Account/RenamePanel")->activeSelf());
    ASSERT_TRUE(driver.tap("Canvas/Account/RenamePanel/Card/Name"));
    driver.type("Samir");
    // Five letters: the control shows and says why it takes no tap yet.
    const std::string confirm = "Canvas/Account/RenamePanel/Card/Confirm";
    auto* confirmButton = engine->find(confirm)->getComponent<ui::Button>();
    EXPECT_TRUE(engine->find(confirm)->activeSelf());
    EXPECT_FALSE(confirmButton->interactable());
    EXPECT_EQ(text(confirm.c_str()), "ستة أحرف على الأقل");
    (void)driver.tap(confirm);
    EXPECT_EQ(text("Canvas/Account/Hello"), "User:0123456789"); // five letters: refused
    ASSERT_TRUE(driver.tap("Canvas/Account/RenamePanel/Card/Name"));
    // Makes "Samir/", six characters long, so the length rule is met and the label moves on to the
    // forbidden characters. Backspace and "a" then give "Samira", which passes both rules.
    driver.type("/");
    EXPECT_EQ(text(confirm.c_str()), "بلا / . # $ [ ]");
    driver.key(Key::Backspace);
    driver.type("a");
    EXPECT_TRUE(confirmButton->interactable());
    EXPECT_EQ(text(confirm.c_str()), "تأكيد");
    ASSERT_TRUE(driver.tap(confirm));
    EXPECT_EQ(text("Canvas/Account/Hello"), "Samira");
    EXPECT_FALSE(engine->find("Canvas/Account/RenamePanel")->activeSelf());
    // Read with no flushSaves() before it, so confirming must itself have written the account
    // file.
    EXPECT_EQ(loadAccountFile(file("account_Path.json"))->UserName.get(), "Samira");

    // Enter in the entry confirms, as the button does.
    ASSERT_TRUE(driver.tap("Canvas/Account/Rename"));
    ASSERT_TRUE(driver.tap("Canvas/Account/RenamePanel/Card/Name"));
    driver.type("Kamil");
    // Taken from the field and not written out, since "Kamil" alone has five letters and would be
    // refused. The rename can pass only because the reopened field already held some text.
    const std::string typed = text("Canvas/Account/RenamePanel/Card/Name");
    KeyEvent enter;
    enter.key = Key::Enter;
    // Pushed straight to the engine and not through the driver, so the test runs the frames that
    // handle it.
    engine->pushKey(enter);
    frames(2);
    EXPECT_EQ(text("Canvas/Account/Hello"), typed);
    EXPECT_FALSE(engine->find("Canvas/Account/RenamePanel")->activeSelf());
}

TEST_F(FirstSceneTest, UpdatePanelAndRecoveryPanelControls) {
    start();
    Node* updater = scene.updater;
    ASSERT_NE(updater, nullptr);
    auto* reader = Persistent::instance()->FBC->getComponent<Firebase_Manager>();
    EXPECT_EQ(reader->Updater, updater);
    std::string opened;
    reader->openLink = [&](std::string_view url) {
        opened = std::string(url);
        return Status();
    };
    // Shown by hand: this covers the panel's button, not the version comparison that decides when
    // to show it.
    updater->setActive(true);
    ASSERT_TRUE(driver.tap("Canvas/Updater/Card/Update"));
    EXPECT_EQ(opened, "https://example.test/app");
    EXPECT_TRUE(engine->quitRequested());

    // Added to the canvas here because the test needs the panel without going through a damaged or
    // lost save. No cloud copy was stored for this device, so the restore has to end with the
    // NoCopy text.
    Recuperation& recovery = app::buildRecoveryPanel(*scene.canvas, services);
    recovery.node().setActive(true);
    ASSERT_TRUE(driver.tap("Canvas/Recovery/Card/Restore"));
    ASSERT_TRUE(runUntil([&] { return recovery.text->text == recovery.NoCopy; }));
    EXPECT_FALSE(engine->find("Canvas/Recovery/Card/Indicator")->activeSelf());
}

TEST_F(FirstSceneTest, AccountAndLoadingScreensDrawTheirControls) {
    ImagePicker picker{std::vector<std::string>{}};
    // Must be set before start(), since the scene is built from setup there.
    setup.picker = &picker;
    auto presenter = render::SdlPresenter::createHeadless(1080, 1920);
    ASSERT_TRUE(presenter) << presenter.error();
    engine->setPresenter(presenter->get());
    start();
    const auto shot = std::filesystem::path(CHABAKA_BINARY_DIR) / "startup_account.png";
    ASSERT_TRUE((*presenter)->capturePng(shot));
    auto image = render::loadImageFile(shot);
    ASSERT_TRUE(image);
    // The play control is drawn in the accent colour where its node sits.
    const Vec2 centre = engine->find("Canvas/Account/Play")->worldCenter();
    // World y grows upwards while image rows count down from the top, hence 1920 minus y: a centre
    // at y 500 is sampled in row 1420. The sample lies 250 pixels left of the centre, so the
    // button must stay more than 500 pixels wide for it to hit.
    const auto* px = image->at(static_cast<int>(centre.x) - 250, 1920 - static_cast<int>(centre.y));
    // Limits on the first two channels, not exact values, leave room for small differences in
    // drawing.
    EXPECT_LT(px[0], 60);
    EXPECT_GT(px[1], 110);
    ASSERT_TRUE(driver.tap("Canvas/Account/Play"));
    frames(3);
    ASSERT_TRUE(
        (*presenter)
            ->capturePng(std::filesystem::path(CHABAKA_BINARY_DIR) / "startup_loading.png"));
    // The presenter is a local and dies with this test body, while the engine belongs to the
    // fixture and lives longer; detaching it avoids a dangling pointer.
    engine->setPresenter(nullptr);
}

} // namespace
} // namespace chabaka
