/*
 * Pins down when behaviours receive their life-cycle calls, and how the node tree, group alpha and
 * posted functions behave around them. Recorders append to a journal while a test activates,
 * disables, destroys or steps, and the journal is then compared with the exact expected order.
 * Activation and teardown calls arrive at once, whereas Start and the updates need a frame and
 * destruction waits for the end of one.
 */
#include "Recorder.h"

#include "platform/device/Log.h"

#include <gtest/gtest.h>

namespace chabaka {
namespace {

using test::Journal;
using test::Recorder;
using Lines = std::vector<std::string>;

// Awake and OnEnable may already be written inside addComponent, before logFrames is switched off.
// That does no harm, because the flag filters only the per-frame calls.
Recorder& quietRecorder(Node& n, Journal& j, const std::string& tag) {
    auto& r = n.addComponent<Recorder>(j, tag);
    r.logFrames = false;
    return r;
}

TEST(Lifecycle, AwakeAndOnEnableOnAddStartBeforeFirstUpdate) {
    Journal j; // outlives the engine, whose teardown still reports
    Engine e;
    Node& n = e.root().addChild("A");
    n.addComponent<Recorder>(j, "a");
    EXPECT_EQ(j, (Lines{"a:Awake", "a:OnEnable"}));
    // A step of 10 ms is below the 20 ms fixed tick, so no FixedUpdate appears in the journal.
    e.step(0.01);
    EXPECT_EQ(j, (Lines{"a:Awake", "a:OnEnable", "a:Start", "a:Update", "a:LateUpdate"}));
}

TEST(Lifecycle, NodeCreatedInactiveWaitsForActivation) {
    Journal j; // outlives the engine, whose teardown still reports
    Engine e;
    Node& n = e.root().addChild("A");
    n.setActive(false);
    n.addComponent<Recorder>(j, "a");
    // Frames pass while the node is off, and not even Awake is called; it comes with the first
    // activation.
    e.runFor(0.1);
    EXPECT_TRUE(j.empty());
    n.setActive(true);
    EXPECT_EQ(j, (Lines{"a:Awake", "a:OnEnable"}));
    e.step(0.005); // shorter than a fixed tick
    EXPECT_EQ(j, (Lines{"a:Awake", "a:OnEnable", "a:Start", "a:Update", "a:LateUpdate"}));
}

TEST(Lifecycle, AncestorActivationReachesEveryDescendant) {
    Journal j; // outlives the engine, whose teardown still reports
    Engine e;
    Node& top = e.root().addChild("Top");
    Node& mid = top.addChild("Mid");
    Node& leaf = mid.addChild("Leaf");
    quietRecorder(top, j, "top");
    quietRecorder(mid, j, "mid");
    quietRecorder(leaf, j, "leaf");
    // Drops the Awake and OnEnable lines from setup, so the checks below see only what each switch
    // causes.
    j.clear();

    top.setActive(false);
    EXPECT_EQ(j, (Lines{"top:OnDisable", "mid:OnDisable", "leaf:OnDisable"}));
    EXPECT_FALSE(leaf.activeInHierarchy());
    // The node's own flag is unaffected by its ancestors; only the combined state in
    // activeInHierarchy changes.
    EXPECT_TRUE(leaf.activeSelf());
    j.clear();

    // A child switched off while its parent is off stays silent when the parent returns.
    mid.setActive(false);
    EXPECT_TRUE(j.empty());
    top.setActive(true);
    // Leaf is silent as well, because mid above it is still off; both report once mid is switched
    // on.
    EXPECT_EQ(j, (Lines{"top:OnEnable"}));
    j.clear();
    mid.setActive(true);
    EXPECT_EQ(j, (Lines{"mid:OnEnable", "leaf:OnEnable"}));
}

TEST(Lifecycle, DisablingTheBehaviourAloneStopsUpdatesButNotAwake) {
    Journal j; // outlives the engine, whose teardown still reports
    Engine e;
    Node& n = e.root().addChild("A");
    auto& r = n.addComponent<Recorder>(j, "a");
    r.logFrames = false;
    r.setEnabled(false);
    // The behaviour was enabled when added, so Awake and OnEnable come first and switching it off
    // adds only OnDisable.
    EXPECT_EQ(j, (Lines{"a:Awake", "a:OnEnable", "a:OnDisable"}));
    r.logFrames = true;
    e.step(0.005);
    EXPECT_EQ(j.size(), 3u) << "no Start or Update while disabled";
    r.setEnabled(true);
    e.step(0.005);
    // Enabling again repeats OnEnable but not Awake, and the Start that was held back runs in the
    // next frame.
    EXPECT_EQ(j, (Lines{"a:Awake", "a:OnEnable", "a:OnDisable", "a:OnEnable", "a:Start", "a:Update",
                        "a:LateUpdate"}));
}

// A behaviour that hides its own node when shown, as conditional-hide components do.
class HideOnEnable : public Behaviour {
public:
    explicit HideOnEnable(Journal& j) : m_j(j) {}
    void OnEnable() override {
        m_j.push_back("hide:OnEnable");
        // Runs in the middle of the parent's activation. OnDisable follows at once, and the walk
        // must then notice that the node is off and go no further into it.
        node().setActive(false);
    }
    void OnDisable() override { m_j.push_back("hide:OnDisable"); }

private:
    Journal& m_j;
};

TEST(Lifecycle, HidingItselfFromOnEnableLeavesAConsistentTree) {
    Journal j; // outlives the engine, whose teardown still reports
    Engine e;
    Node& parent = e.root().addChild("P");
    // Switched off before anything is added, so the behaviours below get no call until the parent
    // is activated.
    parent.setActive(false);
    Node& self = parent.addChild("Self");
    self.addComponent<HideOnEnable>(j);
    quietRecorder(self, j, "sib");
    quietRecorder(self.addChild("Child"), j, "child");
    parent.setActive(true);
    // The later behaviour and the child are never told they were active.
    EXPECT_EQ(j, (Lines{"hide:OnEnable", "hide:OnDisable"}));
    EXPECT_FALSE(self.activeInHierarchy());
    EXPECT_FALSE(self.child("Child")->activeInHierarchy());
}

TEST(Lifecycle, DestroyIsDeferredToTheEndOfTheFrame) {
    Journal j; // outlives the engine, whose teardown still reports
    Engine e;
    Node& victim = e.root().addChild("Victim");
    quietRecorder(victim, j, "v");
    quietRecorder(victim.addChild("Kid"), j, "kid");
    // A handle can be tested after the node is gone, while the victim reference must not be used
    // once the frame has ended.
    auto handle = victim.handle();

    struct Killer : Behaviour {
        Node* target = nullptr;
        Journal* j = nullptr;
        void Update() override {
            target->destroy();
            // Still whole during the rest of this frame.
            j->push_back(target->child("Kid") ? "still-there" : "gone");
        }
    };
    auto& killer = e.root().addChild("Killer").addComponent<Killer>();
    killer.target = &victim;
    killer.j = &j;
    j.clear();
    e.step(0.01);
    // The child is still found right after destroy(). At the end of the frame the whole subtree is
    // disabled first and only then destroyed, parent before child in both passes.
    EXPECT_EQ(j, (Lines{"v:Start", "kid:Start", "still-there", "v:OnDisable", "kid:OnDisable",
                        "v:OnDestroy", "kid:OnDestroy"}));
    EXPECT_FALSE(handle);
    EXPECT_EQ(e.root().child("Victim"), nullptr);
}

TEST(Lifecycle, OnDestroyOnlyForBehavioursThatWereAwake) {
    Journal j; // outlives the engine, whose teardown still reports
    Engine e;
    Node& n = e.root().addChild("A");
    n.setActive(false);
    quietRecorder(n, j, "a");
    // The node was never active, so its behaviour had no Awake and must get no OnDestroy either.
    n.destroy();
    e.step(0.01);
    EXPECT_TRUE(j.empty());
}

TEST(Lifecycle, FixedUpdateRunsAtTheFixedRate) {
    Journal j; // outlives the engine, whose teardown still reports
    Engine e;
    auto& r = e.root().addChild("A").addComponent<Recorder>(j, "a");
    (void)r;
    // The first frame fits 2 ticks and leaves 10 ms over; the second has 60 ms to spend and fits
    // 3, which makes 5.
    e.runFor(0.1, 0.05); // two frames of 50 ms: 5 ticks of 20 ms
    const auto ticks = std::count(j.begin(), j.end(), "a:FixedUpdate");
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(e.fixedTickCount(), 5u);
    // Order inside the frame: Start, fixed ticks, Update, LateUpdate.
    EXPECT_EQ(j[2], "a:Start");
    // Indices 0 and 1 hold Awake and OnEnable. The first frame then shows Start, its two ticks and
    // Update.
    EXPECT_EQ(j[3], "a:FixedUpdate");
    EXPECT_EQ(j[4], "a:FixedUpdate");
    EXPECT_EQ(j[5], "a:Update");
}

TEST(Lifecycle, ExceptionInUpdateIsLoggedAndOthersStillRun) {
    log::setEcho(false);
    log::clearCaptured();
    struct Thrower : Behaviour {
        void Update() override { throw std::runtime_error("boom"); }
    };
    Journal j; // outlives the engine, whose teardown still reports
    Engine e;
    // Added before the good node, so the exception is thrown ahead of the update that must still
    // run.
    e.root().addChild("Bad").addComponent<Thrower>();
    e.root().addChild("Good").addComponent<Recorder>(j, "g");
    e.step(0.01);
    EXPECT_TRUE(log::contains("Update failed on Bad: boom"));
    EXPECT_NE(std::find(j.begin(), j.end(), "g:Update"), j.end());
}

TEST(Lifecycle, EngineTeardownDisablesAndDestroysEverything) {
    Journal j;
    {
        Engine e;
        quietRecorder(e.root().addChild("A"), j, "a");
        // Cleared while the engine is alive, so only the calls made by its destructor remain.
        j.clear();
    }
    EXPECT_EQ(j, (Lines{"a:OnDisable", "a:OnDestroy"}));
}

TEST(Tree, PathsFindSiblingOrderAndReparenting) {
    Engine e;
    Node& canvas = e.root().addChild("Canvas");
    Node& menu = canvas.addChild("Main Menu");
    Node& play = menu.addChild("Play");
    EXPECT_EQ(play.path(), "Canvas/Main Menu/Play");
    EXPECT_EQ(e.find("Canvas/Main Menu/Play"), &play);
    EXPECT_EQ(e.find("Canvas/Nope"), nullptr);
    EXPECT_EQ(canvas.find(""), &canvas);
    // "#N" picks a child by index, for names that hold a slash (grid cells).
    Node& cell = menu.addChild("CareauxHorLine/L1");
    // Play has index 0 and this cell index 1. Its name would be split at the slash if it were
    // written out in a path.
    EXPECT_EQ(e.find("Canvas/Main Menu/#1"), &cell);
    EXPECT_EQ(e.find("Canvas/#0/#0"), &play);
    EXPECT_EQ(e.find("Canvas/Main Menu/#2"), nullptr);
    EXPECT_EQ(e.find("Canvas/Main Menu/#x"), nullptr);
    // The number does not fit in 64 bits; the lookup must give null rather than wrap round to a
    // real index.
    EXPECT_EQ(e.find("Canvas/Main Menu/#99999999999999999999"), nullptr);

    Node& a = canvas.addChild("A");
    Node& b = canvas.addChild("B");
    // The children were Main Menu, A, B; moving B to the front shifts the other two back by one.
    b.setSiblingIndex(0);
    EXPECT_EQ(canvas.children()[0].get(), &b);
    EXPECT_EQ(canvas.children()[1].get(), &menu);
    EXPECT_EQ(canvas.children()[2].get(), &a);
    // An index past the end is clamped to the last place, which is 2 for three children.
    b.setSiblingIndex(99);
    EXPECT_EQ(b.siblingIndex(), 2u);

    log::setEcho(false);
    EXPECT_FALSE(canvas.setParent(play)) << "no move into its own subtree";
    EXPECT_TRUE(play.setParent(a));
    EXPECT_EQ(play.path(), "Canvas/A/Play");
    // Play is now under A and turns inactive with it, though its own flag stays on.
    a.setActive(false);
    EXPECT_FALSE(play.activeInHierarchy());
    EXPECT_TRUE(play.setParent(menu));
    EXPECT_TRUE(play.activeInHierarchy()) << "reparenting refreshes activation";
}

TEST(Tree, GroupAlphaMultipliesDown) {
    Engine e;
    Node& a = e.root().addChild("A");
    Node& b = a.addChild("B");
    a.setGroupAlpha(0.5f);
    b.setGroupAlpha(0.5f);
    // 0.5 of the parent times 0.5 of its own gives 0.25.
    EXPECT_FLOAT_EQ(b.effectiveAlpha(), 0.25f);
    // Values above 1 are clamped when set.
    b.setGroupAlpha(3.0f);
    EXPECT_FLOAT_EQ(b.groupAlpha(), 1.0f);
}

TEST(Threads, PostedFunctionsRunOnTheFrameThread) {
    Engine e;
    std::atomic<int> posted{0};
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            e.post([&posted] { ++posted; });
        }
    });
    // Joining first ensures that all 100 functions are queued before the step, so one frame must
    // run them all.
    worker.join();
    EXPECT_EQ(posted.load(), 0) << "nothing runs before a frame";
    e.step(0.01);
    EXPECT_EQ(posted.load(), 100);
}

} // namespace
} // namespace chabaka
