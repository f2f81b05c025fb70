#include "core/JsonFast.h"

#include "core/JsonCommon.h"

#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

namespace chabaka::json_detail {

namespace {

using simdjson::dom::element;

// Deeper texts go to the strict reader, which bounds the depth of skipped
// values itself; this keeps the two from disagreeing on deep input.
constexpr size_t kMaxDepth = 512;

template <class X> bool walk(element e, X& v);

bool walkInt(element e, int32_t& v) {
    constexpr int64_t lo = std::numeric_limits<int32_t>::min();
    constexpr int64_t hi = std::numeric_limits<int32_t>::max();
    switch (e.type()) {
    case simdjson::dom::element_type::INT64: {
        const int64_t i = e.get_int64().value_unsafe();
        if (i < lo || i > hi)
            return false;
        v = static_cast<int32_t>(i);
        return true;
    }
    case simdjson::dom::element_type::UINT64: {
        const uint64_t u = e.get_uint64().value_unsafe();
        if (u > static_cast<uint64_t>(hi))
            return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    case simdjson::dom::element_type::DOUBLE: {
        // Some writers store whole numbers as 3.0.
        const double d = e.get_double().value_unsafe();
        if (!std::isfinite(d) || std::trunc(d) != d || d < lo || d > hi)
            return false;
        v = static_cast<int32_t>(d);
        return true;
    }
    default:
        return false;
    }
}

bool walkLevels(simdjson::dom::array a, std::vector<Levels>& v);

template <class X> struct FieldMatcher {
    element value;
    std::string_view key;
    bool matched = false;
    bool ok = true;
    template <class F> void operator()(const char* name, F& field) {
        if (matched || key != name)
            return;
        matched = true;
        if (!value.is_null()) // null reads as missing
            ok = walk(value, field);
    }
};

template <class X> bool walk(element e, X& v) {
    if constexpr (std::is_same_v<X, bool>) {
        return !e.get(v);
    } else if constexpr (std::is_same_v<X, int32_t>) {
        return walkInt(e, v);
    } else if constexpr (std::is_same_v<X, std::string>) {
        std::string_view s;
        if (e.get(s))
            return false;
        v.assign(s.data(), s.size());
        return true;
    } else if constexpr (IsMaybe<X>::value) {
        return walk(e, v.set());
    } else if constexpr (std::is_same_v<X, std::vector<std::any>>) {
        v.clear(); // run-time pictures: whatever was written means nothing here
        return true;
    } else if constexpr (std::is_same_v<X, std::vector<Levels>>) {
        simdjson::dom::array a;
        return !e.get(a) && walkLevels(a, v);
    } else if constexpr (IsSequence<X>::value) {
        simdjson::dom::array a;
        if (e.get(a))
            return false;
        v.clear();
        if constexpr (requires { v.reserve(size_t{}); })
            v.reserve(a.size());
        for (element item : a) {
            auto& slot = v.emplace_back();
            // A hole in a stored array reads as an empty element.
            if (!item.is_null() && !walk(item, slot))
                return false;
        }
        return true;
    } else if constexpr (JsonRecord<X>) {
        simdjson::dom::object o;
        if (e.get(o))
            return false;
        for (simdjson::dom::key_value_pair field : o) {
            FieldMatcher<X> m{field.value, field.key};
            X::fields(m, v);
            if (!m.ok)
                return false;
        }
        return true;
    } else {
        static_assert(kAlwaysFalse<X>, "no JSON form for this field type");
    }
}

// The levels of a content are independent and most of the reading is making
// their strings, so they are read on a few threads at once. The index is
// read-only by then and safe to share. A smaller content is read on this
// thread alone: there the helpers cost more than they save when the machine
// is busy.
constexpr size_t kMaxReaders = 4;
constexpr size_t kGridsToShare = 1000; // about 2 MB of content

bool walkLevels(simdjson::dom::array a, std::vector<Levels>& v) {
    std::vector<element> items;
    items.reserve(a.size());
    for (element item : a)
        items.push_back(item);
    v.clear();
    v.resize(items.size());
    std::atomic<bool> ok = true;
    auto read = [&](size_t first, size_t step) {
        for (size_t i = first; i < items.size() && ok.load(std::memory_order_relaxed); i += step) {
            // A hole in a stored array reads as an empty element.
            if (!items[i].is_null() && !walk(items[i], v[i]))
                ok = false;
        }
    };
    size_t grids = 0;
    for (element item : items) {
        simdjson::dom::array level;
        if (!item["chabaka"].get(level))
            grids += level.size();
    }
    const size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    const size_t readers =
        grids < kGridsToShare ? 1 : std::min({items.size(), hardware, kMaxReaders});
    std::vector<std::thread> helpers;
    try {
        for (size_t r = 1; r < readers; ++r)
            helpers.emplace_back(read, r, readers);
    } catch (const std::system_error&) {
        // Fewer threads than asked for: read it all here once they are done.
    }
    const bool shared = helpers.size() + 1 == readers;
    if (shared)
        read(0, readers);
    for (std::thread& t : helpers)
        t.join();
    if (!shared && ok) {
        v.clear();
        v.resize(items.size());
        read(0, 1);
    }
    return ok;
}

template <class T> bool readWhole(std::string_view text, T& out) {
    if (text.starts_with("\xEF\xBB\xBF")) // a byte-order mark, as some editors write
        text.remove_prefix(3);
    // A parser per call: its buffers are several times the text, and content
    // is read rarely, so they are handed back at once.
    simdjson::dom::parser parser;
    if (parser.allocate(text.size(), kMaxDepth))
        return false;
    element root;
    if (parser.parse(text.data(), text.size()).get(root))
        return false;
    if (!root.is_object())
        return false;
    return walk(root, out);
}

} // namespace

bool readFast(std::string_view text, ChabakaData& out) {
    return readWhole(text, out);
}

bool readFast(std::string_view text, PlayerData& out) {
    return readWhole(text, out);
}

} // namespace chabaka::json_detail
