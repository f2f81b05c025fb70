// UTF-8 helpers. Invalid bytes (stray continuation bytes, truncated or overlong
// sequences, surrogates, values above U+10FFFF) decode as U+FFFD, one per bad
// byte, so any input is safe to pass in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace chabaka::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[pos] and moves pos past it (by one byte on an
// invalid sequence). pos must be below text.size().
char32_t next(std::string_view text, std::size_t& pos);

std::u32string decode(std::string_view text);
void append(std::string& out, char32_t cp); // invalid code points append U+FFFD
std::string encode(char32_t cp);
std::string encode(std::u32string_view text);

// Number of code points (as decode counts them).
std::size_t length(std::string_view text);
// Byte offset of code point index `index`, or text.size() when past the end.
std::size_t byteOffset(std::string_view text, std::size_t index);
// `count` code points from code point `start`, clamped to the text.
std::string substr(std::string_view text, std::size_t start,
                   std::size_t count = std::string_view::npos);
// The same text with invalid bytes replaced.
std::string sanitize(std::string_view text);

} // namespace chabaka::utf8
