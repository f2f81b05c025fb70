// Which texts count as Arabic: those holding at least one letter of a list
// (the global letter list, by default the Arabic alphabet).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace chabaka::text {

// The letters of the Arabic alphabet, hamza forms and taa marbuta included,
// one UTF-8 string per letter.
const std::vector<std::string>& defaultArabicLetters();

// True when text holds one of the letters (each a UTF-8 string, usually one
// code point). An empty letter never matches.
bool containsArabic(std::string_view text, const std::vector<std::string>& letters);
inline bool containsArabic(std::string_view text) {
    return containsArabic(text, defaultArabicLetters());
}

} // namespace chabaka::text
