// A room write that failed for want of the network or the server is made
// again after a pause that doubles from kFirstPause up to kLongestPause,
// for as long as the screen that owns it is open (the owner cancels it when
// its node goes). Other outcomes (written, refused, the room gone) end it.
// Main thread only: the owner hands in each outcome from its Update and
// polls with the engine's real time.
#pragma once

#include <cstdint>
#include <functional>

namespace chabaka::online {

class RetryWithBackoff {
public:
    static constexpr double kFirstPause = 0.5;
    static constexpr double kLongestPause = 8;

    // Makes the write now; a newer write replaces an older one, waiting or
    // in flight. The attempt gets its write's number, to hand back with the
    // outcome: an older write's outcome changes nothing.
    using Attempt = std::function<void(std::uint64_t write)>;
    void start(Attempt attempt);
    // Write `write` failed for want of the network: it is made again later.
    void failed(std::uint64_t write, double now);
    // Write `write` ended (written or refused): nothing more to do.
    void settled(std::uint64_t write);
    // Makes the attempt again once its pause is over.
    void poll(double now);
    void cancel();

    // A failed attempt waits for its next try.
    bool waiting() const { return m_attempt && m_dueAt >= 0; }
    int retries() const { return m_retries; }

private:
    Attempt m_attempt;
    std::uint64_t m_write = 0;
    double m_pause = 0;
    double m_dueAt = -1;
    int m_retries = 0;
};

} // namespace chabaka::online
