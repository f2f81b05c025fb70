/*
 * Gives a behaviour and its handles control over work that the engine owns and runs. The handles
 * hold weak pointers and only set flags, which the engine reads in its own loops.
 */
#include "platform/engine/Behaviour.h"

#include "platform/engine/Engine.h"

namespace chabaka {

void CallHandle::cancel() {
    if (auto call = m_call.lock()) {
        call->cancelled = true;
    }
}

bool CallHandle::pending() const {
    auto call = m_call.lock();
    return call && !call->cancelled;
}

void TaskHandle::stop() {
    if (auto task = m_task.lock()) {
        task->stopped = true;
    }
}

bool TaskHandle::running() const {
    auto task = m_task.lock();
    return task && !task->stopped && !task->task.done();
}

Behaviour::~Behaviour() {
    if (m_registered) {
        engine().unregisterBehaviour(*this);
    }
}

bool Behaviour::isActiveAndEnabled() const {
    return m_enabled && hasNode() && node().activeInHierarchy();
}

void Behaviour::setEnabled(bool on) {
    if (m_enabled == on) {
        return;
    }
    // Set before the hooks, since behaviourActivated tests it. Disabling leaves tasks and delayed
    // calls running, unlike deactivating the node.
    m_enabled = on;
    if (!hasNode() || !node().activeInHierarchy()) {
        return;
    }
    if (on) {
        engine().behaviourActivated(*this);
    } else if (m_onEnableCalled) {
        // Cleared first, so an OnDisable that enables the behaviour again gets its OnEnable.
        m_onEnableCalled = false;
        engine().guard(*this, "OnDisable", [this] { OnDisable(); });
    }
}

CallHandle Behaviour::invoke(double seconds, std::function<void()> fn) {
    return engine().addCall(*this, seconds, 0, std::move(fn));
}

CallHandle Behaviour::invokeRepeating(double delay, double interval, std::function<void()> fn) {
    // A negative interval becomes 0, which makes the call run once.
    return engine().addCall(*this, delay, interval > 0 ? interval : 0, std::move(fn));
}

TaskHandle Behaviour::startTask(Task task) {
    return engine().addTask(*this, std::move(task));
}

} // namespace chabaka
