// Write-behind saving of the local files: the main thread hands a change over
// and goes on; one worker thread folds it into its own copy of the record and
// rewrites the whole file atomically (temporary file, fsync, rename, folder
// fsync). A write starts as soon as a change arrives; changes that arrive
// while a write is in flight are folded together into the next one, so a
// kill at any moment loses at most what was handed over during the last
// write, and a file on disk is always one whole state.
//
// A write that fails (a full disk, a folder that cannot be written) is tried
// again from the same copy with a growing pause, without waiting for another
// change, until it lands; `failure()` says meanwhile what keeps it from disk.
//
// The game's file writes belong to the main loop: what counts of that is the
// order of the writes to one file and their content, and both are kept here:
// changes are applied in the order they were handed over, and each file is
// written whole from the copy holding all of them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace chabaka {

class WriteBehind {
public:
    template <class T> class File;
    // Turns the worker's copy into the file's bytes (called on the worker).
    template <class T> using Render = void (*)(const T&, std::string& out);

    WriteBehind();
    // Writes everything handed over that is not on disk yet, then stops.
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // A file this saver writes; `savedLine` goes to the debug log after each
    // completed write. The handle is valid as long as the saver.
    template <class T>
    File<T> addFile(std::filesystem::path path, Render<T> render, std::string savedLine);

    // Returns once every change handed over before the call has been written
    // (or its write has failed and was logged).
    void flush();

    // While some file's last write failed: why (the first such file's error).
    std::optional<std::string> failure() const;

    // The pauses between tries of a failed write: the first, then doubled up to the last.
    std::chrono::milliseconds retryFirst{500};
    std::chrono::milliseconds retryMost{8000};

private:
    struct Slot {
        virtual ~Slot() = default;
        virtual void render(std::string& out) const = 0;

        std::filesystem::path path;
        std::string savedLine;
        // Guarded by the saver's mutex.
        std::vector<std::function<void()>> pending;
        uint64_t handed = 0;    // newest ticket handed over
        uint64_t attempted = 0; // newest ticket a finished write (good or failed) held
        uint64_t written = 0;   // newest ticket on disk
        bool queued = false;    // in the dirty queue
        // After a failed write: its error, and when to try again.
        std::string error;
        std::chrono::milliseconds pause{0};
        std::chrono::steady_clock::time_point retryAt{};
        bool lastTry = false;
    };
    template <class T> struct RecordSlot final : Slot {
        T copy; // worker only
        Render<T> renderRecord = nullptr;
        void render(std::string& out) const override { renderRecord(copy, out); }
    };

    uint64_t handOver(Slot& slot, std::function<void()> change);
    uint64_t written(const Slot& slot) const;
    void run();
    // Queues the failed files whose pause is over; the time of the next one due.
    std::optional<std::chrono::steady_clock::time_point> queueRetries();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake; // work arrived or stop asked
    std::condition_variable m_done; // a write finished
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::deque<Slot*> m_dirty; // files with pending changes, oldest hand-over first
    uint64_t m_tickets = 0;
    bool m_stopping = false;
    std::thread m_worker; // last: it starts once every member above exists
};

// The handle of one file holding a record of type T.
template <class T> class WriteBehind::File {
public:
    File() = default;
    bool valid() const { return m_slot != nullptr; }
    const std::filesystem::path& path() const { return m_slot->path; }

    // The whole record replaces the worker's copy. Returns the change's ticket.
    uint64_t replace(T whole) {
        RecordSlot<T>* s = m_slot;
        return m_saver->handOver(*s,
                                 [s, w = std::move(whole)]() mutable { s->copy = std::move(w); });
    }
    // A change to the worker's copy, applied after every earlier one.
    uint64_t change(std::function<void(T&)> edit) {
        RecordSlot<T>* s = m_slot;
        return m_saver->handOver(*s, [s, e = std::move(edit)] { e(s->copy); });
    }
    // The newest ticket whose write is complete: that state survives a kill.
    uint64_t written() const { return m_saver->written(*m_slot); }

private:
    friend class WriteBehind;
    File(WriteBehind* saver, RecordSlot<T>* slot) : m_saver(saver), m_slot(slot) {}
    WriteBehind* m_saver = nullptr;
    RecordSlot<T>* m_slot = nullptr;
};

template <class T>
WriteBehind::File<T> WriteBehind::addFile(std::filesystem::path path, Render<T> render,
                                          std::string savedLine) {
    auto slot = std::make_unique<RecordSlot<T>>();
    slot->path = std::move(path);
    slot->savedLine = std::move(savedLine);
    slot->renderRecord = render;
    RecordSlot<T>* raw = slot.get();
    std::lock_guard lock(m_mutex);
    m_slots.push_back(std::move(slot));
    return File<T>(this, raw);
}

} // namespace chabaka
