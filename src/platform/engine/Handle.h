// Checked, non-owning handles: anything that can outlive what it points at
// (a tween, a delayed call, input capture) holds one and gets nullptr once the
// target is gone.
#pragma once

#include <memory>

namespace chabaka {

// Owned by a Node or Component; its expiry marks the owner's destruction.
using LifeToken = std::shared_ptr<char>;

template <typename T> class Handle {
public:
    Handle() = default;
    Handle(const LifeToken& token, T* target) : m_token(token), m_target(target) {}

    T* get() const { return m_token.expired() ? nullptr : m_target; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool expired() const { return m_token.expired(); }
    void reset() {
        m_token.reset();
        m_target = nullptr;
    }
    // Identity of the target, alive or not (for comparisons after expiry).
    const T* address() const { return m_target; }

private:
    std::weak_ptr<char> m_token;
    T* m_target = nullptr;
};

} // namespace chabaka
