/*
 * Runs a timer thread for as long as the guard object lives: destroying the guard in time wakes
 * the thread and joins it, otherwise the thread names the test on stderr and aborts the whole
 * process.
 */
#include "support/Watchdog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace chabaka::test {

namespace {
std::string currentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // There is no current test outside a running one, for instance during global set-up.
    if (!info)
        return "test";
    return std::string(info->test_suite_name()) + "." + info->name();
}
} // namespace

Watchdog::Watchdog(double seconds, std::string what) {
    if (what.empty())
        what = currentTestName();
    m_thread = std::thread([this, seconds, what = std::move(what)] {
        std::unique_lock lock(m_mutex);
        auto limit = std::chrono::duration<double>(seconds);
        // The predicate sees through spurious wake-ups and a flag set before the wait began; true
        // means the guard ended in time.
        if (m_wake.wait_for(lock, limit, [this] { return m_done; }))
            return;
        std::fprintf(stderr, "\nWATCHDOG: %s did not finish within %.1f s; aborting\n",
                     what.c_str(), seconds);
        std::fflush(stderr);
        std::abort();
    });
}

Watchdog::~Watchdog() {
    {
        // The lock is released before the join, because the thread needs the mutex to come out of
        // its wait.
        std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

} // namespace chabaka::test
