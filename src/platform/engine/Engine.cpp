/*
 * Runs a tree of nodes and their behaviours frame by frame, with game time, real time and fixed
 * ticks counted in whole nanoseconds. frame() fixes the order: posted functions and input first,
 * then starts, fixed ticks, updates, tasks and calls, late updates, layout and drawing, and last
 * the queued destroys and scene load. Callbacks may change the lists being walked, so the loops go
 * by index, an unregistered behaviour leaves a null slot and a stopped task is only flagged.
 * compactBehaviours and reapTasks tidy up once nothing is using those entries.
 */
#include "platform/engine/Engine.h"

#include "platform/device/Log.h"
#include "platform/engine/Tween.h"
#include "platform/engine/Wiring.h"

#include <algorithm>

namespace chabaka {

namespace {
enum class Phase { Frame, Fixed, EndOfFrame };
} // namespace

// ---------------------------------------------------------------- tasks

void detail::beginWait(Task::promise_type& promise, TaskWait wait, double seconds) {
    Engine* e = promise.engine;
    // With no engine there is no clock to set a deadline by, so the wait turns into a plain wait
    // for the next frame.
    if (!e) {
        promise.wait = TaskWait{WaitKind::NextFrame, 0, 0, {}};
        return;
    }
    // Remembers the tick or frame in which the wait began. isDue asks for a later one, so a task
    // that waits 0 seconds in frame 10 resumes in frame 11 and not again in frame 10.
    wait.since = wait.kind == WaitKind::FixedTick ? e->m_fixedTicks : e->m_frameCount;
    if (wait.kind == WaitKind::GameTime) {
        wait.deadlineNs = e->m_timeNs + toNanos(seconds);
    } else if (wait.kind == WaitKind::RealTime) {
        wait.deadlineNs = e->m_realtimeNs + toNanos(seconds);
    }
    promise.wait = std::move(wait);
}

// ---------------------------------------------------------------- input router

void DefaultInputRouter::routePointer(Engine& engine, PointerEvent& event) {
    switch (event.phase) {
    case PointerPhase::Down:
        if (Component* target = engine.pointerTargetAt(event.position)) {
            // Captured as a handle, because the component may be destroyed while the pointer is
            // still down; later moves then find null and are dropped.
            m_captured[event.pointerId] = target->handleAs<Component>();
            target->onPointerDown(event);
        }
        break;
    case PointerPhase::Move:
        if (auto it = m_captured.find(event.pointerId); it != m_captured.end()) {
            if (Component* target = it->second.get()) {
                target->onPointerMove(event);
            }
        }
        break;
    case PointerPhase::Up:
    case PointerPhase::Cancel:
        if (auto it = m_captured.find(event.pointerId); it != m_captured.end()) {
            // The capture is copied and erased before the callback, so no iterator into the map is
            // used after outside code has run. A cancel also arrives as onPointerUp; event.phase
            // tells the two apart.
            Handle<Component> target = it->second;
            m_captured.erase(it);
            if (Component* c = target.get()) {
                c->onPointerUp(event);
            }
        }
        break;
    case PointerPhase::Scroll: {
        // From the topmost receiver down, until one uses it (a scroll view under buttons).
        std::vector<Handle<Component>> under;
        // The visitor returns true even for a node that misses the point, since its children may
        // reach outside it.
        Engine::visitDrawOrder(engine.root(), [&](Node& n) {
            if (!n.containsCanvasPoint(event.position)) {
                return true;
            }
            for (const auto& c : n.components()) {
                if (c->wantsPointer()) {
                    under.push_back(c->handleAs<Component>());
                }
            }
            return true;
        });
        // Draw order lists the bottom node first, so the walk goes backwards to offer the scroll
        // to the topmost one first.
        for (auto it = under.rbegin(); it != under.rend() && !event.used; ++it) {
            if (Component* c = it->get()) {
                c->onScroll(event);
            }
        }
        break;
    }
    }
}

void DefaultInputRouter::routeText(Engine& engine, std::string_view text) {
    if (Component* c = engine.focus(); c && c->node().activeInHierarchy()) {
        c->onTextInput(text);
    }
}

void DefaultInputRouter::routeKey(Engine& engine, const KeyEvent& event) {
    if (Component* c = engine.focus(); c && c->node().activeInHierarchy()) {
        c->onKey(event);
    }
}

// ---------------------------------------------------------------- engine

Engine::Engine(std::unique_ptr<Clock> clock)
    : m_clock(clock ? std::move(clock) : std::make_unique<ManualClock>()),
      m_root(new Node(*this, nullptr, "")), m_tweens(std::make_unique<Tweens>(*this)),
      m_router(std::make_unique<DefaultInputRouter>()) {
    // The root is the canvas itself: its local space is canvas space.
    RectTransform& r = m_root->rect();
    r.stretch();
    r.pivot = {0, 0};
    r.anchoredPosition = {0, 0};
    // The first tick measures from here rather than from the clock's own zero.
    m_lastClockNs = m_clock->nowNanos();
}

Engine::~Engine() {
    m_inFrame = true; // no scene load or frame from a teardown callback
    // Hooks run while the whole tree still stands, so OnDisable and OnDestroy can reach other
    // nodes.
    callDestroyHooks(*m_root);
    m_tasks.clear(); // task frames go while the behaviours they belong to still exist
    m_calls.clear();
    m_root.reset();
}

void Engine::setCanvasSize(Vec2 size) {
    // A size with a zero or negative side, such as 0 by 600, is ignored and the last usable one
    // stays.
    if (size.x > 0 && size.y > 0) {
        m_canvasSize = size;
    }
}

void Engine::setTimeScale(double scale) {
    // Scale 0 pauses game time while real time goes on; a negative scale would run game time
    // backwards, so it counts as 0.
    m_timeScale = scale < 0 ? 0 : scale;
}

void Engine::reportFailure(Behaviour& b, const char* what, const char* why) {
    log::error(std::string(what) + " failed on " + b.node().path() + ": " + why);
}

// ---- scenes

void Engine::registerScene(std::string name, SceneBuilder builder) {
    m_scenes[std::move(name)] = std::move(builder);
}

void Engine::loadScene(std::string name) {
    // Only notes the request; the load happens at the end of a frame or in applyPending. A second
    // request before then replaces the first.
    m_pendingScene = std::move(name);
    m_sceneRequested = true;
}

void Engine::applyPending() {
    // Inside a frame this would delete nodes that callers further up the stack are still using.
    if (m_inFrame) {
        log::error("applyPending: not inside a frame");
        return;
    }
    applyDestroys();
    applySceneLoad();
    compactBehaviours();
    reapTasks();
}

void Engine::applySceneLoad() {
    if (!m_sceneRequested) {
        return;
    }
    // Cleared before the builder runs, so a builder that calls loadScene makes a new request
    // instead of losing it.
    m_sceneRequested = false;
    const std::string name = std::move(m_pendingScene);
    const auto it = m_scenes.find(name);
    // The name is looked up before anything is torn down, so an unknown name leaves the current
    // scene as it was.
    if (it == m_scenes.end()) {
        log::error("loadScene: no scene named \"" + name + "\"");
        return;
    }
    // Persistent nodes deep inside the old scene move up to the root first.
    std::vector<Node*> lifted;
    // The walk stops at each persistent node, so its subtree moves as one piece. Nodes are
    // collected first and moved afterwards, because setParent changes the child lists being read
    // here.
    std::vector<Node*> stack;
    for (const auto& c : m_root->children()) {
        if (!c->persistent()) {
            stack.push_back(c.get());
        }
    }
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        for (const auto& c : n->children()) {
            if (c->persistent()) {
                lifted.push_back(c.get());
            } else {
                stack.push_back(c.get());
            }
        }
    }
    for (Node* n : lifted) {
        n->setParent(*m_root);
    }
    for (std::size_t i = 0; i < m_root->children().size(); ++i) {
        Node& c = *m_root->children()[i];
        if (!c.persistent()) {
            c.destroy();
        }
    }
    // Carried out now rather than at the end of the next frame, so the old nodes' OnDestroy hooks
    // come before the builder.
    applyDestroys();
    m_currentScene = name;
    log::debug("Scene loaded: " + name);
    // A builder that throws leaves the nodes it had already made under the root, with the scene
    // name already changed.
    try {
        it->second(*this, *m_root);
        checkWiring(*m_root);
    } catch (const std::exception& e) {
        log::error("scene \"" + name + "\" failed to build: " + e.what());
    }
}

// ---- frames

void Engine::step(double dt) {
    m_clock->advance(dt);
    // Read again so that a later tick does not count this step's time a second time.
    m_lastClockNs = m_clock->nowNanos();
    frame(dt);
}

void Engine::runFor(double seconds, double frameSeconds) {
    std::int64_t left = toNanos(seconds);
    std::int64_t stepNs = toNanos(frameSeconds);
    // A step of zero would never use up the time left, so the default frame length takes its
    // place.
    if (stepNs <= 0) {
        stepNs = toNanos(kDefaultFrameSeconds);
    }
    while (left > 0) {
        // The last frame takes the remainder: 0.05 s in frames of 0.02 s gives steps of 20, 20 and
        // 10 ms.
        const std::int64_t ns = std::min(stepNs, left);
        step(toSeconds(ns));
        left -= ns;
    }
}

void Engine::tick() {
    const std::int64_t now = m_clock->nowNanos();
    double dt = toSeconds(now - m_lastClockNs);
    m_lastClockNs = now;
    // A clock that went back counts as 0, and after a long pause the time beyond maxDeltaTime is
    // dropped, not caught up later, because m_lastClockNs has already moved on.
    frame(std::clamp(dt, 0.0, maxDeltaTime));
}

void Engine::frame(double dt) {
    if (m_inFrame) {
        log::error("frame: already inside a frame");
        return;
    }
    m_inFrame = true;
    const std::int64_t dtNs = dt > 0 ? toNanos(dt) : 0;
    // Scale 1 skips floating point and stays exact. Otherwise the product is rounded to whole
    // nanoseconds: 16666667 at scale 0.5 gives 8333334.
    const std::int64_t gameNs =
        m_timeScale == 1 ? dtNs : static_cast<std::int64_t>(std::llround(dtNs * m_timeScale));
    ++m_frameCount;
    m_realtimeNs += dtNs;
    m_timeNs += gameNs;
    m_unscaledDeltaTime = toSeconds(dtNs);
    m_deltaTime = toSeconds(gameNs);

    runPosted();
    dispatchInput();
    runStarts();
    runFixedTicks();
    // A second pass, so behaviours that appeared during the first one or in a fixed tick have
    // their Start before this frame's Update.
    runStarts();
    runUpdates();
    runDueTasksAndCalls();
    // Placed before late updates and layout, which therefore work with this frame's tween results.
    m_tweens->update();
    runLateUpdates();
    runHooks(m_layoutPasses);
    if (m_presenter) {
        m_presenter->present(*this);
    }
    runHooks(m_drawHooks);
    runEndOfFrame();
    // Destroys wait until here so that nodes stay valid for the rest of the frame in which they
    // were queued.
    applyDestroys();
    applySceneLoad();
    compactBehaviours();
    reapTasks();
    m_inFrame = false;
}

void Engine::runHooks(std::vector<std::pair<HookId, Hook>>& hooks) {
    // A copy: hooks may add or remove hooks.
    const auto snapshot = hooks;
    // A hook removed by an earlier one still runs this time, because the copy holds it.
    for (const auto& [id, hook] : snapshot) {
        try {
            hook(*this);
        } catch (const std::exception& e) {
            log::error(std::string("frame hook failed: ") + e.what());
        }
    }
}

Engine::HookId Engine::addLayoutPass(Hook pass) {
    m_layoutPasses.emplace_back(m_nextHook, std::move(pass));
    return m_nextHook++;
}

Engine::HookId Engine::onDraw(Hook hook) {
    m_drawHooks.emplace_back(m_nextHook, std::move(hook));
    return m_nextHook++;
}

void Engine::removeHook(HookId id) {
    // Both lists draw their ids from one counter, so an id matches in one list at most.
    for (auto* list : {&m_layoutPasses, &m_drawHooks}) {
        std::erase_if(*list, [id](const auto& h) { return h.first == id; });
    }
}

// ---- behaviours

void Engine::registerBehaviour(Behaviour& b) {
    b.m_slot = m_behaviours.size();
    b.m_registered = true;
    m_behaviours.push_back(&b);
}

void Engine::unregisterBehaviour(Behaviour& b) {
    if (b.m_slot < m_behaviours.size() && m_behaviours[b.m_slot] == &b) {
        // Nulled rather than erased: erasing would shift the entries after it, and both a running
        // pass and the stored m_slot values rely on their positions.
        m_behaviours[b.m_slot] = nullptr;
        m_behavioursDirty = true;
    }
    b.m_registered = false;
    stopTasksOf(b);
    cancelCallsOf(b);
    if (m_focus.address() == &b) {
        m_focus.reset();
    }
}

void Engine::compactBehaviours() {
    // m_behaviourPasses is above zero while a loop walks the list, and closing gaps then would
    // make it skip entries. The dirty flag stays set, so a later call does the work.
    if (!m_behavioursDirty || m_behaviourPasses > 0) {
        return;
    }
    std::erase(m_behaviours, nullptr);
    for (std::size_t i = 0; i < m_behaviours.size(); ++i) {
        m_behaviours[i]->m_slot = i;
    }
    m_behavioursDirty = false;
}

void Engine::behaviourActivated(Behaviour& b) {
    if (!b.m_awake) {
        // Set before the hook runs, so an Awake that causes another activation does not run twice.
        // Awake does not depend on the enabled flag; OnEnable does.
        b.m_awake = true;
        guard(b, "Awake", [&] { b.Awake(); });
    }
    // Tested after Awake, which may have disabled the behaviour or deactivated its node.
    if (b.m_enabled && !b.m_onEnableCalled && b.node().activeInHierarchy()) {
        b.m_onEnableCalled = true;
        guard(b, "OnEnable", [&] { b.OnEnable(); });
    }
}

void Engine::behaviourDeactivated(Behaviour& b) {
    if (b.m_onEnableCalled) {
        b.m_onEnableCalled = false;
        guard(b, "OnDisable", [&] { b.OnDisable(); });
    }
    // Done even when OnDisable was not due, since a disabled behaviour can still have tasks and
    // calls.
    stopTasksOf(b);
    cancelCallsOf(b);
}

void Engine::runStarts() {
    ++m_behaviourPasses;
    // The count is fixed before the loop, so behaviours registered by a Start wait for the next
    // pass. Indexing also survives the vector growing, which iterators would not.
    const std::size_t n = m_behaviours.size();
    for (std::size_t i = 0; i < n; ++i) {
        Behaviour* b = m_behaviours[i];
        if (b && !b->m_started && b->m_enabled && b->node().activeInHierarchy()) {
            b->m_started = true;
            guard(*b, "Start", [b] { b->Start(); });
        }
    }
    --m_behaviourPasses;
}

void Engine::runUpdates() {
    ++m_behaviourPasses;
    const std::size_t n = m_behaviours.size();
    for (std::size_t i = 0; i < n; ++i) {
        Behaviour* b = m_behaviours[i];
        // Requires Start to have run, so a behaviour first activated during this pass has its
        // first Update and LateUpdate in the next frame.
        if (b && b->m_started && b->m_enabled && b->node().activeInHierarchy()) {
            guard(*b, "Update", [b] { b->Update(); });
        }
    }
    --m_behaviourPasses;
}

void Engine::runLateUpdates() {
    ++m_behaviourPasses;
    const std::size_t n = m_behaviours.size();
    for (std::size_t i = 0; i < n; ++i) {
        Behaviour* b = m_behaviours[i];
        if (b && b->m_started && b->m_enabled && b->node().activeInHierarchy()) {
            guard(*b, "LateUpdate", [b] { b->LateUpdate(); });
        }
    }
    --m_behaviourPasses;
}

void Engine::runFixedTicks() {
    const std::int64_t stepNs = toNanos(fixedDeltaTime);
    if (stepNs <= 0) {
        return;
    }
    const double frameDelta = m_deltaTime;
    // Time left over carries into later frames. With a step of 0.02 s, fixed time 0.10 and game
    // time 0.15, ticks run at 0.12 and 0.14, and 0.01 s stays for the next frame.
    while (m_fixedTimeNs + stepNs <= m_timeNs) {
        m_fixedTimeNs += stepNs;
        ++m_fixedTicks;
        m_deltaTime = toSeconds(stepNs); // as the frame time inside FixedUpdate
        ++m_behaviourPasses;
        const std::size_t n = m_behaviours.size();
        for (std::size_t i = 0; i < n; ++i) {
            Behaviour* b = m_behaviours[i];
            if (b && b->m_started && b->m_enabled && b->node().activeInHierarchy()) {
                guard(*b, "FixedUpdate", [b] { b->FixedUpdate(); });
            }
        }
        --m_behaviourPasses;
        // Tasks waiting for a tick resume after that tick's FixedUpdate calls. The shared pointer
        // copied in the loop stays good if a resumed task adds another and the vector moves.
        const std::size_t tasks = m_tasks.size();
        for (std::size_t i = 0; i < tasks; ++i) {
            auto rt = m_tasks[i];
            if (!rt->stopped) {
                resumeIfDue(*rt, WaitKind::FixedTick);
            }
        }
        reapTasks();
    }
    m_deltaTime = frameDelta;
}

// ---- tasks and delayed calls

TaskHandle Engine::addTask(Behaviour& owner, Task task) {
    if (!task.valid()) {
        return {};
    }
    if (!owner.node().activeInHierarchy()) {
        log::error("startTask: " + owner.node().path() + " is not active");
        return {};
    }
    auto rt = std::make_shared<detail::RunningTask>();
    rt->owner = &owner;
    rt->task = std::move(task);
    // Must be set before the first resume, because beginWait reads the engine from the promise to
    // work out the deadline.
    rt->task.handle().promise().engine = this;
    // Listed before it runs, so a task that deactivates its own node during this first stretch is
    // found by stopTasksOf.
    m_tasks.push_back(rt);
    // While the depth is above zero reapTasks does nothing, since destroying a coroutine that is
    // still executing is undefined behaviour.
    ++m_resumeDepth;
    rt->task.handle().resume();
    --m_resumeDepth;
    finishIfDone(*rt);
    return TaskHandle(rt);
}

void Engine::stopTasksOf(Behaviour& b) {
    for (auto& rt : m_tasks) {
        if (rt->owner == &b) {
            rt->stopped = true;
        }
    }
}

void Engine::finishIfDone(detail::RunningTask& rt) {
    if (!rt.task.done()) {
        return;
    }
    rt.stopped = true;
    // The stored exception is rethrown only to get its text for the log. A failing task ends by
    // itself and the frame goes on.
    if (auto error = rt.task.handle().promise().error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            log::error("task failed on " + rt.owner->node().path() + ": " + e.what());
        } catch (...) {
            log::error("task failed on " + rt.owner->node().path());
        }
        rt.task.handle().promise().error = nullptr;
    }
}

bool Engine::isDue(const TaskWait& w, WaitKind phase) const {
    // These kinds have a phase of their own or, for Child, are never resumed directly. The kinds
    // below share the NextFrame phase.
    switch (w.kind) {
    case WaitKind::FixedTick:
        return phase == WaitKind::FixedTick && w.since < m_fixedTicks;
    case WaitKind::EndOfFrame:
        return phase == WaitKind::EndOfFrame;
    case WaitKind::Child:
        return false;
    default:
        break;
    }
    if (phase != WaitKind::NextFrame || w.since >= m_frameCount) {
        return false;
    }
    switch (w.kind) {
    case WaitKind::GameTime:
        return m_timeNs >= w.deadlineNs;
    case WaitKind::RealTime:
        return m_realtimeNs >= w.deadlineNs;
    case WaitKind::Until:
        // A wait with no predicate counts as met. A predicate that throws is caught in
        // resumeIfDue, which stops the task.
        return !w.predicate || w.predicate();
    default: // NextFrame, or a wait the engine does not know: next frame
        return true;
    }
}

void Engine::resumeIfDue(detail::RunningTask& rt, WaitKind phase) {
    Task::Handle leaf = rt.task.handle();
    // Follows nested tasks down to the innermost one, which holds the wait the engine can judge;
    // those above it are waiting for their child.
    while (leaf.promise().child) {
        leaf = leaf.promise().child;
    }
    bool due = false;
    try {
        due = isDue(leaf.promise().wait, phase);
    } catch (const std::exception& e) {
        log::error("task wait failed on " + rt.owner->node().path() + ": " + e.what());
        rt.stopped = true;
        return;
    }
    if (!due) {
        return;
    }
    // Cleared before resuming, because the task sets its next wait while it runs and clearing
    // afterwards would wipe that.
    leaf.promise().wait = {};
    ++m_resumeDepth;
    leaf.resume();
    --m_resumeDepth;
    finishIfDone(rt);
}

void Engine::reapTasks() {
    if (m_resumeDepth > 0) {
        return;
    }
    // Moved out first: destroying a frame may run code that touches m_tasks.
    std::vector<std::shared_ptr<detail::RunningTask>> dead;
    std::erase_if(m_tasks, [&](const auto& rt) {
        if (rt->stopped || rt->task.done()) {
            dead.push_back(rt);
            return true;
        }
        return false;
    });
    for (auto& rt : dead) {
        // Frees the coroutine frame now, even if a loop further up still holds a shared pointer to
        // the record.
        rt->task = Task();
    }
}

CallHandle Engine::addCall(Behaviour& owner, double delay, double interval,
                           std::function<void()> fn) {
    if (!owner.node().activeInHierarchy()) {
        log::error("invoke: " + owner.node().path() + " is not active");
        return {};
    }
    auto call = std::make_shared<detail::DelayedCall>();
    call->owner = &owner;
    // A negative delay counts as 0. A call with delay 0 made from Update runs in the same frame,
    // while one made from another delayed call waits for the next frame.
    call->deadlineNs = m_timeNs + toNanos(delay > 0 ? delay : 0);
    call->intervalNs = toNanos(interval);
    call->sequence = m_callSequence++;
    call->fn = std::move(fn);
    m_calls.push_back(call);
    return CallHandle(call);
}

void Engine::cancelCallsOf(Behaviour& b) {
    for (auto& c : m_calls) {
        if (c->owner == &b) {
            c->cancelled = true;
        }
    }
}

void Engine::runDueTasksAndCalls() {
    const std::size_t tasks = m_tasks.size();
    for (std::size_t i = 0; i < tasks; ++i) {
        auto rt = m_tasks[i];
        if (!rt->stopped) {
            resumeIfDue(*rt, WaitKind::NextFrame);
        }
    }
    reapTasks();

    // Collected before any of them runs, so the functions can add calls to m_calls without
    // disturbing this loop.
    std::vector<std::shared_ptr<detail::DelayedCall>> due;
    for (const auto& c : m_calls) {
        if (!c->cancelled && c->deadlineNs <= m_timeNs) {
            due.push_back(c);
        }
    }
    // Runs by deadline, then in order of creation, so calls that fall due together in one long
    // frame keep their intended order.
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
        return a->deadlineNs != b->deadlineNs ? a->deadlineNs < b->deadlineNs
                                              : a->sequence < b->sequence;
    });
    for (auto& c : due) {
        if (c->cancelled) {
            continue; // an earlier call cancelled it
        }
        if (c->intervalNs > 0) {
            // Counted from the old deadline, not from now, so the rate does not drift. It runs
            // once a frame at most: with interval 0.1, deadline 1.0 and time 1.25, it runs now and
            // the new deadline 1.1 is due again next frame.
            c->deadlineNs += c->intervalNs;
        } else {
            // Marked before it runs, so pending() is already false inside the function and the
            // erase below removes the call.
            c->cancelled = true;
        }
        // The pointer is still good because unregisterBehaviour cancels a behaviour's calls when
        // it goes, and cancelled calls were skipped above.
        Behaviour& owner = *c->owner;
        auto fn = c->fn; // the call may cancel itself (and drop its function) while running
        guard(owner, "invoke", fn);
    }
    std::erase_if(m_calls, [](const auto& c) { return c->cancelled; });
}

void Engine::runEndOfFrame() {
    const std::size_t tasks = m_tasks.size();
    // Each task is visited once, so one that waits for the end of the frame again resumes in the
    // next frame.
    for (std::size_t i = 0; i < tasks; ++i) {
        auto rt = m_tasks[i];
        if (!rt->stopped) {
            resumeIfDue(*rt, WaitKind::EndOfFrame);
        }
    }
    reapTasks();
}

// ---- destroys

void Engine::queueDestroy(Node& node) {
    // Kept as a handle because the node may go before its turn, with an ancestor or through an
    // earlier entry for the same node.
    m_destroyQueue.push_back(node.handle());
}

void Engine::callDestroyHooks(Node& top) {
    std::vector<Node*> order;
    Engine::collect(top, order);
    for (Node* n : order) {
        for (std::size_t i = 0; i < n->components().size(); ++i) {
            if (auto* b = dynamic_cast<Behaviour*>(n->components()[i].get())) {
                behaviourDeactivated(*b);
            }
        }
    }
    // A second pass, so the whole subtree has been disabled before the first OnDestroy runs.
    // Clearing m_awake keeps OnDestroy from running twice.
    for (Node* n : order) {
        for (std::size_t i = 0; i < n->components().size(); ++i) {
            auto* b = dynamic_cast<Behaviour*>(n->components()[i].get());
            if (b && b->m_awake) {
                b->m_awake = false;
                guard(*b, "OnDestroy", [b] { b->OnDestroy(); });
            }
        }
    }
}

void Engine::collect(Node& top, std::vector<Node*>& out) {
    out.push_back(&top);
    for (std::size_t i = 0; i < top.children().size(); ++i) {
        collect(*top.children()[i], out);
    }
}

void Engine::applyDestroys() {
    // Callbacks may destroy more nodes; a bounded number of rounds takes them too.
    for (int round = 0; round < 64 && !m_destroyQueue.empty(); ++round) {
        auto queue = std::move(m_destroyQueue);
        m_destroyQueue.clear();
        for (auto& h : queue) {
            Node* n = h.get();
            // The root has no parent, so it is never removed here.
            if (!n || !n->parent()) {
                continue;
            }
            bool underPending = false;
            for (Node* p = n->parent(); p; p = p->parent()) {
                underPending = underPending || p->destroyPending();
            }
            if (underPending) {
                continue; // goes with its ancestor
            }
            callDestroyHooks(*n);
            reapTasks(); // the stopped tasks' frames go before their behaviours do
            // Parent and position are looked up after the hooks, which may have moved the node or
            // changed its siblings.
            Node* parent = n->parent();
            auto& siblings = parent->m_children;
            auto it = std::find_if(siblings.begin(), siblings.end(),
                                   [n](const auto& c) { return c.get() == n; });
            if (it == siblings.end()) {
                continue;
            }
            // Taken out of the list before it is deleted, so destructors do not run in the middle
            // of the vector's erase.
            std::unique_ptr<Node> owned = std::move(*it);
            siblings.erase(it);
            owned.reset();
        }
    }
    if (!m_destroyQueue.empty()) {
        log::error("destroy: callbacks kept destroying nodes; the rest wait a frame");
    }
}

// ---- threads

void Engine::post(std::function<void()> fn) {
    // The lock lets other threads hand over work; the function itself runs inside the next frame
    // that drains the queue.
    std::lock_guard lock(m_postMutex);
    m_posted.push_back(std::move(fn));
}

void Engine::runPosted() {
    std::vector<std::function<void()>> run;
    {
        std::lock_guard lock(m_postMutex);
        // Swapped out under the lock and run without it, so a posted function can post again
        // without deadlock; that one runs in the next frame.
        run.swap(m_posted);
    }
    for (auto& fn : run) {
        try {
            fn();
        } catch (const std::exception& e) {
            log::error(std::string("posted function failed: ") + e.what());
        }
    }
}

// ---- input

void Engine::pushPointer(PointerEvent event) {
    // All kinds of input share one queue, which keeps their order of arrival until dispatchInput
    // empties it.
    Input in{Input::Kind::Pointer, event, {}, {}, true};
    m_input.push_back(std::move(in));
}

void Engine::pushText(std::string text) {
    Input in{Input::Kind::Text, {}, std::move(text), {}, true};
    m_input.push_back(std::move(in));
}

void Engine::pushKey(KeyEvent event) {
    Input in{Input::Kind::Key, {}, {}, event, true};
    m_input.push_back(std::move(in));
}

void Engine::pushApplicationFocus(bool focused) {
    Input in{Input::Kind::Focus, {}, {}, {}, focused};
    m_input.push_back(std::move(in));
}

void Engine::dispatchFocus(bool focused) {
    m_applicationFocused = focused;
    ++m_behaviourPasses;
    const std::size_t n = m_behaviours.size();
    for (std::size_t i = 0; i < n; ++i) {
        Behaviour* b = m_behaviours[i];
        // Tests m_awake rather than m_started, so a behaviour still waiting for its Start hears of
        // the change too.
        if (b && b->m_awake && b->m_enabled && b->node().activeInHierarchy()) {
            guard(*b, "OnApplicationFocus", [b, focused] { b->OnApplicationFocus(focused); });
        }
    }
    --m_behaviourPasses;
}

void Engine::setInputRouter(std::unique_ptr<InputRouter> router) {
    // Null brings back the default router, so dispatchInput can use m_router without a check.
    m_router = router ? std::move(router) : std::make_unique<DefaultInputRouter>();
}

const Touch* Engine::touch(int pointerId) const {
    for (const Touch& t : m_touches) {
        if (t.pointerId == pointerId) {
            return &t;
        }
    }
    return nullptr;
}

void Engine::setFocus(Component* component) {
    m_focus = component ? component->handleAs<Component>() : Handle<Component>();
}

void Engine::updateTouches(const PointerEvent& e) {
    auto it = std::find_if(m_touches.begin(), m_touches.end(),
                           [&](const Touch& t) { return t.pointerId == e.pointerId; });
    switch (e.phase) {
    case PointerPhase::Down:
        if (it == m_touches.end()) {
            m_touches.push_back({e.pointerId, e.position, {}, e.position, TouchPhase::Began});
        } else {
            *it = {e.pointerId, e.position, {}, e.position, TouchPhase::Began};
        }
        break;
    case PointerPhase::Move:
        if (it != m_touches.end()) {
            // Movement adds up within a frame: two moves of 3 and 4 units to the right give a
            // delta of 7.
            it->delta += e.position - it->position;
            it->position = e.position;
            // A touch that began in this frame stays Began even if it also moved, so code that
            // polls does not miss the start.
            if (it->phase != TouchPhase::Began) {
                it->phase = TouchPhase::Moved;
            }
        }
        break;
    case PointerPhase::Up:
    case PointerPhase::Cancel:
        if (it != m_touches.end()) {
            it->delta += e.position - it->position;
            it->position = e.position;
            // The touch stays listed for the rest of the frame so its end can be seen; the next
            // dispatchInput drops it.
            it->phase = e.phase == PointerPhase::Up ? TouchPhase::Ended : TouchPhase::Canceled;
        }
        break;
    case PointerPhase::Scroll:
        break;
    }
}

void Engine::dispatchInput() {
    // Ended touches must go before the loop below, which would otherwise turn them into stationary
    // ones that never leave.
    std::erase_if(m_touches, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (Touch& t : m_touches) {
        t.phase = TouchPhase::Stationary;
        t.delta = {};
    }
    // Emptied first, so input pushed by a handler waits for the next frame.
    auto events = std::move(m_input);
    m_input.clear();
    for (auto& in : events) {
        try {
            switch (in.kind) {
            case Input::Kind::Pointer:
                // Updated before routing, so a handler that calls touch() sees the state this
                // event leads to.
                updateTouches(in.pointer);
                m_router->routePointer(*this, in.pointer);
                break;
            case Input::Kind::Text:
                m_router->routeText(*this, in.text);
                break;
            case Input::Kind::Key:
                m_router->routeKey(*this, in.key);
                break;
            case Input::Kind::Focus:
                dispatchFocus(in.focused);
                break;
            }
        } catch (const std::exception& e) {
            log::error(std::string("input handler failed: ") + e.what());
        }
    }
}

// ---- drawing and hit testing

void Engine::visitDrawOrder(Node& start, const std::function<bool(Node&)>& visitor) {
    if (!start.activeInHierarchy()) {
        return;
    }
    // Returning false skips this node's children only; its siblings are still visited.
    if (!visitor(start)) {
        return;
    }
    for (std::size_t i = 0; i < start.children().size(); ++i) {
        visitDrawOrder(*start.children()[i], visitor);
    }
}

namespace {
bool componentLive(const Component& c) {
    const auto* b = dynamic_cast<const Behaviour*>(&c);
    // Plain components have no enabled flag and count as live.
    return !b || b->enabled();
}

void drawNode(Node& n, DrawContext& ctx) {
    if (!n.activeInHierarchy()) {
        return;
    }
    for (const auto& c : n.components()) {
        if (componentLive(*c)) {
            c->draw(ctx);
        }
    }
    for (std::size_t i = 0; i < n.children().size(); ++i) {
        drawNode(*n.children()[i], ctx);
    }
    // Runs once the children are drawn, so a component can end here what its draw began, such as a
    // clip.
    for (const auto& c : n.components()) {
        if (componentLive(*c)) {
            c->drawAfterChildren(ctx);
        }
    }
}
} // namespace

void Engine::drawTree(DrawContext& ctx) {
    drawNode(*m_root, ctx);
}

Component* Engine::pointerTargetAt(Vec2 canvasPoint) {
    Component* top = nullptr;
    visitDrawOrder(*m_root, [&](Node& n) {
        for (const auto& c : n.components()) {
            if (c->wantsPointer() && componentLive(*c) && n.containsCanvasPoint(canvasPoint)) {
                // Later nodes are drawn over earlier ones, so the last match is the topmost and
                // the walk must not stop at the first.
                top = c.get();
            }
        }
        return true;
    });
    return top;
}

} // namespace chabaka
