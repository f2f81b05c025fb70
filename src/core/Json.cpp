#include "core/Json.h"

#include <cstdio>

namespace chabaka::json_detail {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one
// (overlong forms, surrogates and values above U+10FFFF included).
size_t utf8Length(std::string_view s, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    if (c < 0x80)
        return 1;
    size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            lo = 0xA0;
        else if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi)
        return 0;
    for (size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    return n;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

} // namespace

void appendQuoted(std::string& out, std::string_view s) {
    out += '"';
    size_t i = 0;
    while (i < s.size()) {
        // Copy the run that needs no escaping in one go.
        size_t start = i;
        while (i < s.size()) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c < 0x20 || c == '"' || c == '\\')
                break;
            if (c < 0x80) {
                ++i;
                continue;
            }
            size_t n = utf8Length(s, i);
            if (n == 0)
                break;
            i += n;
        }
        out.append(s.data() + start, i - start);
        if (i >= s.size())
            break;
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += kReplacement; // a byte that starts no valid sequence
            }
        }
        ++i;
    }
    out += '"';
}

std::string validUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        size_t n = utf8Length(s, i);
        if (n == 0)
            break;
        i += n;
    }
    if (i == s.size())
        return std::string(s);
    std::string out(s.substr(0, i));
    while (i < s.size()) {
        size_t n = utf8Length(s, i);
        if (n == 0) {
            out += kReplacement;
            ++i;
        } else {
            out.append(s.data() + i, n);
            i += n;
        }
    }
    return out;
}

std::string Path::text() const {
    std::string out;
    for (const auto& seg : m_segments) {
        if (const auto* key = std::get_if<const char*>(&seg)) {
            if (!out.empty())
                out += '.';
            out += *key;
        } else {
            out += '[' + std::to_string(std::get<size_t>(seg)) + ']';
        }
    }
    return out.empty() ? "the top level" : out;
}

void fail(const Path& path, const char* expected, const char* found) {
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
