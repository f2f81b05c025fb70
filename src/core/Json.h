// The one JSON form of every record in Records.h.
//
// Keys are the field names in declaration order; integers are 32-bit; texts
// are UTF-8 strings; an absent text or array is written as "" or []. Reading
// ignores unknown keys; a missing or null key leaves the field as it was built
// (0, false, empty, or absent for a Maybe). A value of the wrong type is an
// error, reported with its place in the record; nothing throws to the caller.
//
// Two paths share each record's field list: a JSON tree (toJson, fromJson) for
// the database, and text read and written directly (toJsonText, fromJsonText,
// JsonText.h) for the files, which are large and saved often. Both agree.
#pragma once

#include "core/JsonCommon.h"
#include "core/JsonFast.h"
#include "core/JsonText.h"
#include "platform/device/Status.h"

#include <nlohmann/json.hpp>

#include <any>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace chabaka {

using OrderedJson = nlohmann::ordered_json;

namespace json_detail {

// s if it is valid UTF-8, else a copy with U+FFFD for each bad sequence.
std::string validUtf8(std::string_view s);

// ---- Writing a tree ------------------------------------------------------

template <class X> void writeTree(OrderedJson& j, const X& v);

struct TreeWriter {
    OrderedJson& out;
    template <class X> void operator()(const char* key, const X& v) {
        if (!leftOut(v))
            writeTree(out[key], v);
    }
};

template <class X> void writeTree(OrderedJson& j, const X& v) {
    if constexpr (std::is_same_v<X, bool>) {
        j = v;
    } else if constexpr (std::is_same_v<X, int32_t>) {
        j = v;
    } else if constexpr (std::is_same_v<X, std::string>) {
        j = validUtf8(v);
    } else if constexpr (IsMaybe<X>::value) {
        writeTree(j, v.get());
    } else if constexpr (std::is_same_v<X, std::vector<std::any>>) {
        j = OrderedJson::array();
        for (size_t i = 0; i < v.size(); ++i)
            j.push_back(OrderedJson::object());
    } else if constexpr (IsSequence<X>::value) {
        j = OrderedJson::array();
        for (const auto& item : v)
            writeTree(j.emplace_back(), item);
    } else if constexpr (JsonRecord<X>) {
        j = OrderedJson::object();
        TreeWriter w{j};
        X::fields(w, v);
    } else {
        static_assert(kAlwaysFalse<X>, "no JSON form for this field type");
    }
}

// ---- Reading -------------------------------------------------------------

template <class J, class X> void readValue(const J& j, X& v, Path& path);

template <class J> struct Reader {
    const J& in;
    Path& path;
    template <class X> void operator()(const char* key, X& field) {
        auto it = in.find(key);
        if (it == in.end() || it->is_null())
            return;
        path.push(key);
        readValue(*it, field, path);
        path.pop();
    }
};

template <class J> int32_t readInt(const J& j, const Path& path) {
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    if (j.is_number_unsigned()) {
        auto u = j.template get<uint64_t>();
        if (u <= static_cast<uint64_t>(hi))
            return static_cast<int32_t>(u);
    } else if (j.is_number_integer()) {
        auto i = j.template get<int64_t>();
        if (i >= lo && i <= hi)
            return static_cast<int32_t>(i);
    } else if (j.is_number_float()) {
        // Some writers store whole numbers as 3.0.
        double d = j.template get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && d >= lo && d <= hi)
            return static_cast<int32_t>(d);
    }
    fail(path, "a 32-bit integer", j.type_name());
}

template <class J, class X> void readValue(const J& j, X& v, Path& path) {
    if constexpr (std::is_same_v<X, bool>) {
        if (!j.is_boolean())
            fail(path, "a boolean", j.type_name());
        v = j.template get<bool>();
    } else if constexpr (std::is_same_v<X, int32_t>) {
        v = readInt(j, path);
    } else if constexpr (std::is_same_v<X, std::string>) {
        if (!j.is_string())
            fail(path, "a string", j.type_name());
        v = j.template get_ref<const std::string&>();
    } else if constexpr (IsMaybe<X>::value) {
        readValue(j, v.set(), path);
    } else if constexpr (std::is_same_v<X, std::vector<std::any>>) {
        v.clear(); // run-time pictures: whatever was written means nothing here
    } else if constexpr (IsSequence<X>::value) {
        if (!j.is_array())
            fail(path, "an array", j.type_name());
        v.clear();
        if constexpr (requires { v.reserve(size_t{}); })
            v.reserve(j.size());
        size_t i = 0;
        for (const auto& item : j) {
            auto& slot = v.emplace_back();
            // A hole in a stored array reads as an empty element.
            if (!item.is_null()) {
                path.push(i);
                readValue(item, slot, path);
                path.pop();
            }
            ++i;
        }
    } else if constexpr (JsonRecord<X>) {
        if (!j.is_object())
            fail(path, "an object", j.type_name());
        Reader<J> r{j, path};
        X::fields(r, v);
    } else {
        static_assert(kAlwaysFalse<X>, "no JSON form for this field type");
    }
}

// The text as a JSON tree; malformed text is an error value.
Expected<OrderedJson> parse(std::string_view text);

} // namespace json_detail

// ---- The interface ---------------------------------------------------------

template <JsonRecord T> OrderedJson toJson(const T& record) {
    OrderedJson j;
    json_detail::writeTree(j, record);
    return j;
}

// Compact text, the same as toJson(record).dump().
template <JsonRecord T> std::string toJsonText(const T& record) {
    json_detail::TextSink out;
    json_detail::writeText(out, record);
    return out.take();
}

// The same into `out`, replacing its text and reusing its storage.
template <JsonRecord T> void toJsonText(const T& record, std::string& out) {
    json_detail::TextSink sink(std::move(out));
    json_detail::writeText(sink, record);
    out = sink.take();
}

// Indented text (four spaces), for the files meant to be read by people.
template <JsonRecord T> std::string toJsonTextIndented(const T& record) {
    return toJson(record).dump(4);
}

template <JsonRecord T, class J> Expected<T> fromJson(const J& json) {
    T record{};
    json_detail::Path path;
    try {
        if (!json.is_object())
            json_detail::fail(path, "an object", json.type_name());
        json_detail::readValue(json, record, path);
    } catch (const json_detail::ReadFailure& e) {
        return Expected<T>::failure(e.message);
    } catch (const std::exception& e) {
        return Expected<T>::failure(e.what());
    }
    return record;
}

namespace json_detail {

// The strict reader alone: every syntax and type error with its place.
template <JsonRecord T> Expected<T> readStrict(std::string_view text) {
    T record{};
    Path path;
    try {
        Cursor cursor(text);
        if (cursor.peek() != '{')
            fail(path, "an object", cursor.nextTypeName());
        readText(cursor, record, path);
        cursor.expectEnd();
    } catch (const ReadFailure& e) {
        return Expected<T>::failure(e.message);
    } catch (const std::exception& e) {
        return Expected<T>::failure(e.what());
    }
    return record;
}

} // namespace json_detail

template <JsonRecord T> Expected<T> fromJsonText(std::string_view text) {
    if constexpr (json_detail::FastReadable<T>) {
        T fast{};
        if (json_detail::readFast(text, fast))
            return fast;
        // Refused: the strict reader says why, in its own words.
    }
    return json_detail::readStrict<T>(text);
}

} // namespace chabaka
