/*
 * Holds one write and the time of its next try: start numbers and makes it, failed sets m_dueAt,
 * poll repeats it under the same number, and settled or cancel drops it.
 */
#include "online/RetryWithBackoff.h"

#include <algorithm>

namespace chabaka::online {

void RetryWithBackoff::start(Attempt attempt) {
    m_attempt = std::move(attempt);
    m_pause = 0;
    m_dueAt = -1;
    ++m_write;
    if (m_attempt)
        m_attempt(m_write);
}

void RetryWithBackoff::failed(std::uint64_t write, double now) {
    if (!m_attempt || write != m_write)
        return;
    // Failures in a row pause for 0.5, 1, 2, 4, 8, then 8 each time.
    m_pause = m_pause <= 0 ? kFirstPause : std::min(kLongestPause, m_pause * 2);
    m_dueAt = now + m_pause;
}

void RetryWithBackoff::settled(std::uint64_t write) {
    if (write == m_write)
        cancel();
}

void RetryWithBackoff::poll(double now) {
    if (!m_attempt || m_dueAt < 0 || now < m_dueAt)
        return;
    // Cleared before the call, so poll does not repeat a write in flight.
    m_dueAt = -1;
    ++m_retries;
    m_attempt(m_write);
}

void RetryWithBackoff::cancel() {
    m_attempt = nullptr;
    m_pause = 0;
    m_dueAt = -1;
}

} // namespace chabaka::online
