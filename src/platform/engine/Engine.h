// The engine core: scene tree, frame loop, clocks, scenes, input queue, timed
// calls, tasks and tweens. Headless and deterministic; the render module puts
// SDL2 under it.
//
// One frame, in order:
//   posted functions, input events, fixed ticks due (FixedUpdate, then tasks
//   waiting for a tick), Start of new behaviours, Update, due tasks and delayed
//   calls, tweens, LateUpdate, layout passes, draw, end-of-frame waits,
//   deferred destroys, then a requested scene load.
//
// Drawing: the presenter (and onDraw hooks) run in the draw step. The render
// module either walks the active tree itself with visitDrawOrder (it knows the
// widgets of the ui module) or calls drawTree, which hands each component's
// draw hook a DrawContext. Walks are safe against nodes added meanwhile;
// destroys wait for the end of the frame.
//
// Threads: everything runs on the thread that calls frame(), except post().
#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Clock.h"
#include "platform/engine/DrawContext.h"
#include "platform/engine/Input.h"
#include "platform/engine/Node.h"
#include "platform/engine/Task.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace chabaka {

class Tweens;

namespace detail {
struct DelayedCall {
    Behaviour* owner = nullptr;
    std::int64_t deadlineNs = 0;
    std::int64_t intervalNs = 0; // > 0: repeating
    std::uint64_t sequence = 0;
    std::function<void()> fn;
    bool cancelled = false;
};
struct RunningTask {
    Behaviour* owner = nullptr;
    Task task;
    bool stopped = false;
};
} // namespace detail

// Called in the draw step (the render module's window or offscreen target).
class Presenter {
public:
    virtual ~Presenter() = default;
    virtual void present(Engine& engine) = 0;
};

// Pointer presses go to the topmost active component that wants pointers and
// whose node contains the point; moves and the release follow the press.
// Text and keys go to the focused component while its node is active.
class DefaultInputRouter : public InputRouter {
public:
    void routePointer(Engine& engine, PointerEvent& event) override;
    void routeText(Engine& engine, std::string_view text) override;
    void routeKey(Engine& engine, const KeyEvent& event) override;

private:
    std::map<int, Handle<Component>> m_captured;
};

class Engine {
public:
    using SceneBuilder = std::function<void(Engine&, Node& root)>;
    using Hook = std::function<void(Engine&)>;
    using HookId = std::uint64_t;

    static constexpr double kDefaultFrameSeconds = 1.0 / 60.0;

    explicit Engine(std::unique_ptr<Clock> clock = std::make_unique<ManualClock>());
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The root covers the canvas: its local space is canvas space.
    Node& root() { return *m_root; }
    const Node& root() const { return *m_root; }
    Node* find(std::string_view path) const { return m_root->find(path); }
    Vec2 canvasSize() const { return m_canvasSize; }
    void setCanvasSize(Vec2 size);

    // ---- scenes
    void registerScene(std::string name, SceneBuilder builder);
    bool hasScene(const std::string& name) const { return m_scenes.count(name) != 0; }
    // Applied at the end of the current (or next) frame: non-persistent nodes
    // under the root are destroyed, then the builder runs. Unknown names are logged.
    void loadScene(std::string name);
    const std::string& currentScene() const { return m_currentScene; }
    // Applies deferred destroys and a requested scene load now (outside a frame only).
    void applyPending();

    // ---- frames
    // One frame of dt seconds (unscaled); game time advances by dt * timeScale.
    void frame(double dt);
    // Advances the clock by dt (manual clock), then runs one frame of dt.
    void step(double dt);
    // Steps frames of `frameSeconds` (the last one shorter) until `seconds` passed.
    void runFor(double seconds, double frameSeconds = kDefaultFrameSeconds);
    // One frame of whatever time the clock says passed (capped at maxDeltaTime).
    void tick();
    bool inFrame() const { return m_inFrame; }

    double time() const { return toSeconds(m_timeNs); }
    double realtime() const { return toSeconds(m_realtimeNs); }
    std::int64_t timeNanos() const { return m_timeNs; }
    std::int64_t realtimeNanos() const { return m_realtimeNs; }
    double deltaTime() const { return m_deltaTime; }
    double unscaledDeltaTime() const { return m_unscaledDeltaTime; }
    std::uint64_t frameCount() const { return m_frameCount; }
    std::uint64_t fixedTickCount() const { return m_fixedTicks; }
    double timeScale() const { return m_timeScale; }
    void setTimeScale(double scale);
    Clock& clock() { return *m_clock; }

    double fixedDeltaTime = 0.02;
    // tick() never runs a frame longer than this (after a stall or a breakpoint).
    double maxDeltaTime = 0.25;

    // ---- threads: the only engine call safe from other threads
    void post(std::function<void()> fn);

    // ---- input, delivered at the start of the next frame
    void pushPointer(PointerEvent event);
    void pushText(std::string text);
    void pushKey(KeyEvent event);
    // The application gained or lost the input focus: every running behaviour
    // hears it through OnApplicationFocus, in the input step of the next frame.
    void pushApplicationFocus(bool focused);
    bool applicationFocused() const { return m_applicationFocused; }
    void setInputRouter(std::unique_ptr<InputRouter> router);
    InputRouter& inputRouter() { return *m_router; }
    const std::vector<Touch>& touches() const { return m_touches; }
    const Touch* touch(int pointerId) const;
    void setFocus(Component* component);
    Component* focus() const { return m_focus.get(); }

    // ---- hooks
    HookId addLayoutPass(Hook pass);
    HookId onDraw(Hook hook);
    void removeHook(HookId id);
    void setPresenter(Presenter* presenter) { m_presenter = presenter; }
    // Calls draw/drawAfterChildren of every component of the active tree, in draw order.
    void drawTree(DrawContext& ctx);
    // Active nodes in draw order: parent before children, children in sibling order.
    // The visitor returns false to skip a node's subtree. The tree must not change meanwhile.
    static void visitDrawOrder(Node& start, const std::function<bool(Node&)>& visitor);
    // Topmost component wanting pointers under the point, or nullptr.
    Component* pointerTargetAt(Vec2 canvasPoint);

    // ---- quit
    void quit() { m_quit = true; }
    bool quitRequested() const { return m_quit; }

    Tweens& tweens() { return *m_tweens; }

private:
    friend class Node;
    friend class Behaviour;
    friend void detail::beginWait(Task::promise_type&, TaskWait, double);

    struct Input {
        enum class Kind { Pointer, Text, Key, Focus } kind;
        PointerEvent pointer;
        std::string text;
        KeyEvent key;
        bool focused = true;
    };
    void dispatchFocus(bool focused);

    // Runs one life-cycle callback; an exception is logged with the node's path, never spread.
    template <typename Fn> void guard(Behaviour& b, const char* what, Fn&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            reportFailure(b, what, e.what());
        } catch (...) {
            reportFailure(b, what, "unknown exception");
        }
    }
    void reportFailure(Behaviour& b, const char* what, const char* why);
    void registerBehaviour(Behaviour& b);
    void unregisterBehaviour(Behaviour& b);
    void behaviourActivated(Behaviour& b);
    void behaviourDeactivated(Behaviour& b);
    void queueDestroy(Node& node);
    void stopTasksOf(Behaviour& b);
    void cancelCallsOf(Behaviour& b);
    CallHandle addCall(Behaviour& owner, double delay, double interval, std::function<void()> fn);
    TaskHandle addTask(Behaviour& owner, Task task);

    void runPosted();
    void dispatchInput();
    void runFixedTicks();
    void runStarts();
    void runUpdates();
    void runDueTasksAndCalls();
    void runLateUpdates();
    void runHooks(std::vector<std::pair<HookId, Hook>>& hooks);
    void runEndOfFrame();
    void applyDestroys();
    void applySceneLoad();
    void compactBehaviours();
    void reapTasks();
    // Resumes the innermost awaited task when its wait is over in this phase
    // (NextFrame stands for the frame's task phase).
    void resumeIfDue(detail::RunningTask& rt, WaitKind phase);
    bool isDue(const TaskWait& wait, WaitKind phase) const;
    void finishIfDone(detail::RunningTask& rt);
    void callDestroyHooks(Node& node);
    static void collect(Node& top, std::vector<Node*>& out);
    void updateTouches(const PointerEvent& event);

    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<Node> m_root;
    std::unique_ptr<Tweens> m_tweens;
    std::unique_ptr<InputRouter> m_router;
    Presenter* m_presenter = nullptr;
    Vec2 m_canvasSize{1080, 1920};

    std::map<std::string, SceneBuilder> m_scenes;
    std::string m_currentScene;
    std::string m_pendingScene;
    bool m_sceneRequested = false;

    std::int64_t m_timeNs = 0;
    std::int64_t m_realtimeNs = 0;
    std::int64_t m_fixedTimeNs = 0;
    std::int64_t m_lastClockNs = 0;
    double m_deltaTime = 0;
    double m_unscaledDeltaTime = 0;
    double m_timeScale = 1;
    std::uint64_t m_frameCount = 0;
    std::uint64_t m_fixedTicks = 0;
    bool m_inFrame = false;
    bool m_quit = false;

    std::vector<Behaviour*> m_behaviours; // registration order; nullptr = removed
    bool m_behavioursDirty = false;
    int m_behaviourPasses = 0; // >0 while a pass walks m_behaviours

    std::vector<std::shared_ptr<detail::RunningTask>> m_tasks;
    std::vector<std::shared_ptr<detail::DelayedCall>> m_calls;
    std::uint64_t m_callSequence = 0;
    int m_resumeDepth = 0; // >0 while a task runs
    std::vector<Handle<Node>> m_destroyQueue;

    std::mutex m_postMutex;
    std::vector<std::function<void()>> m_posted;

    std::vector<Input> m_input;
    std::vector<Touch> m_touches;
    Handle<Component> m_focus;
    bool m_applicationFocused = true;

    std::vector<std::pair<HookId, Hook>> m_layoutPasses;
    std::vector<std::pair<HookId, Hook>> m_drawHooks;
    HookId m_nextHook = 1;
};

} // namespace chabaka
