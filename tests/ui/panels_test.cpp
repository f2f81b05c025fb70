// The end-of-grid panels' choreographies and the small screen behaviours,
// on the engine's manual clock.
#include "core/Persistent.h"
#include "core/PlayState.h"
#include "core/Progress.h"
#include "platform/audio/SoundPlayer.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "support/TempDir.h"
#include "ui/PanelTweens.h"
#include "ui/SmallBehaviours.h"

#include <gtest/gtest.h>

namespace chabaka::anim::test {
namespace {

// One tick at 60 frames per second, for tests that count steps instead of seconds.
constexpr double kFrame = 1.0 / 60.0;

// Compares both axes with a tolerance of 0.01, because tweened values are floats and may miss
// their end by a rounding error. The label tells which part failed.
void expectNear(Vec2 a, Vec2 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 0.01f) << what;
    EXPECT_NEAR(a.y, b.y, 0.01f) << what;
}

// Gives each test its own engine and a Persistent set for offline play. Tests build a panel
// hidden, fill in its node pointers, show it, and then advance the clock by hand.
class PanelsTest : public ::testing::Test {
protected:
    PanelsTest() {
        PersistentSetup setup;
        setup.dataFolder = dir.path();
        setup.config.play_Method = Config::kWithoutInternet;
        // The instance pointer is static and may still refer to the component of an earlier test's
        // engine, so it is cleared before a new one is created.
        Persistent::instance() = nullptr;
        state = &engine.root().addChild("Persistent").addComponent<Persistent>(setup);
        state->play_Method = Play_Method::Without_Internet;
        // Starts as true so that the offline win test can see the panel turn it off.
        Persistent::Reset_Ready() = true;
    }
    // These values are static and outlast the fixture; resetting them keeps one test's sound
    // setting or selected grid from reaching the next.
    ~PanelsTest() override {
        PlayState::Sound() = 0;
        PlayState::LevelNumber() = PlayState::ChabakaNumber() = 0;
    }
    // A scale of 0 makes a part invisible while its node stays active, which is the starting state
    // of parts that pop in.
    Node& child(Node& parent, const char* name, Vec2 at = {}, float scale = 1) {
        Node& n = parent.addChild(name);
        n.setLocalPosition(at);
        n.rect().localScale = {scale, scale};
        return n;
    }
    // A win panel with every part at its hidden place.
    Tween_Winer& winPanel() {
        Node& panel = engine.root().addChild("Win");
        panel.rect().sizeDelta = {1080, 1920};
        // Hidden before the component is added, so the choreography cannot start until the
        // pointers below are set and the test shows the panel.
        panel.setActive(false);
        auto& t = panel.addComponent<Tween_Winer>();
        t.colorWheel = &child(panel, "Wheel");
        t.levelSucess = &child(panel, "Success", kSuccessRest, 0);
        t.backPanel = &child(panel, "Back", kBackPanelDown);
        // Logo, stars and buttons are children of the back panel, so they travel with it; their
        // own tweens need to change only the scale.
        t.Logo = &child(*t.backPanel, "Logo", {}, 0);
        t.star1 = &child(*t.backPanel, "S1", {}, 0);
        t.star2 = &child(*t.backPanel, "S2", {}, 0);
        t.star3 = &child(*t.backPanel, "S3", {}, 0);
        t.Next_Button = &child(*t.backPanel, "Next");
        t.Reset_Button = &child(*t.backPanel, "Reset");
        t.Name_Winer = &child(*t.backPanel, "Name");
        t.Replay_Button = &child(*t.backPanel, "Replay");
        for (Node* n : {t.Next_Button, t.Reset_Button, t.Name_Winer, t.Replay_Button})
            n->setActive(false);
        return t;
    }

    chabaka::test::TempDir dir;
    Engine engine;
    Persistent* state = nullptr;
};

TEST_F(PanelsTest, WinPanelEndsWithEveryPartInPlace) {
    Tween_Winer& t = winPanel();
    t.node().setActive(true);
    // Stops 0.1 s short of the end of the title's pop at 2.5 s, so the buttons must still be
    // hidden.
    engine.runFor(2.4);
    EXPECT_FALSE(t.Next_Button->activeSelf()) << "buttons wait for the title's pop";
    engine.runFor(0.2); // 2.6 s: the pop ended at 2.5 s
    EXPECT_TRUE(t.Next_Button->activeSelf());
    EXPECT_FALSE(t.Reset_Button->activeSelf());
    EXPECT_FALSE(t.Name_Winer->activeSelf());
    EXPECT_FALSE(Persistent::Reset_Ready());
    // After the pop at 2.5 s comes a wait of 0.5 s, so the move begins at 3.0 s and at 2.6 s the
    // panel has not left its place.
    expectNear(t.backPanel->localPosition(), kBackPanelDown, "back panel waits 0.5 s");
    engine.runFor(1.0); // 3.6 s: the back panel arrives at 3.7 s
    EXPECT_EQ(t.star1->rect().localScale.x, 0) << "stars follow the back panel";
    // Reaches 6.6 s in total, well after the last star, so final values can be compared.
    engine.runFor(3);
    expectNear(t.levelSucess->localPosition(), kSuccessUp, "title");
    expectNear(t.levelSucess->rect().localScale, {1, 1}, "title scale");
    expectNear(t.backPanel->localPosition(), kBackPanelUp, "back panel");
    expectNear(t.Logo->rect().localScale, {1, 1}, "logo");
    for (Node* s : {t.star1, t.star2, t.star3})
        expectNear(s->rect().localScale, {1, 1}, "star");
    EXPECT_NE(t.colorWheel->rect().localRotation, 0) << "the wheel keeps turning";
    EXPECT_FALSE(t.Replay_Button->activeSelf());

    // Hiding puts each part back at once: no frame runs before the checks, and the panel is ready
    // to be shown again.
    t.node().setActive(false);
    expectNear(t.backPanel->localPosition(), kBackPanelDown, "hidden back panel");
    expectNear(t.levelSucess->localPosition(), kSuccessRest, "hidden title");
    EXPECT_EQ(t.levelSucess->rect().localScale.x, 0);
    for (Node* n : {t.Logo, t.star1, t.star2, t.star3})
        EXPECT_EQ(n->rect().localScale.x, 0);
    EXPECT_FALSE(t.Next_Button->activeSelf());
    // A tween that survived the hiding would move the back panel during this second.
    engine.runFor(1);
    expectNear(t.backPanel->localPosition(), kBackPanelDown, "nothing moves once hidden");
}

TEST_F(PanelsTest, WinPanelInARoomOffersANewGame) {
    // Internet play together with the OnLine type selects the other ending: Reset and the winner's
    // name appear in place of Next.
    state->play_Method = Play_Method::With_Internet;
    state->typeChabaka = TypeChabaka::OnLine;
    // Set to the opposite of the expected result, so the check proves that the panel changed it.
    Persistent::Reset_Ready() = false;
    Tween_Winer& t = winPanel();
    t.node().setActive(true);
    engine.runFor(3);
    EXPECT_TRUE(Persistent::Reset_Ready());
    EXPECT_TRUE(t.Reset_Button->activeSelf());
    EXPECT_TRUE(t.Name_Winer->activeSelf());
    EXPECT_FALSE(t.Next_Button->activeSelf());
}

TEST_F(PanelsTest, AdvertPanelPopsItsPartsInTurn) {
    Node& panel = engine.root().addChild("Ads");
    panel.setActive(false);
    auto& t = panel.addComponent<Tween_Ads>();
    t.store = &child(panel, "Store", {}, 0);
    t.app1 = &child(panel, "App1", {}, 0);
    t.app2 = &child(panel, "App2", {}, 0);
    // app1 starts when this delay ends, at 1 s, and app2 at 1.5 s. The samples at 0.55, 1.45, 1.55
    // and 2.05 s each fall just before or just after one of these steps.
    t.delais = 1;
    panel.setActive(true);
    engine.runFor(0.55);
    EXPECT_NEAR(t.store->rect().localScale.x, 1, 1e-3);
    EXPECT_EQ(t.app1->rect().localScale.x, 0);
    engine.runFor(0.9); // 1.45 s: app2 starts 0.5 s after app1, at 1.5 s
    EXPECT_GT(t.app1->rect().localScale.x, 0);
    EXPECT_EQ(t.app2->rect().localScale.x, 0);
    engine.runFor(0.1);
    EXPECT_NEAR(t.app1->rect().localScale.x, 1, 1e-3);
    EXPECT_GT(t.app2->rect().localScale.x, 0);
    engine.runFor(0.5);
    EXPECT_NEAR(t.app2->rect().localScale.x, 1, 1e-3);
    panel.setActive(false);
    for (Node* n : {t.store, t.app1, t.app2})
        EXPECT_EQ(n->rect().localScale.x, 0);
}

TEST_F(PanelsTest, BestPlayerPanelTurnsThenShowsStarsAndName) {
    Node& panel = engine.root().addChild("Best");
    panel.setActive(false);
    auto& t = panel.addComponent<Tween_Meilleur>();
    t.BJ = &child(panel, "BJ");
    t.Star1 = &child(panel, "S1", {}, 0);
    t.Star2 = &child(panel, "S2", {}, 0);
    t.Star3 = &child(panel, "S3", {}, 0);
    t.Name = &child(panel, "Name", {}, 0);
    // The stars must not start before this first second is over, hence the sample at 0.9 s.
    t.time = 1;
    panel.setActive(true);
    engine.runFor(0.9);
    EXPECT_EQ(t.Star1->rect().localScale.x, 0);
    engine.runFor(3);
    // The half turn is kept while the panel is shown and undone on hiding, so the next showing
    // turns from 0 again.
    EXPECT_NEAR(t.BJ->rect().localRotation, 180, 1e-3);
    for (Node* n : {t.Star1, t.Star2, t.Star3, t.Name})
        EXPECT_NEAR(n->rect().localScale.x, 1, 1e-3);
    panel.setActive(false);
    EXPECT_NEAR(t.BJ->rect().localRotation, 0, 1e-3);
    EXPECT_EQ(t.Name->rect().localScale.x, 0);
}

TEST_F(PanelsTest, MenuPopInSwapsGroupsAndQuitsAfterTheLastExit) {
    Node& menu = engine.root().addChild("Menu");
    menu.setActive(false);
    auto& t = menu.addComponent<TweenMainMenu>();
    Node& play = child(menu, "Play");
    Node& quit = child(menu, "Quit");
    Node& sound = child(menu, "Sound");
    // The order in the list sets the stagger: each element starts 0.1 s after the one before it.
    t.playGroup.elements = {&play, &quit};
    t.optionsGroup.elements = {&sound};
    menu.setActive(true);
    // The options group is collapsed as soon as the menu is shown, before any frame has run.
    EXPECT_EQ(sound.rect().localScale.x, 0);
    engine.runFor(0.65); // the second entry ends at 0.1 + 0.5 s
    EXPECT_NEAR(play.rect().localScale.x, 1, 1e-3);
    EXPECT_NEAR(quit.rect().localScale.x, 1, 1e-3);

    t.Options();
    // The second exit ends at 0.1 + 0.3 = 0.4 s, just inside this run.
    engine.runFor(0.45); // exits: 0.3 s, the second 0.1 s later
    EXPECT_EQ(quit.rect().localScale.x, 0);
    // Even if the options wait for the last exit at 0.4 s, their 0.5 s entry is over by 0.9 s, and
    // this run ends at 1.0 s.
    engine.runFor(0.55);
    EXPECT_NEAR(sound.rect().localScale.x, 1, 1e-3);
    t.Back();
    // One exit of 0.3 s followed by two staggered entries of 0.6 s takes 0.9 s, which leaves a
    // margin.
    engine.runFor(1.2);
    EXPECT_EQ(sound.rect().localScale.x, 0);
    EXPECT_NEAR(play.rect().localScale.x, 1, 1e-3);

    t.Quit();
    // Both play entries shrink again, the last until 0.4 s; the samples at 0.35 and 0.45 s lie on
    // either side of that moment.
    engine.runFor(0.35);
    EXPECT_FALSE(engine.quitRequested()) << "waits for the last exit";
    engine.runFor(0.1);
    EXPECT_TRUE(engine.quitRequested());
}

TEST_F(PanelsTest, HideAfterSecondHidesOnTheWholeSecond) {
    Node& n = engine.root().addChild("Toast");
    n.setActive(false);
    n.addComponent<Hide_After_Second>().delai = 2;
    n.setActive(true);
    // With a delay of 2, the node must still be visible at 1.9 s and gone at 2.05 s.
    engine.runFor(1.9);
    EXPECT_TRUE(n.activeSelf());
    engine.runFor(0.15);
    EXPECT_FALSE(n.activeSelf());
}

TEST_F(PanelsTest, ConnectionAndStoreConditionsHideTheirElement) {
    struct Case {
        Play_Method play;
        Store store;
        // Each flag is the expected activeSelf after one frame; false means that the element hid
        // itself.
        bool connectedShown, notConnectedShown, hideIfShown;
    } cases[] = {
        {Play_Method::With_Internet, Store::Google, false, true, true},
        {Play_Method::Without_Internet, Store::Samsung, true, false, false},
    };
    for (const Case& c : cases) {
        // The state is set before the parent is shown, so the behaviours find the right values
        // when they first run.
        state->play_Method = c.play;
        state->store = c.store;
        Node& parent = engine.root().addChild("Holder");
        parent.setActive(false);
        Node& a = parent.addChild("A");
        a.addComponent<HideIfConnected>();
        Node& b = parent.addChild("B");
        b.addComponent<HideIfNoConnected>();
        Node& h = parent.addChild("C");
        h.addComponent<HideIf>();
        parent.setActive(true);
        engine.step(kFrame);
        EXPECT_EQ(a.activeSelf(), c.connectedShown);
        EXPECT_EQ(b.activeSelf(), c.notConnectedShown);
        EXPECT_EQ(h.activeSelf(), c.hideIfShown);
        // Removes this round's nodes, and the extra step lets the engine finish before the next
        // case adds another Holder.
        parent.destroy();
        engine.step(kFrame);
    }
}

TEST_F(PanelsTest, SpinnersTurnAFixedAnglePerFrame) {
    Node& r = engine.root().addChild("Rota");
    r.addComponent<rota>();
    Node& shownParent = engine.root().addChild("Parent");
    Node& r2 = engine.root().addChild("Rotatee");
    // parentt is a node to watch, not the parent in the tree: Rotatee hangs directly under the
    // root.
    r2.addComponent<rotatee>().parentt = &shownParent;
    Node& r3 = engine.root().addChild("Rotateetwo");
    auto& picture = engine.root().addChild("Picture").addComponent<ui::Image>();
    r3.addComponent<rotateetwo>().parentt = &picture;
    for (int i = 0; i < 10; ++i)
        engine.step(kFrame);
    // The turn is counted in frames, not seconds: ten steps of -2 degrees give -20, and ten of -3
    // give -30.
    EXPECT_FLOAT_EQ(r.rect().localRotation, -20);
    EXPECT_FLOAT_EQ(r2.rect().localRotation, -30);
    EXPECT_FLOAT_EQ(r2.getComponent<rotatee>()->aa, -30);
    EXPECT_FLOAT_EQ(r3.rect().localRotation, -30);

    // The two react differently: rotatee stops turning while its watched node is hidden, and
    // rotateetwo hides its own node once the picture has a sprite.
    shownParent.setActive(false);
    picture.sprite = std::make_shared<ui::ImageData>(2, 2);
    engine.step(kFrame);
    EXPECT_FLOAT_EQ(r2.rect().localRotation, -30);
    EXPECT_FALSE(r3.activeSelf());
}

TEST_F(PanelsTest, ScaleAnimationGrowsWhenShownAndCollapsesWhenHidden) {
    Node& n = engine.root().addChild("Pop");
    n.setActive(false);
    n.addComponent<Scale_Animation>();
    n.setActive(true);
    engine.runFor(2.05);
    // The resting scale is below 1 and differs by axis, so a plain pop to full size would fail
    // here.
    expectNear(n.rect().localScale, {0.9f, 0.95f}, "shown");
    n.setActive(false);
    expectNear(n.rect().localScale, {0, 0}, "hidden");
}

TEST_F(PanelsTest, ProgressBarsFollowTheirRecords) {
    state->playerData = makeProgressTemplate(2, 3);
    // Refers to the record inside playerData, so later writes through r are what the bar reads;
    // replacing playerData would leave r dangling.
    ChabakaInfo& r = *findChabakaInfo(state->playerData, 1, 2);
    r.TotalCharacters = 40;
    r.TotalCorrectCharacters = 12;
    // The same pair as in findChabakaInfo above, so the bar picks the record that r refers to.
    PlayState::LevelNumber() = 1;
    PlayState::ChabakaNumber() = 2;
    Node& bar = engine.root().addChild("Bar");
    auto& slider = bar.addComponent<ui::Slider>();
    bar.addComponent<SliderHorLine>().slider = &slider;
    Node& roomBar = engine.root().addChild("RoomBar");
    auto& roomSlider = roomBar.addComponent<ui::Slider>();
    roomBar.addComponent<SliderOnLine>().slider = &roomSlider;
    // The room bar reads this player's own totals and not the selected record, hence the different
    // numbers.
    state->This_Player.TotalCharacters = 30;
    state->This_Player.TotalCorrectCharacters = 30;
    engine.step(kFrame);
    EXPECT_EQ(slider.maxValue, 40);
    EXPECT_EQ(slider.value(), 12);
    EXPECT_EQ(roomSlider.maxValue, 30);
    EXPECT_EQ(roomSlider.value(), 30);
    // Changes the record alone; the slider must pick it up on the next frame without being told.
    r.TotalCorrectCharacters = 13;
    engine.step(kFrame);
    EXPECT_EQ(slider.value(), 13);
}

TEST_F(PanelsTest, BenefitMoverStepsTowardItsTargetAndStops) {
    Node& target = engine.root().addChild("Target");
    target.setLocalPosition({100, 0});
    Node& n = engine.root().addChild("Coin");
    n.setLocalPosition({0, 0});
    // Lives only as long as the test body, while the component keeping its address belongs to the
    // fixture's engine, so no frame may run after the body ends.
    audio::SoundPlayer source(nullptr);
    auto& b = n.addComponent<BenificesScipte>();
    b.target = &target;
    // Speed times tick length gives the step: 1000 * 0.02 = 20.
    b.speed = 1000; // 20 units per tick
    b.source = &source;
    b.go = true;
    // A value of 1 turns the source off and 0 turns it on, as the checks below show.
    PlayState::Sound() = 1;
    engine.step(0.02);
    EXPECT_NEAR(n.localPosition().x, 20, 0.01f);
    EXPECT_FALSE(source.enabled());
    // Ten ticks, though only four more are needed from 20 to 100; the rest show that it neither
    // overshoots nor drifts.
    engine.runFor(0.2, 0.02);
    EXPECT_NEAR(n.localPosition().x, 100, 0.01f);
    EXPECT_FALSE(b.go);
    PlayState::Sound() = 0;
    // go is already false here, so the sound setting is followed even when nothing moves.
    engine.step(0.02);
    EXPECT_TRUE(source.enabled());
}

TEST_F(PanelsTest, LoadManagerShowsItsListWheneverShown) {
    Node& holder = engine.root().addChild("Holder");
    Node& a = engine.root().addChild("A");
    Node& b = engine.root().addChild("B");
    a.setActive(false);
    b.setActive(false);
    holder.setActive(false);
    holder.addComponent<loadManager>().loader = {&a, &b};
    // Showing the holder is the trigger: the listed nodes are active at once, without a frame
    // being run.
    holder.setActive(true);
    EXPECT_TRUE(a.activeSelf());
    EXPECT_TRUE(b.activeSelf());
}

} // namespace
} // namespace chabaka::anim::test
