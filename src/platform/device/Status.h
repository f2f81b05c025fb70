// Errors as values where they cross a boundary (database, web, files).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace chabaka {

// Success, or an error text meant for the log.
class Status {
public:
    Status() = default;
    static Status failure(std::string text) { return Status(std::move(text)); }

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const std::string& error() const {
        static const std::string kNone;
        return m_error ? *m_error : kNone;
    }

private:
    explicit Status(std::string text) : m_error(std::move(text)) {}
    std::optional<std::string> m_error;
};

// A value or an error text; a small stand-in for std::expected.
template <typename T> class Expected {
public:
    Expected(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
    static Expected failure(std::string text) { return Expected(ErrorTag{}, std::move(text)); }
    Expected(const Status& status) : m_data(std::in_place_index<1>, status.error()) {}

    bool ok() const { return m_data.index() == 0; }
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
    Status status() const { return ok() ? Status() : Status::failure(error()); }

private:
    struct ErrorTag {};
    Expected(ErrorTag, std::string text) : m_data(std::in_place_index<1>, std::move(text)) {}
    std::variant<T, std::string> m_data;
};

} // namespace chabaka
