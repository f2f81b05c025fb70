/*
 * Converts between UTF-8 and code points and cuts text by code point index. Everything that reads
 * text goes through next(), which moves a byte position forward and yields kReplacement for
 * malformed input; everything that encodes code points goes through append().
 */
#include "platform/text/Utf8.h"

namespace chabaka::utf8 {

namespace {

bool isContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

} // namespace

// `pos` must be below text.size(). It moves by at least one byte on every path, which is what ends
// the callers' loops.
char32_t next(std::string_view text, std::size_t& pos) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    // The smallest value that needs this length; a lower result is an overlong encoding. C0 AF,
    // for one, decodes to 0x2F, below 0x80, and is refused.
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    if (pos + len > text.size()) {
        ++pos;
        return kReplacement;
    }
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + i]);
        if (!isContinuation(b)) {
            // Only the lead byte is skipped, so the bytes after it are read afresh: E2 82 41 gives
            // two replacements and then 'A'.
            ++pos;
            return kReplacement;
        }
        // Each continuation byte adds six bits: D8 A7 starts as 0x18, then 0x600 | 0x27 gives
        // U+0627.
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += len;
    return cp;
}

std::u32string decode(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();)
        out.push_back(next(text, pos));
    return out;
}

void append(std::string& out, char32_t cp) {
    // Surrogates and values past U+10FFFF have no valid encoding, so they are replaced before a
    // length is chosen.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string encode(char32_t cp) {
    std::string out;
    append(out, cp);
    return out;
}

std::string encode(std::u32string_view text) {
    std::string out;
    // Two bytes per code point is only an estimate; the string grows when more are needed.
    out.reserve(text.size() * 2);
    for (char32_t cp : text)
        append(out, cp);
    return out;
}

std::size_t length(std::string_view text) {
    std::size_t n = 0;
    // Counts steps of next(), so a malformed byte skipped on its own counts as one, matching the
    // size of decode()'s result.
    for (std::size_t pos = 0; pos < text.size(); ++n)
        next(text, pos);
    return n;
}

// An index past the end gives text.size().
std::size_t byteOffset(std::string_view text, std::size_t index) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < index && pos < text.size(); ++i)
        next(text, pos);
    return pos;
}

std::string substr(std::string_view text, std::size_t start, std::size_t count) {
    const std::size_t from = byteOffset(text, start);
    std::size_t to = from;
    // Stops at the end of the text, so an oversized count simply takes the rest.
    for (std::size_t i = 0; i < count && to < text.size(); ++i)
        next(text, to);
    return sanitize(text.substr(from, to - from));
}

std::string sanitize(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t cp = next(text, pos);
        // A properly encoded kReplacement in the text also lands here and is written back as the
        // same character; other valid sequences are copied byte for byte.
        if (cp == kReplacement)
            append(out, kReplacement);
        else
            out.append(text.substr(start, pos - start));
    }
    return out;
}

} // namespace chabaka::utf8
