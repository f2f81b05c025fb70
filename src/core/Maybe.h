// A record field that can be absent, as opposed to present and empty.
//
// Progress and chat records tell "never written" from "written empty": a grid
// whose letter array is absent has never been set up, one whose array is empty
// has. An absent field reads as an empty value, so code that does not care
// simply uses it; code that does asks present().
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

namespace chabaka {

template <class T> class Maybe {
public:
    using value_type = T;

    Maybe() = default;
    Maybe(T value) : m_value(std::move(value)), m_present(true) {}
    template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, Maybe> &&
             !std::is_same_v<std::remove_cvref_t<U>, T> && std::is_convertible_v<U&&, T>)
        Maybe(U&& value)
        : m_value(std::forward<U>(value)), m_present(true) {}

    // Assigning a value makes the field present; `= {}` makes it absent again.
    template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, Maybe> && std::is_assignable_v<T&, U&&>) Maybe&
    operator=(U&& value) {
        m_value = std::forward<U>(value);
        m_present = true;
        return *this;
    }

    bool present() const { return m_present; }
    bool absent() const { return !m_present; }
    // Back to absent, with an empty value.
    void reset() {
        m_value = T{};
        m_present = false;
    }

    // The value; an empty one when absent.
    const T& get() const { return m_value; }
    operator const T&() const { return m_value; }
    const T* operator->() const { return &m_value; }
    const T& operator*() const { return m_value; }
    // Changing the value makes the field present.
    T& set() {
        m_present = true;
        return m_value;
    }

    // Container conveniences, so an array field reads like the array itself.
    // Element access never changes presence: an absent array has no elements.
    auto size() const { return m_value.size(); }
    bool empty() const { return m_value.empty(); }
    auto begin() const { return m_value.begin(); }
    auto end() const { return m_value.end(); }
    auto begin() { return m_value.begin(); }
    auto end() { return m_value.end(); }
    decltype(auto) operator[](std::size_t i) const { return m_value[i]; }
    decltype(auto) operator[](std::size_t i) { return m_value[i]; }
    template <class U> void push_back(U&& item) { set().push_back(std::forward<U>(item)); }
    template <class... A> decltype(auto) emplace_back(A&&... args) {
        return set().emplace_back(std::forward<A>(args)...);
    }

    // Equal fields agree on presence and value.
    friend bool operator==(const Maybe& a, const Maybe& b) = default;
    // Against a plain value: compares the value only (absent reads as empty).
    friend bool operator==(const Maybe& a, const T& b) { return a.m_value == b; }
    friend bool operator==(const Maybe& a, const char* b) requires std::is_same_v<T, std::string> {
        return a.m_value == b;
    }

private:
    T m_value{};
    bool m_present = false;
};

// Texts that may be absent: these read and concatenate like std::string.
inline std::string operator+(const Maybe<std::string>& a, const std::string& b) {
    return a.get() + b;
}
inline std::string operator+(const std::string& a, const Maybe<std::string>& b) {
    return a + b.get();
}
inline std::string operator+(const Maybe<std::string>& a, const char* b) {
    return a.get() + b;
}
inline std::string operator+(const char* a, const Maybe<std::string>& b) {
    return a + b.get();
}

} // namespace chabaka
