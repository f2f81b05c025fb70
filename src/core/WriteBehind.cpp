/*
 * Carries changes to disk on one worker thread. handOver gives each change a ticket and queues its
 * slot; run takes a slot, applies its changes and writes the file with the mutex released, then
 * records the outcome. flush and written compare tickets with that outcome, and queueRetries puts
 * failed slots back in the queue.
 */
#include "core/WriteBehind.h"

#include "core/LocalFiles.h"
#include "platform/device/Log.h"

namespace chabaka {

WriteBehind::WriteBehind() : m_worker([this] { run(); }) {}

WriteBehind::~WriteBehind() {
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so the worker cannot miss it between testing its wait condition and
        // falling asleep.
        m_stopping = true;
    }
    m_wake.notify_one();
    m_worker.join();
}

uint64_t WriteBehind::handOver(Slot& slot, std::function<void()> change) {
    uint64_t ticket = 0;
    {
        std::lock_guard lock(m_mutex);
        ticket = ++m_tickets;
        slot.pending.push_back(std::move(change));
        slot.handed = ticket;
        // A slot sits in the queue at most once; further changes just join its pending list and
        // share the next write.
        if (!slot.queued) {
            slot.queued = true;
            m_dirty.push_back(&slot);
        }
    }
    m_wake.notify_one();
    return ticket;
}

uint64_t WriteBehind::written(const Slot& slot) const {
    std::lock_guard lock(m_mutex);
    return slot.written;
}

// Waits only for tickets handed out before the call, so later changes do not prolong it. Calling
// it from a change or render function would make the worker wait for itself.
void WriteBehind::flush() {
    std::unique_lock lock(m_mutex);
    std::vector<std::pair<const Slot*, uint64_t>> wanted;
    for (const auto& slot : m_slots)
        if (slot->attempted < slot->handed)
            wanted.emplace_back(slot.get(), slot->handed);
    m_done.wait(lock, [&] {
        for (const auto& [slot, ticket] : wanted)
            if (slot->attempted < ticket)
                return false;
        return true;
    });
}

std::optional<std::string> WriteBehind::failure() const {
    std::lock_guard lock(m_mutex);
    for (const auto& slot : m_slots)
        if (!slot->error.empty())
            return slot->error;
    return std::nullopt;
}

// Expects m_mutex to be held. A slot already queued is skipped, since its coming write also serves
// as the retry.
std::optional<std::chrono::steady_clock::time_point> WriteBehind::queueRetries() {
    const auto now = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> next;
    for (const auto& slot : m_slots) {
        if (slot->error.empty() || slot->queued)
            continue;
        if (m_stopping) {
            // Quitting: one last try each, then the error stays in the log.
            if (slot->lastTry)
                continue;
            // Allows one try per slot while stopping, so a lasting failure cannot keep the
            // destructor waiting in join.
            slot->lastTry = true;
            slot->queued = true;
            m_dirty.push_back(slot.get());
        } else if (slot->retryAt <= now) {
            slot->queued = true;
            m_dirty.push_back(slot.get());
        } else if (!next || slot->retryAt < *next) {
            next = slot->retryAt;
        }
    }
    return next;
}

void WriteBehind::run() {
    std::string bytes; // reused: the progress file is large
    std::unique_lock lock(m_mutex);
    for (;;) {
        auto next = queueRetries();
        if (m_dirty.empty()) {
            if (m_stopping)
                return; // everything handed over is written, or failed its last try
            auto ready = [this] { return m_stopping || !m_dirty.empty(); };
            if (next)
                m_wake.wait_until(lock, *next, ready);
            else
                m_wake.wait(lock, ready);
            // Looping back lets queueRetries queue a slot whose pause has just ended.
            continue; // work came, a pause ended, or stopping
        }
        Slot& slot = *m_dirty.front();
        m_dirty.pop_front();
        // Cleared before unlocking, so a change arriving during the write queues the slot again.
        slot.queued = false;
        std::vector<std::function<void()>> changes;
        changes.swap(slot.pending);
        // Read under the same lock as the swap, so the ticket covers exactly this batch; read
        // after the write, it could count newer changes as saved.
        const uint64_t ticket = slot.handed;
        lock.unlock();

        // Off the lock: the main thread can hand over more meanwhile; those
        // changes wait for the next write of this file.
        for (auto& change : changes)
            change();
        changes.clear();
        slot.render(bytes);
        const Status written = writeLocalFile(slot.path, bytes); // a failure is logged there
        const bool ok = written.ok();
        if (ok)
            log::debug(slot.savedLine);

        lock.lock();
        slot.attempted = ticket;
        if (ok) {
            slot.written = ticket;
            if (!slot.error.empty())
                log::debug("the write of " + slot.path.string() + " succeeded again");
            slot.error.clear();
            slot.pause = std::chrono::milliseconds(0);
        } else {
            slot.error = written.error();
            // With the default limits the pauses run 500, 1000, 2000, 4000, then 8000 ms. The
            // changes are already in the worker's copy, so a retry needs nothing pending.
            slot.pause = slot.pause.count() == 0 ? retryFirst : std::min(retryMost, slot.pause * 2);
            slot.retryAt = std::chrono::steady_clock::now() + slot.pause;
        }
        m_done.notify_all();
    }
}

} // namespace chabaka
