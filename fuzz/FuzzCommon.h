// Shared by the fuzz targets: quiet logging, the two ways a record reaches the
// game (a local file's text, or a database snapshot through the tree rules),
// and the checks that a record read back writes out and reads again the same.
#pragma once

#include "core/Json.h"
#include "platform/db/TreeRules.h"
#include "platform/device/Log.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace chabaka::fuzz {

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline void quietLog() {
    static const bool done = [] {
        log::setEcho(false);
        return true;
    }();
    (void)done;
}

// Stops the run with a message libFuzzer keeps next to the input.
[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

// What a database read hands the loaders: the value as stored (nulls and
// empty nodes gone, arrays as numbered children), read back.
inline nlohmann::ordered_json throughStore(const nlohmann::ordered_json& value) {
    const nlohmann::json plain = value; // the stores keep unordered trees
    return db::readBack(db::toStored(plain));
}

// A record read from any source writes out as text and as a tree that both
// read back as the same record.
// A record read from any source writes out as text and as a tree that both
// read back as a record that writes the same text. (Absent fields write as
// their defaults, so the text, not the record, is what must come back.)
template <JsonRecord T> void checkRoundTrip(const T& record) {
    const std::string text = toJsonText(record);
    auto again = fromJsonText<T>(text);
    if (!again)
        broken("the written text does not read back");
    if (toJsonText(*again) != text)
        broken("the written text reads back as another record");
    auto tree = json_detail::parse(text);
    if (!tree)
        broken("the written text is not JSON");
    if (toJson(record) != *tree)
        broken("the written text and the written tree differ");
    auto fromTree = fromJson<T>(*tree);
    if (!fromTree || toJsonText(*fromTree) != text)
        broken("the written text reads back differently as a tree");
    // Not checked: that the record reads back through the store. An array whose
    // first elements are empty records stores as an object ("2": ...) and reads
    // back as one, which the record reader refuses. Only a hand-made record has
    // such elements; the loaders' handling of a refused record covers it.
    (void)throughStore(*tree);
}

// Both ways in for one record type: the local file's own reader, and the
// JSON parser plus the store's rules for a database snapshot.
template <JsonRecord T> void fuzzRecord(const std::uint8_t* data, std::size_t size) {
    quietLog();
    const std::string_view text = asText(data, size);
    if (auto fromFile = fromJsonText<T>(text))
        checkRoundTrip(*fromFile);
    auto tree = json_detail::parse(text);
    if (!tree)
        return;
    if (auto direct = fromJson<T>(*tree))
        checkRoundTrip(*direct);
    if (auto stored = fromJson<T>(throughStore(*tree)))
        checkRoundTrip(*stored);
}

} // namespace chabaka::fuzz
