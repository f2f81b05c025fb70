// Aborts the test program with a clear message when a test runs longer than
// its limit, so an asynchronous test fails instead of hanging.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace chabaka::test {

class Watchdog {
public:
    // `what` defaults to the running test's name.
    explicit Watchdog(double seconds, std::string what = {});
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace chabaka::test
