// Errors as values where they cross a boundary (database, web, files).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace chabaka {

// Success, or an error text meant for the log. A "missing" failure marks an
// absent file or record: callers fall back quietly instead of logging it.
class [[nodiscard]] Status {
public:
    Status() = default;
    static Status failure(std::string text) { return Status(std::move(text)); }
    static Status missing(std::string text) {
        Status s(std::move(text));
        s.m_missing = true;
        return s;
    }

    bool ok() const { return !m_error.has_value(); }
    bool isMissing() const { return m_missing; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const {
        static const std::string kNone;
        return m_error ? *m_error : kNone;
    }

private:
    explicit Status(std::string text) : m_error(std::move(text)) {}
    std::optional<std::string> m_error;
    bool m_missing = false;
};

// A value or an error text; a small stand-in for std::expected.
template <typename T> class [[nodiscard]] Expected {
public:
    Expected(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
    static Expected failure(std::string text) { return Expected(ErrorTag{}, std::move(text)); }
    static Expected missing(std::string text) {
        Expected e(ErrorTag{}, std::move(text));
        e.m_missing = true;
        return e;
    }
    // Only from a failed Status: a success carries no value to hold.
    Expected(const Status& status)
        : m_data(std::in_place_index<1>, status.error()), m_missing(status.isMissing()) {}

    bool ok() const { return m_data.index() == 0; }
    bool isMissing() const { return m_missing; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(m_data); }
    const T& value() const { return std::get<0>(m_data); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const std::string& error() const {
        static const std::string kNone;
        return ok() ? kNone : std::get<1>(m_data);
    }
    Status status() const {
        if (ok())
            return Status();
        return m_missing ? Status::missing(error()) : Status::failure(error());
    }

private:
    struct ErrorTag {};
    Expected(ErrorTag, std::string text) : m_data(std::in_place_index<1>, std::move(text)) {}
    std::variant<T, std::string> m_data;
    bool m_missing = false;
};

} // namespace chabaka
