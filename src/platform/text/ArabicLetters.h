// Which texts count as Arabic: those holding at least one letter of a list
// (the global letter list, by default the Arabic alphabet). The list is given
// either as UTF-8 strings (one letter each) or as a string of code points.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace chabaka::text {

// The letters of the Arabic alphabet, hamza forms, taa marbuta and alef
// maqsura included (U+0621-U+063A, U+0641-U+064A), one UTF-8 string each.
const std::vector<std::string>& defaultArabicLetters();
// The same letters as code points.
std::u32string_view defaultArabicLetterCodes();

// True when text holds one of the letters. An empty letter never matches.
bool containsArabic(std::string_view text, const std::vector<std::string>& letters);
bool containsArabic(std::string_view text, std::u32string_view letters);
inline bool containsArabic(std::string_view text) {
    return containsArabic(text, defaultArabicLetterCodes());
}

// How many letters of the list the text holds (each occurrence counts).
std::size_t countArabic(std::string_view text, const std::vector<std::string>& letters);
std::size_t countArabic(std::string_view text, std::u32string_view letters);
inline std::size_t countArabic(std::string_view text) {
    return countArabic(text, defaultArabicLetterCodes());
}

} // namespace chabaka::text
