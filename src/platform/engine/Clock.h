// The engine's one time source, injected: the real clock for the game, a manual
// clock for tests so "8 seconds later" takes no time and is the same every run.
// Time is kept in whole nanoseconds so that sums of frame steps are exact.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>

namespace chabaka {

inline std::int64_t toNanos(double seconds) {
    return static_cast<std::int64_t>(std::llround(seconds * 1e9));
}
inline double toSeconds(std::int64_t nanos) {
    return static_cast<double>(nanos) / 1e9;
}

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t nowNanos() const = 0;
    // Moves a manual clock on; a real clock ignores it.
    virtual void advance(double /*seconds*/) {}
    virtual bool isManual() const { return false; }
};

class RealClock final : public Clock {
public:
    std::int64_t nowNanos() const override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

class ManualClock final : public Clock {
public:
    std::int64_t nowNanos() const override { return m_now; }
    void advance(double seconds) override { m_now += toNanos(seconds); }
    bool isManual() const override { return true; }

private:
    std::int64_t m_now = 0;
};

} // namespace chabaka
