// Hands one result from a worker thread's completion handler to the main
// loop: the handler puts the parsed record and raises the flag; the per-frame
// step takes it, clearing the flag first. Shared through a std::shared_ptr so
// that a reply arriving after its component has gone lands harmlessly.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace chabaka::sync {

template <class T> class Mailbox {
public:
    void put(T value) {
        {
            std::lock_guard lock(m_mutex);
            m_value = std::move(value);
        }
        m_raised.store(true);
    }
    bool raised() const { return m_raised.load(); }
    // The value, once per put; nullopt while nothing has arrived.
    std::optional<T> take() {
        if (!m_raised.exchange(false))
            return std::nullopt;
        std::lock_guard lock(m_mutex);
        std::optional<T> out = std::move(m_value);
        m_value.reset();
        return out;
    }
    void clear() {
        m_raised.store(false);
        std::lock_guard lock(m_mutex);
        m_value.reset();
    }

private:
    std::atomic<bool> m_raised{false};
    std::mutex m_mutex;
    std::optional<T> m_value;
};

template <class T> std::shared_ptr<Mailbox<T>> makeMailbox() {
    return std::make_shared<Mailbox<T>>();
}

} // namespace chabaka::sync
