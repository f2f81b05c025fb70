/*
 * Drives coroutine tasks and delayed calls by stepping an Engine by hand with chosen frame
 * lengths, so that each resume can be tied to an exact frame. A test adds a Host to a node, gives
 * it a Task through startTask or a callback through invoke, then steps the engine and checks what
 * was recorded. The node governs the lifetime of both: deactivating it stops its tasks and drops
 * its delayed calls, and activating it again brings nothing back. Task bodies report through
 * references or pointers to the test's own variables.
 */
#include "Recorder.h"

#include "platform/device/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace chabaka {
namespace {

using Lines = std::vector<std::string>;

// A behaviour whose tasks are written inline by each test.
struct Host : Behaviour {};

Task waitSeconds(double s, double* resumedAt, Engine& e) {
    co_await seconds(s);
    *resumedAt = e.time();
}

TEST(Tasks, SecondsResumeOnTheFirstFrameAtOrAfterTheDeadline) {
    // Frame lengths whose sums are inexact in binary; 8 s must still be reached at 8 s.
    for (double frame : {0.1, 1.0 / 60.0, 0.02, 0.3}) {
        Engine e;
        auto& host = e.root().addChild("H").addComponent<Host>();
        double resumedAt = -1;
        host.startTask(waitSeconds(8, &resumedAt, e));
        // The number of frames needed to reach 8 s: 80 at 0.1 and 27 at 0.3. Subtracting 1e-9
        // keeps a quotient that rounding pushed just above a whole number from being rounded up to
        // one frame too many.
        const auto frames = static_cast<int>(std::ceil(8.0 / frame - 1e-9));
        for (int i = 0; i < frames - 1; ++i) {
            e.step(frame);
        }
        // Still -1 after all frames but the last, so the task has not resumed early; the single
        // step below must then be the one that wakes it.
        EXPECT_EQ(resumedAt, -1) << "frame " << frame << ": not before 8 s, at " << e.time();
        e.step(frame);
        EXPECT_GE(resumedAt, 8.0 - 1e-9) << "frame " << frame;
        EXPECT_LT(resumedAt, 8.0 + frame) << "frame " << frame;
    }
}

TEST(Tasks, EachAwaitableResumesInItsPhase) {
    Lines j;
    Engine e;
    struct Probe : Behaviour {
        Lines* j = nullptr;
        void Update() override { j->push_back("Update"); }
        void LateUpdate() override { j->push_back("LateUpdate"); }
        void FixedUpdate() override { j->push_back("FixedUpdate"); }
    };
    auto& p = e.root().addChild("P").addComponent<Probe>();
    // The phase methods use this pointer unchecked, so it has to be set before the first step.
    p.j = &j;
    bool flag = false;
    // The lambda captures nothing and takes references as parameters. Parameters are kept in the
    // coroutine frame, while captures would stay in the closure object and be lost if that went
    // away before the task resumed.
    auto task = [](Lines& j, bool& flag) -> Task {
        j.push_back("started");
        co_await nextFrame();
        j.push_back("nextFrame");
        co_await endOfFrame();
        j.push_back("endOfFrame");
        co_await fixedTick();
        j.push_back("fixedTick");
        co_await until([&flag] { return flag; });
        j.push_back("until");
    };
    p.startTask(task(j, flag));
    EXPECT_EQ(j, (Lines{"started"})) << "runs at once to its first wait";
    e.step(0.01);
    // One frame serves two waits: nextFrame resumes after Update, and the endOfFrame wait begun
    // there still resumes in the same frame, after LateUpdate.
    EXPECT_EQ(j, (Lines{"started", "Update", "nextFrame", "LateUpdate", "endOfFrame"}));
    j.clear();
    e.step(0.01); // 20 ms: the first fixed tick
    EXPECT_EQ(j, (Lines{"FixedUpdate", "fixedTick", "Update", "LateUpdate"}));
    j.clear();
    // The flag is still false in this frame, so the condition fails and the task goes on waiting.
    e.step(0.01);
    flag = true;
    e.step(0.01);
    // With LateUpdate last and "until" somewhere in the list, the condition must have been met
    // before LateUpdate of the frame after the flag was set.
    EXPECT_EQ(j.back(), "LateUpdate");
    EXPECT_NE(std::find(j.begin(), j.end(), "until"), j.end());
}

// A wait on shared state holds its owner once: alive through the wait, one
// owner (the task's own) once it is over, gone when the task ends or is
// stopped. A closure that owns it, built inside the co_await, is released
// twice by GCC 12; `until` refuses one.
template <class P> constexpr bool untilTakes = requires(P p) {
    until(p);
};

Task waitOnShared(std::shared_ptr<std::atomic<bool>> flag, long* ownersAfter) {
    // The count is read after the wait is over, when whatever untilDone held must be released and
    // only the flag parameter in the coroutine frame is left.
    co_await untilDone(flag, [](const std::atomic<bool>& f) { return f.load(); });
    *ownersAfter = flag.use_count();
}

TEST(Tasks, AWaitOnSharedStateHoldsItsOwnerOnce) {
    // Runs the same wait twice, once ended by its condition and once by deactivating the node,
    // since the state has to be freed on both paths.
    for (const bool stopMidWait : {false, true}) {
        Engine e;
        Node& n = e.root().addChild("H");
        auto& host = n.addComponent<Host>();
        auto flag = std::make_shared<std::atomic<bool>>(false);
        // After the move below, the test has only this raw pointer and a weak_ptr, neither of
        // which keeps the flag alive. The raw pointer may be used only while the task is still
        // waiting.
        std::atomic<bool>* raw = flag.get();
        const std::weak_ptr<std::atomic<bool>> seen = flag;
        long ownersAfter = -1;
        host.startTask(waitOnShared(std::move(flag), &ownersAfter));
        e.step(0.02);
        e.step(0.02);
        EXPECT_FALSE(seen.expired()) << "the wait keeps what it watches";
        if (stopMidWait) {
            n.setActive(false);
            e.step(0.02);
        } else {
            raw->store(true);
            e.step(0.02);
            EXPECT_EQ(ownersAfter, 1) << "only the task's own copy after the wait";
        }
        EXPECT_TRUE(seen.expired()) << (stopMidWait ? "stopped" : "ended");
    }
    auto owner = std::make_shared<int>(0);
    // This closure owns a shared_ptr and must not be accepted by until, while the one below only
    // borrows by reference and must be. Both are checked at compile time.
    auto owning = [owner] { return *owner > 0; };
    int plain = 0;
    auto borrowing = [&plain] { return plain > 0; };
    static_assert(!untilTakes<decltype(owning)>);
    static_assert(untilTakes<decltype(borrowing)>);
}

TEST(Tasks, RealtimeIgnoresTheTimeScale) {
    Engine e;
    e.setTimeScale(0.5);
    auto& host = e.root().addChild("H").addComponent<Host>();
    bool game = false, real = false;
    auto wait = [](bool& done, bool realClock) -> Task {
        if (realClock) {
            co_await realtimeSeconds(1);
        } else {
            co_await seconds(1);
        }
        done = true;
    };
    host.startTask(wait(game, false));
    host.startTask(wait(real, true));
    // One real second at half speed is 0.5 s of game time, so only the realtime wait is over. The
    // second run brings game time to 1.0 and ends the other one.
    e.runFor(1.0, 0.1);
    EXPECT_TRUE(real);
    EXPECT_FALSE(game);
    EXPECT_NEAR(e.time(), 0.5, 1e-9);
    e.runFor(1.0, 0.1);
    EXPECT_TRUE(game);
}

Task innerTask(Lines& j) {
    j.push_back("inner start");
    co_await nextFrame();
    j.push_back("inner end");
}

Task outerTask(Lines& j) {
    j.push_back("outer start");
    // Awaiting a task starts it at once, without a frame in between: "inner start" follows
    // directly on "outer start", and the outer task goes on only after the inner one has returned.
    co_await innerTask(j);
    j.push_back("outer after inner");
    co_await innerTask(j);
    j.push_back("outer end");
}

TEST(Tasks, SubTasksRunToTheirEndFirst) {
    Engine e;
    auto& host = e.root().addChild("H").addComponent<Host>();
    Lines j;
    host.startTask(outerTask(j));
    e.runFor(0.05, 0.01);
    EXPECT_EQ(j, (Lines{"outer start", "inner start", "inner end", "outer after inner",
                        "inner start", "inner end", "outer end"}));
}

TEST(Tasks, StoppingDuringASubTaskEndsBoth) {
    Engine e;
    Node& n = e.root().addChild("H");
    auto& host = n.addComponent<Host>();
    Lines j;
    // By the time startTask returns, the outer task has already run into the inner one and stopped
    // at its nextFrame.
    auto handle = host.startTask(outerTask(j));
    n.setActive(false); // while the first inner task waits
    e.runFor(0.05, 0.01);
    EXPECT_FALSE(handle.running());
    EXPECT_EQ(j, (Lines{"outer start", "inner start"}));
}

TEST(Tasks, DeactivationStopsTasksAndDelayedCalls) {
    Engine e;
    Node& n = e.root().addChild("H");
    auto& host = n.addComponent<Host>();
    int ticks = 0, calls = 0;
    auto counter = [](int& ticks) -> Task {
        for (;;) {
            co_await nextFrame();
            ++ticks;
        }
    };
    auto task = host.startTask(counter(ticks));
    auto call = host.invoke(0.5, [&] { ++calls; });
    e.runFor(0.1, 0.01);
    EXPECT_EQ(ticks, 10);
    EXPECT_TRUE(task.running());
    n.setActive(false);
    // Both handles report the stop straight away, before another step is taken.
    EXPECT_FALSE(task.running());
    EXPECT_FALSE(call.pending());
    n.setActive(true);
    // Runs well past the 0.5 s deadline with the node active again, so a call that had merely been
    // paused would fire here.
    e.runFor(1.0, 0.01);
    EXPECT_EQ(ticks, 10) << "a stopped task never resumes";
    EXPECT_EQ(calls, 0);
}

TEST(Tasks, TaskThatDeactivatesItsOwnNodeStopsSafely) {
    Engine e;
    Node& n = e.root().addChild("H");
    auto& host = n.addComponent<Host>();
    int after = 0;
    auto selfStop = [](Node& n, int& after) -> Task {
        co_await nextFrame();
        // Stopping does not cut the running body short: it continues to its next co_await and is
        // not resumed from there. That makes after equal to 1, where 2 would mean the task had
        // survived.
        n.setActive(false); // stops this very task while it runs
        ++after;
        co_await nextFrame();
        ++after;
    };
    host.startTask(selfStop(n, after));
    e.runFor(0.1, 0.01);
    EXPECT_EQ(after, 1);
}

TEST(Tasks, StartOnInactiveNodeIsRefused) {
    log::setEcho(false);
    log::clearCaptured();
    Engine e;
    Node& n = e.root().addChild("Off");
    auto& host = n.addComponent<Host>();
    n.setActive(false);
    bool ran = false;
    auto t = [](bool& ran) -> Task {
        ran = true;
        co_return;
    };
    // Calling t(ran) only creates the task. Its body starts inside startTask, so a refused start
    // leaves ran false.
    EXPECT_FALSE(host.startTask(t(ran)).running());
    EXPECT_FALSE(ran);
    EXPECT_FALSE(host.invoke(1, [] {}).pending());
    EXPECT_TRUE(log::contains("startTask: Off is not active"));
}

TEST(Tasks, ExceptionInATaskIsLogged) {
    log::setEcho(false);
    log::clearCaptured();
    Engine e;
    auto& host = e.root().addChild("T").addComponent<Host>();
    auto t = []() -> Task {
        co_await nextFrame();
        throw std::runtime_error("bad record");
    };
    auto handle = host.startTask(t());
    // The exception is thrown during this step but must not escape from it; it ends the task and
    // reaches the log with the node's name.
    e.step(0.01);
    EXPECT_FALSE(handle.running());
    EXPECT_TRUE(log::contains("task failed on T: bad record"));
}

TEST(DelayedCalls, FireOnceAtTheDeadlineInOrder) {
    Engine e;
    auto& host = e.root().addChild("H").addComponent<Host>();
    Lines j;
    host.invoke(0.3, [&] { j.push_back("b@" + std::to_string(e.frameCount())); });
    // Registered second but due first, so calls have to be ordered by deadline and not by when
    // they were added.
    host.invoke(0.2, [&] { j.push_back("a@" + std::to_string(e.frameCount())); });
    host.invoke(0.3, [&] { j.push_back("c@" + std::to_string(e.frameCount())); });
    e.runFor(1.0, 0.1);
    // 0.2 s is reached in frame 2, 0.3 s in frame 3; equal deadlines keep their order.
    EXPECT_EQ(j, (Lines{"a@2", "b@3", "c@3"}));
}

TEST(DelayedCalls, CancelledByHandleByDestroyAndRepeatingWithoutDrift) {
    Engine e;
    Node& n = e.root().addChild("H");
    auto& host = n.addComponent<Host>();
    int cancelled = 0, destroyed = 0, repeats = 0;
    host.invoke(0.5, [&] { ++cancelled; }).cancel();
    auto& other = e.root().addChild("O").addComponent<Host>();
    auto pending = other.invoke(0.5, [&] { ++destroyed; });
    // Destroying the node drops the call still waiting on it, so its callback must not run when
    // 0.5 s is reached.
    other.node().destroy();
    // The first argument is the delay before the first call and the second the interval after it.
    // A fifth call would be due at 1.1 s, after the run has ended.
    host.invokeRepeating(0.1, 0.25, [&] { ++repeats; });
    e.runFor(1.0, 0.05);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(destroyed, 0);
    EXPECT_FALSE(pending.pending());
    EXPECT_EQ(repeats, 4); // 0.1, 0.35, 0.6, 0.85
}

} // namespace
} // namespace chabaka
