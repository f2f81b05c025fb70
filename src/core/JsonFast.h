// A fast first pass for the two large files (content and progress): simdjson
// checks and indexes the text, and the record is filled from its index.
//
// It only ever answers "read" or "not read": on any refusal the caller reads
// the text again with the strict reader of JsonText.h, whose error messages
// (with their places and byte offsets) stay the ones the game logs.
#pragma once

#include "core/Records.h"

#include <string_view>

namespace chabaka::json_detail {

// True when the whole text was read into `out`, with the same result the
// strict reader gives; false leaves `out` in an unspecified state.
bool readFast(std::string_view text, ChabakaData& out);
bool readFast(std::string_view text, PlayerData& out);

template <class T>
concept FastReadable = requires(std::string_view text, T& record) {
    { readFast(text, record) } -> std::same_as<bool>;
};

} // namespace chabaka::json_detail
