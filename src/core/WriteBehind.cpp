/*
 * Collects changes per file and writes them from one worker thread. handOver stamps each change
 * with a ticket from one rising counter and queues its slot; run takes the slot, applies its
 * changes and records the ticket in attempted, and also in written if the write succeeded. flush
 * waits on attempted, so a failed write cannot block it forever.
 */
#include "core/WriteBehind.h"

#include "core/LocalFiles.h"
#include "platform/device/Log.h"

namespace chabaka {

WriteBehind::WriteBehind() : m_worker([this] { run(); }) {}

WriteBehind::~WriteBehind() {
    {
        std::lock_guard lock(m_mutex);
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

void WriteBehind::flush() {
    std::unique_lock lock(m_mutex);
    // The tickets are noted once, so changes handed over during the wait do not prolong it.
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

void WriteBehind::run() {
    std::string bytes; // reused: the progress file is large
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_dirty.empty(); });
        if (m_dirty.empty())
            return; // stopping, and everything handed over is written
        Slot& slot = *m_dirty.front();
        m_dirty.pop_front();
        // Cleared under the lock before the write, so a change handed over meanwhile queues the
        // slot again.
        slot.queued = false;
        std::vector<std::function<void()>> changes;
        changes.swap(slot.pending);
        // Read under the same lock as the swap, so it belongs to the last change taken: with 4 and
        // 6 pending it is 6, and a 7 arriving during the write stays unattempted.
        const uint64_t ticket = slot.handed;
        lock.unlock();

        // Off the lock: the main thread can hand over more meanwhile; those
        // changes wait for the next write of this file.
        for (auto& change : changes)
            change();
        changes.clear();
        slot.render(bytes);
        const bool ok = writeLocalFile(slot.path, bytes).ok(); // a failure is logged there
        if (ok)
            log::debug(slot.savedLine);

        lock.lock();
        slot.attempted = ticket;
        if (ok)
            slot.written = ticket;
        m_done.notify_all();
    }
}

} // namespace chabaka
