// A typed event with two kinds of listeners: scene listeners, wired when a
// screen is assembled, and run-time listeners, which removeAllListeners()
// clears while the scene ones stay.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace chabaka::ui {

template <typename... Args> class Event {
public:
    using Listener = std::function<void(Args...)>;
    using Id = std::uint64_t;

    // Stays for the widget's life (the screen design's wiring).
    void addSceneListener(Listener fn) { m_scene.push_back(std::move(fn)); }
    // A run-time listener; the id removes it alone.
    Id addListener(Listener fn) {
        m_runtime.emplace_back(++m_lastId, std::move(fn));
        return m_lastId;
    }
    void removeListener(Id id) {
        std::erase_if(m_runtime, [id](const auto& entry) { return entry.first == id; });
    }
    // Run-time listeners only.
    void removeAllListeners() { m_runtime.clear(); }

    std::size_t sceneListenerCount() const { return m_scene.size(); }
    std::size_t listenerCount() const { return m_runtime.size(); }

    // Scene listeners first, then run-time ones, in the order they were added.
    // A listener may change the lists: this call goes on with the old ones.
    void invoke(Args... args) const {
        const auto scene = m_scene;
        const auto runtime = m_runtime;
        for (const auto& fn : scene)
            fn(args...);
        for (const auto& [id, fn] : runtime)
            fn(args...);
    }

private:
    std::vector<Listener> m_scene;
    std::vector<std::pair<Id, Listener>> m_runtime;
    Id m_lastId = 0;
};

} // namespace chabaka::ui
