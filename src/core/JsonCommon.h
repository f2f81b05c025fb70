// Shared pieces of the two JSON paths (tree and text): the record concept,
// field-type traits, and error places.
#pragma once

#include "core/Maybe.h"

#include <any>
#include <cstdint>
#include <list>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace chabaka {

namespace json_detail {
struct Probe {
    template <class X> void operator()(const char*, X&) {}
};
} // namespace json_detail

// A record type: one with a `fields` list.
template <class T>
concept JsonRecord = requires(T& t, json_detail::Probe& p) {
    T::fields(p, t);
};

namespace json_detail {

template <class T> struct IsMaybe : std::false_type {};
template <class T> struct IsMaybe<Maybe<T>> : std::true_type {};

// An absent flag is left out when written: a flag added to a shared record
// stays unseen by readers (and server rules) that do not know it.
template <class X> bool leftOut(const X& v) {
    if constexpr (std::is_same_v<X, Maybe<bool>>)
        return v.absent();
    else
        return false;
}
template <class T> struct IsSequence : std::false_type {};
template <class T> struct IsSequence<std::vector<T>> : std::true_type {};
template <class T> struct IsSequence<std::list<T>> : std::true_type {};
template <class> inline constexpr bool kAlwaysFalse = false;

// Where in the record a value sits, kept as a stack and only spelled out for
// an error message.
class Path {
public:
    void push(const char* key) { m_segments.emplace_back(key); }
    void push(size_t index) { m_segments.emplace_back(index); }
    void pop() { m_segments.pop_back(); }
    std::string text() const;

private:
    std::vector<std::variant<const char*, size_t>> m_segments;
};

// Thrown inside the readers only; the public functions turn it into an error value.
struct ReadFailure {
    std::string message;
};

[[noreturn]] void fail(const Path& path, const char* expected, const char* found);

} // namespace json_detail
} // namespace chabaka
