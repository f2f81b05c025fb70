// Stepwise tasks: C++20 coroutines owned by a behaviour and resumed by the
// engine's frame loop.
//
//     Task Blink::run() {
//         co_await seconds(0.5);
//         node().setActive(false);
//         co_await nextFrame();
//     }
//     startTask(run());
//
// A task runs at once up to its first wait. Waits resume in the frame phase
// named by the awaitable; a task may also `co_await` another Task, which runs
// to its end first. A task is stopped (its frame destroyed, never resumed)
// when its behaviour's node is deactivated or destroyed.
//
// A coroutine lambda must not capture anything: captures live in the lambda
// object, which is usually gone before the task resumes. Pass values as
// parameters instead (they are copied into the task's frame).
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace chabaka {

class Engine;

enum class WaitKind { None, NextFrame, EndOfFrame, GameTime, RealTime, Until, FixedTick, Child };

struct TaskWait {
    WaitKind kind = WaitKind::None;
    std::int64_t deadlineNs = 0;     // GameTime / RealTime
    std::uint64_t since = 0;         // frame (or fixed tick) when the wait began
    std::function<bool()> predicate; // Until
};

class [[nodiscard]] Task {
public:
    struct promise_type {
        Engine* engine = nullptr;
        TaskWait wait;
        std::coroutine_handle<promise_type> child;  // awaited sub-task, owned by the awaiter
        std::coroutine_handle<promise_type> parent; // who awaits this one
        std::exception_ptr error;

        Task get_return_object() {
            return Task(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                if (auto parent = h.promise().parent) {
                    return parent;
                }
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : m_handle(h) {}
    Task(Task&& o) noexcept : m_handle(std::exchange(o.m_handle, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            destroy();
            m_handle = std::exchange(o.m_handle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { destroy(); }

    bool valid() const { return static_cast<bool>(m_handle); }
    bool done() const { return !m_handle || m_handle.done(); }
    Handle handle() const { return m_handle; }

    // Awaiting a task from a task runs it as a sub-task.
    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(Handle parent) noexcept {
            child.promise().engine = parent.promise().engine;
            child.promise().parent = parent;
            parent.promise().child = child;
            parent.promise().wait = TaskWait{WaitKind::Child, 0, 0, {}};
            return child;
        }
        void await_resume() {
            if (child) {
                if (auto parent = child.promise().parent) {
                    parent.promise().child = {};
                    parent.promise().wait = {};
                }
                if (child.promise().error) {
                    std::rethrow_exception(child.promise().error);
                }
            }
        }
    };
    // Only as `co_await someTask()` (a temporary that lives through the wait).
    Awaiter operator co_await() && noexcept { return Awaiter{m_handle}; }

private:
    void destroy() {
        if (m_handle) {
            m_handle.destroy();
            m_handle = {};
        }
    }
    Handle m_handle;
};

namespace detail {
// Fills in the wait of the suspending task; the engine computes deadlines.
void beginWait(Task::promise_type& promise, TaskWait wait, double seconds);

struct WaitAwaiter {
    TaskWait wait;
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) { beginWait(h.promise(), std::move(wait), seconds); }
    void await_resume() const noexcept {}
};
} // namespace detail

// Resume in the next frame's task phase.
inline detail::WaitAwaiter nextFrame() {
    return {{WaitKind::NextFrame, 0, 0, {}}, 0};
}
// Resume at the end of this frame, after drawing.
inline detail::WaitAwaiter endOfFrame() {
    return {{WaitKind::EndOfFrame, 0, 0, {}}, 0};
}
// Resume in the first frame whose game time (scaled) is at least now + s.
inline detail::WaitAwaiter seconds(double s) {
    return {{WaitKind::GameTime, 0, 0, {}}, s};
}
// The same on the unscaled clock.
inline detail::WaitAwaiter realtimeSeconds(double s) {
    return {{WaitKind::RealTime, 0, 0, {}}, s};
}
namespace detail {
inline WaitAwaiter untilPredicate(std::function<bool()> predicate) {
    return {{WaitKind::Until, 0, 0, std::move(predicate)}, 0};
}
} // namespace detail

// Resume in the first later frame where the predicate holds (checked each
// frame's task phase). GCC 12 destroys a closure built inside a `co_await`
// expression twice, so a predicate here may only hold what needs no
// destructor (plain pointers, references, numbers); to wait on shared state,
// use `untilDone`.
template <class Predicate>
requires std::is_invocable_r_v<bool, Predicate&> && std::is_trivially_destructible_v<Predicate>
    detail::WaitAwaiter until(Predicate predicate) {
    return detail::untilPredicate(std::move(predicate));
}

// Resume in the first later frame where `done(*watched)` holds; the wait
// keeps `watched` alive until it ends. The owning closure is made here, in
// a plain function, where the compiler releases it once.
// `done` owns nothing either: what it reads comes in as its argument.
template <class T, class Done>
requires std::is_invocable_r_v<bool, Done&, T&> && std::is_trivially_destructible_v<Done>
    detail::WaitAwaiter untilDone(std::shared_ptr<T> watched, Done done) {
    return detail::untilPredicate(
        [watched = std::move(watched), done]() mutable { return done(*watched); });
}
// Resume after the next fixed-rate tick.
inline detail::WaitAwaiter fixedTick() {
    return {{WaitKind::FixedTick, 0, 0, {}}, 0};
}

} // namespace chabaka
