/*
 * Words the place of an error in a JSON record, and wraps the throwing nlohmann parser so that
 * malformed text comes back as an error value.
 */
#include "core/Json.h"

namespace chabaka::json_detail {

std::string Path::text() const {
    std::string out;
    for (const auto& seg : m_segments) {
        if (const auto* key = std::get_if<const char*>(&seg)) {
            if (!out.empty())
                out += '.';
            out += *key;
        } else {
            // An index takes no dot before it: "level", 2, "chabaka" becomes "level[2].chabaka".
            out += '[' + std::to_string(std::get<size_t>(seg)) + ']';
        }
    }
    return out.empty() ? "the top level" : out;
}

void fail(const Path& path, const char* expected, const char* found) {
    // fromJson and readStrict catch this and return its message as a failure.
    throw ReadFailure{path.text() + ": expected " + expected + ", found " + found};
}

Expected<OrderedJson> parse(std::string_view text) {
    try {
        return OrderedJson::parse(text.begin(), text.end());
    } catch (const std::exception& e) {
        return Expected<OrderedJson>::failure(std::string("malformed JSON: ") + e.what());
    }
}

} // namespace chabaka::json_detail
