/*
 * Tests how scenes are built, replaced and kept, and how the engine turns clock time into frame
 * time. The fixture registers two scene builders whose nodes carry recorders, so a journal shows
 * what a scene change creates and destroys. Requesting a scene only marks it as pending; the
 * change takes place at the end of a step or in applyPending. The clock tests use engines of their
 * own.
 */
#include "Recorder.h"

#include "platform/device/Log.h"

#include <gtest/gtest.h>

namespace chabaka {
namespace {

using test::Journal;
using test::Recorder;
using Lines = std::vector<std::string>;

struct Scenes : ::testing::Test {
    // Members are destroyed in reverse order, so the engine goes first and its teardown can still
    // write here.
    Journal j; // outlives the engine
    Engine e;

    void SetUp() override {
        log::setEcho(false);
        e.registerScene("Persistent", [this](Engine&, Node& root) {
            Node& global = root.addChild("Global");
            global.markPersistent();
            quiet(global, "global");
            Node& canvas = root.addChild("Canvas");
            quiet(canvas, "canvas");
            Node& ads = canvas.addChild("Ads"); // persistent inside a scene node
            ads.markPersistent();
            quiet(ads, "ads");
        });
        e.registerScene("Game",
                        [this](Engine&, Node& root) { quiet(root.addChild("Menu"), "menu"); });
    }
    void quiet(Node& n, const std::string& tag) {
        n.addComponent<Recorder>(j, tag).logFrames = false;
    }
};

TEST_F(Scenes, LoadIsAppliedAtTheEndOfTheFrame) {
    e.loadScene("Persistent");
    EXPECT_EQ(e.currentScene(), "");
    EXPECT_EQ(e.find("Global"), nullptr);
    e.step(0.01);
    EXPECT_EQ(e.currentScene(), "Persistent");
    ASSERT_NE(e.find("Canvas/Ads"), nullptr);
    // Start is missing because the nodes were built after this frame's updates; it follows in the
    // next step.
    EXPECT_EQ(j, (Lines{"global:Awake", "global:OnEnable", "canvas:Awake", "canvas:OnEnable",
                        "ads:Awake", "ads:OnEnable"}));
    j.clear();
    e.step(0.01);
    EXPECT_EQ(j, (Lines{"global:Start", "canvas:Start", "ads:Start"}));
}

TEST_F(Scenes, PersistentNodesSurviveAndTheRestIsDestroyed) {
    e.loadScene("Persistent");
    e.step(0.01);
    auto global = e.find("Global")->handle();
    j.clear();

    struct Switcher : Behaviour {
        void Update() override { engine().loadScene("Game"); }
    };
    // Added to a node of the scene being replaced, so the switcher is destroyed along with Canvas
    // and requests the scene only once.
    auto& s = e.find("Canvas")->addComponent<Switcher>();
    (void)s;
    e.step(0.01);
    EXPECT_EQ(e.currentScene(), "Game");
    EXPECT_EQ(global.get(), e.find("Global")) << "the same node, never rebuilt";
    EXPECT_NE(e.find("Ads"), nullptr) << "lifted to the root when its scene node went";
    EXPECT_EQ(e.find("Canvas"), nullptr);
    EXPECT_NE(e.find("Menu"), nullptr);
    // Ads gets no OnDisable or OnEnable although its parent is destroyed: it is moved, not
    // switched off and on. The old scene is taken down before the new one is built.
    EXPECT_EQ(j, (Lines{"global:Start", "canvas:Start", "ads:Start", "canvas:OnDisable",
                        "canvas:OnDestroy", "menu:Awake", "menu:OnEnable"}));
}

TEST_F(Scenes, UnknownSceneIsLoggedAndChangesNothing) {
    log::clearCaptured();
    e.loadScene("Game");
    e.step(0.01);
    // No scene has this name. The failed request must leave the loaded scene in place instead of
    // emptying the tree first.
    e.loadScene("Main Menu");
    e.step(0.01);
    EXPECT_EQ(e.currentScene(), "Game");
    EXPECT_NE(e.find("Menu"), nullptr);
    EXPECT_TRUE(log::contains("loadScene: no scene named \"Main Menu\""));
}

TEST_F(Scenes, ApplyPendingLoadsOutsideAFrame) {
    e.loadScene("Game");
    e.applyPending();
    EXPECT_EQ(e.currentScene(), "Game");
    EXPECT_EQ(e.frameCount(), 0u);
}

TEST(Clock, TickUsesTheInjectedClockAndCapsLongStalls) {
    auto clock = std::make_unique<ManualClock>();
    // Taken before the pointer is moved. The engine then owns the clock, but the object keeps its
    // address, so the reference stays valid while the engine lives.
    ManualClock& c = *clock;
    Engine e(std::move(clock));
    c.advance(0.05);
    e.tick();
    EXPECT_NEAR(e.time(), 0.05, 1e-12);
    c.advance(10); // a stall: the game does not jump ten seconds in one frame
    e.tick();
    // The frame gets maxDeltaTime instead of the 10 s that passed on the clock.
    EXPECT_NEAR(e.deltaTime(), e.maxDeltaTime, 1e-12);
    e.step(0.1);
    // Real time also advances by the capped amount, and step adds its 0.1 s without the manual
    // clock moving.
    EXPECT_NEAR(e.realtime(), 0.05 + e.maxDeltaTime + 0.1, 1e-12);
}

TEST(Clock, RealClockMovesForward) {
    Engine e(std::make_unique<RealClock>());
    const auto before = e.clock().nowNanos();
    e.tick();
    // Two readings may be equal, so the check does not ask for a strict increase.
    EXPECT_GE(e.clock().nowNanos(), before);
    EXPECT_GE(e.time(), 0);
}

} // namespace
} // namespace chabaka
