// A component with a life cycle, driven by the engine's frame loop.
//
// Awake: once, when the node is first active in the hierarchy.
// OnEnable / OnDisable: each time the behaviour becomes / stops being active
//   and enabled (its node's activation, an ancestor's, or setEnabled).
// Start: once, before its first Update (or FixedUpdate).
// Update / LateUpdate: every frame while active and enabled; FixedUpdate at the fixed rate.
// OnDestroy: when its node is destroyed, if it was ever awake.
// Delayed calls and tasks stop when the node is deactivated or destroyed.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Task.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace chabaka {

class Behaviour;

namespace detail {
struct DelayedCall;
struct RunningTask;
} // namespace detail

// A cancellable delayed call; cancelling after it ran (or after its owner went) does nothing.
class CallHandle {
public:
    CallHandle() = default;
    explicit CallHandle(std::weak_ptr<detail::DelayedCall> call) : m_call(std::move(call)) {}
    void cancel();
    // Still waiting to run (or, for a repeating call, still repeating).
    bool pending() const;

private:
    std::weak_ptr<detail::DelayedCall> m_call;
};

class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::weak_ptr<detail::RunningTask> task) : m_task(std::move(task)) {}
    void stop();
    bool running() const;

private:
    std::weak_ptr<detail::RunningTask> m_task;
};

class Behaviour : public Component {
public:
    ~Behaviour() override;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // The application gained (true) or lost (false) the input focus.
    virtual void OnApplicationFocus(bool /*focused*/) {}

    bool enabled() const { return m_enabled; }
    void setEnabled(bool on);
    // Enabled, and the node active in the hierarchy.
    bool isActiveAndEnabled() const;

    // Runs fn once after `seconds` of game time; refused (logged) when the node is inactive.
    CallHandle invoke(double seconds, std::function<void()> fn);
    // Runs fn after `delay`, then every `interval` seconds until cancelled.
    CallHandle invokeRepeating(double delay, double interval, std::function<void()> fn);

    // Starts the task now (it runs to its first wait); refused (logged) when the node is inactive.
    TaskHandle startTask(Task task);

private:
    friend class Engine;
    friend class Node;
    bool m_enabled = true;
    bool m_awake = false;
    bool m_started = false;
    bool m_onEnableCalled = false; // OnEnable ran without a matching OnDisable
    bool m_registered = false;
    std::size_t m_slot = 0; // index in the engine's behaviour list
};

} // namespace chabaka
