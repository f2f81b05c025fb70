/*
 * Supplies the parts of JSON text handling that do not depend on a record type: escaping strings
 * for output, and scanning values out of input. On the way out, putQuoted fills space reserved
 * from a TextSink and replaces bytes that are not UTF-8, so writing cannot fail on a bad string.
 * On the way in, a Cursor moves one position forward through the text, and every read starts where
 * the last one stopped. Input is held to stricter rules than output: malformed bytes, escapes or
 * literals throw ReadFailure. Strings and keys have a quick path for plain text and fall back to a
 * slower one.
 */
#include "core/JsonText.h"
#include "core/Json.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace chabaka::json_detail {

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one
// (overlong forms, surrogates and values above U+10FFFF included).
inline size_t utf8Length(std::string_view s, size_t i) {
    // Through unsigned char, because a plain char may be signed and bytes from 0x80 up would then
    // compare as negative.
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    if (c < 0x80)
        return 1;
    size_t n;
    // The range allowed for the second byte. Some lead bytes narrow it: E0 80 would be an overlong
    // form, ED A0 starts a surrogate, and F4 90 lies above U+10FFFF.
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
        // Stray continuation bytes, C0 and C1 (which could only start overlong forms) and F5
        // upwards.
        return 0;
    }
    // Must come before the continuation bytes are looked at; a sequence cut off by the end of the
    // text counts as invalid.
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
constexpr int kMaxDepth = 512;

// Appends cp as one to four bytes: U+0645 gives 0xC0 | 0x19 and 0x80 | 0x05, that is D9 85. It
// does no checking, so the caller has to rule out surrogates and values above U+10FFFF.
void putUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

// ---- Writing ---------------------------------------------------------------

void TextSink::grow(size_t n) {
    // Doubling keeps repeated growth cheap, and the second term guarantees that n more bytes fit
    // even when the buffer is empty or n is large. With 100000 bytes of buffer, 99990 used and 50
    // wanted, the choice is between 200000 and 165576, so it becomes 200000.
    m_buf.resize(std::max(m_buf.size() * 2, m_len + n + 64 * 1024));
}

// Reserves once for the worst case and then writes through a bare pointer with no further bounds
// checks. Any new escape must therefore stay within six output bytes per input byte, and nothing
// may touch `out` before the commit, since growing the buffer would leave p dangling.
void putQuoted(TextSink& out, std::string_view s) {
    // Worst case: every byte a control character written as \u00XX.
    char* p = out.reserve(s.size() * 6 + 2);
    *p++ = '"';
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            *p++ = static_cast<char>(c);
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF && i + 1 < s.size() &&
            (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
            // Two-byte letters (Arabic among them) are the common case.
            *p++ = static_cast<char>(c);
            *p++ = s[i + 1];
            i += 2;
            continue;
        }
        if (c >= 0x80) {
            // Advances a single byte on failure, so decoding picks up again at the earliest
            // possible place: E2 82 41 becomes two replacement characters followed by 'A'.
            size_t n = utf8Length(s, i);
            if (n == 0) {
                std::memcpy(p, kReplacement.data(), kReplacement.size());
                p += kReplacement.size();
                ++i;
            } else {
                std::memcpy(p, s.data() + i, n);
                p += n;
                i += n;
            }
            continue;
        }
        *p++ = '\\';
        switch (c) {
        case '"':
            *p++ = '"';
            break;
        case '\\':
            *p++ = '\\';
            break;
        case '\b':
            *p++ = 'b';
            break;
        case '\f':
            *p++ = 'f';
            break;
        case '\n':
            *p++ = 'n';
            break;
        case '\r':
            *p++ = 'r';
            break;
        case '\t':
            *p++ = 't';
            break;
        default: {
            static constexpr char kHex[] = "0123456789abcdef";
            *p++ = 'u';
            *p++ = '0';
            *p++ = '0';
            *p++ = kHex[c >> 4];
            *p++ = kHex[c & 0xF];
        }
        }
        ++i;
    }
    *p++ = '"';
    // The sink learns its new length from p; until this call the bytes written do not count as
    // content.
    out.commit(p);
}

// Returns a copy of s with each invalid byte turned into U+FFFD. The first loop only measures the
// valid prefix, so a clean string costs one scan and one copy; otherwise the prefix is kept and
// repair starts at the first bad byte.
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

// ---- Reading ---------------------------------------------------------------

Cursor::Cursor(std::string_view text) : m_text(text) {
    if (m_text.starts_with("\xEF\xBB\xBF")) // a byte-order mark, as some editors write
        m_pos = 3;
}

void Cursor::syntaxError(const char* what) const {
    throw ReadFailure{"malformed JSON: " + std::string(what) + " at byte " + std::to_string(m_pos)};
}

void Cursor::expect(char c) {
    // A failed consume has already skipped white space, so the offset reported is that of the
    // unexpected byte itself.
    if (!consume(c)) {
        char what[32];
        std::snprintf(what, sizeof what, "expected '%c'", c);
        syntaxError(m_pos < m_text.size() ? what : "unexpected end");
    }
}

void Cursor::expectEnd() {
    // peek gives '\0' both at the end and for a real zero byte in the text; the position check
    // tells the two apart.
    if (peek() != '\0' || m_pos < m_text.size())
        syntaxError("text after the value");
}

// Does not skip white space, so callers peek first. Only the word's own length is compared: in
// "nullx" the x is left for whatever is read next to reject.
void Cursor::literal(std::string_view word) {
    if (m_text.substr(m_pos, word.size()) != word)
        syntaxError("invalid literal");
    m_pos += word.size();
}

// A value starting with 'n' is committed to being null: "nul" throws instead of returning false.
bool Cursor::consumeNull() {
    if (peek() != 'n')
        return false;
    literal("null");
    return true;
}

// Anything that does not start with 't' has to be "false", or literal throws.
bool Cursor::readBool() {
    if (peek() == 't') {
        literal("true");
        return true;
    }
    literal("false");
    return false;
}

// Looks without consuming. Text that cannot start a value throws here, so a caller building a
// type-mismatch message reports broken syntax in preference to a wrong type.
const char* Cursor::nextTypeName() {
    switch (peek()) {
    case '{':
        return "object";
    case '[':
        return "array";
    case '"':
        return "string";
    case 't':
    case 'f':
        return "boolean";
    case 'n':
        return "null";
    case '\0':
        syntaxError("unexpected end");
    default:
        if (m_text[m_pos] == '-' || (m_text[m_pos] >= '0' && m_text[m_pos] <= '9'))
            return "number";
        syntaxError("invalid value");
    }
}

// Checks the JSON number grammar by hand first, then converts the span. Broken syntax throws,
// while a well-formed number that does not fit returns false with `out` untouched and the cursor
// already past it; skipValue relies on that to skip numbers of any size.
bool Cursor::readInt(int32_t& out) {
    skipSpace();
    const size_t start = m_pos;
    auto digit = [&] {
        return m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9';
    };
    auto digits = [&] {
        if (!digit())
            syntaxError("invalid number");
        while (digit())
            ++m_pos;
    };
    if (m_pos < m_text.size() && m_text[m_pos] == '-')
        ++m_pos;
    // A leading zero stands alone, as JSON requires: for "012" the number ends after the 0, and
    // the caller then stumbles over the 1.
    if (m_pos < m_text.size() && m_text[m_pos] == '0')
        ++m_pos;
    else
        digits();
    bool whole = true;
    if (m_pos < m_text.size() && m_text[m_pos] == '.') {
        ++m_pos;
        digits();
        whole = false;
    }
    if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
        ++m_pos;
        if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-'))
            ++m_pos;
        digits();
        whole = false;
    }
    const char* first = m_text.data() + start;
    const char* last = m_text.data() + m_pos;
    if (whole) {
        int64_t v = 0;
        auto r = std::from_chars(first, last, v);
        // The conversion runs in 64 bits so that values just outside 32 bits are seen as such;
        // longer ones, which overflow even that, come back as an error code.
        if (r.ec != std::errc() || v < std::numeric_limits<int32_t>::min() ||
            v > std::numeric_limits<int32_t>::max())
            return false;
        out = static_cast<int32_t>(v);
        return true;
    }
    // Some writers store whole numbers as 3.0.
    double d = 0;
    auto r = std::from_chars(first, last, d);
    // 1e2 passes as 100, while 3.5 fails the trunc test and 1e400 fails in from_chars. The range
    // test has to precede the cast, because casting an out-of-range double to an integer is
    // undefined.
    if (r.ec != std::errc() || !std::isfinite(d) || std::trunc(d) != d ||
        d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max())
        return false;
    out = static_cast<int32_t>(d);
    return true;
}

void Cursor::readString(std::string& out) {
    expect('"');
    const size_t start = m_pos;
    // Fast path: no escapes; validate UTF-8 as we go.
    while (m_pos < m_text.size()) {
        unsigned char c = static_cast<unsigned char>(m_text[m_pos]);
        if (c == '"') {
            out.assign(m_text.data() + start, m_pos - start);
            ++m_pos;
            return;
        }
        if (c == '\\')
            break;
        if (c < 0x20)
            syntaxError("control character in string");
        if (c < 0x80) {
            ++m_pos;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF && m_pos + 1 < m_text.size() &&
            (static_cast<unsigned char>(m_text[m_pos + 1]) & 0xC0) == 0x80) {
            m_pos += 2; // two-byte letters, Arabic among them, are the common case
            continue;
        }
        size_t n = utf8Length(m_text, m_pos);
        if (n == 0)
            syntaxError("invalid UTF-8 in string");
        m_pos += n;
    }
    if (m_pos >= m_text.size())
        syntaxError("unterminated string");
    // The cursor stands on the first backslash, and everything from start up to it has been
    // validated.
    readStringSlow(out, start);
}

// Takes over from readString at the first escape: copies the checked prefix, then decodes piece by
// piece into `out`. If it throws, `out` holds a partial string.
void Cursor::readStringSlow(std::string& out, size_t start) {
    out.assign(m_text.data() + start, m_pos - start);
    // Reads exactly four hex digits, with the cursor just past the 'u'.
    auto hex4 = [&]() -> uint32_t {
        if (m_pos + 4 > m_text.size())
            syntaxError("unterminated string");
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            char h = m_text[m_pos++];
            v <<= 4;
            if (h >= '0' && h <= '9')
                v |= static_cast<uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f')
                v |= static_cast<uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                v |= static_cast<uint32_t>(h - 'A' + 10);
            else
                syntaxError("invalid \\u escape");
        }
        return v;
    };
    while (m_pos < m_text.size()) {
        unsigned char c = static_cast<unsigned char>(m_text[m_pos]);
        if (c == '"') {
            ++m_pos;
            return;
        }
        if (c < 0x20)
            syntaxError("control character in string");
        if (c >= 0x80) {
            size_t n = utf8Length(m_text, m_pos);
            if (n == 0)
                syntaxError("invalid UTF-8 in string");
            out.append(m_text.data() + m_pos, n);
            m_pos += n;
            continue;
        }
        // Stepping over the byte here serves both plain characters and the backslash, leaving the
        // cursor on the escape letter.
        ++m_pos;
        if (c != '\\') {
            out += static_cast<char>(c);
            continue;
        }
        if (m_pos >= m_text.size())
            syntaxError("unterminated string");
        char e = m_text[m_pos++];
        switch (e) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case '/':
            out += '/';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            uint32_t cp = hex4();
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (m_text.substr(m_pos, 2) != "\\u")
                    syntaxError("lone surrogate in \\u escape");
                m_pos += 2;
                uint32_t low = hex4();
                if (low < 0xDC00 || low > 0xDFFF)
                    syntaxError("lone surrogate in \\u escape");
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                syntaxError("lone surrogate in \\u escape");
            }
            putUtf8(out, cp);
            break;
        }
        default:
            syntaxError("invalid escape");
        }
    }
    syntaxError("unterminated string");
}

// The returned view may point into m_keyScratch, which the next readKey or skipValue can
// overwrite. Compare the key before reading the value that follows it.
std::string_view Cursor::readKey() {
    if (peek() != '"')
        syntaxError("expected a key");
    // Keys without escapes are read in place.
    size_t open = m_pos + 1;
    size_t close = m_text.find_first_of("\"\\", open);
    if (close != std::string_view::npos && m_text[close] == '"') {
        std::string_view key = m_text.substr(open, close - open);
        bool plain = true;
        for (char ch : key)
            if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x80) {
                // Control characters and non-ASCII bytes need the checks in readString. The cursor
                // has not moved off the opening quote, so that call starts afresh.
                plain = false;
                break;
            }
        if (plain) {
            m_pos = close + 1;
            return key;
        }
    }
    readString(m_keyScratch);
    return m_keyScratch;
}

void Cursor::skipValue() {
    skipValue(0);
}

// Checks the syntax of a whole value and discards it. The outermost value has depth 0, and the
// limit keeps hostile or broken nesting from exhausting the call stack.
void Cursor::skipValue(int depth) {
    if (depth > kMaxDepth)
        syntaxError("nested too deeply");
    switch (peek()) {
    case '{':
        ++m_pos;
        // The empty object is handled apart because the loop demands a key each time round; that
        // also makes a trailing comma, as in {"a":1,}, an error.
        if (consume('}'))
            return;
        do {
            (void)readKey(); // skipped: only its syntax matters
            expect(':');
            skipValue(depth + 1);
        } while (consume(','));
        expect('}');
        return;
    case '[':
        ++m_pos;
        if (consume(']'))
            return;
        do
            skipValue(depth + 1);
        while (consume(','));
        expect(']');
        return;
    case '"':
        readString(m_keyScratch);
        return;
    case 't':
    case 'f':
        (void)readBool(); // skipped: only its syntax matters
        return;
    case 'n':
        literal("null");
        return;
    case '\0':
        syntaxError("unexpected end");
    // Every other first byte is treated as a number, so a stray letter ends in "invalid number".
    default: {
        int32_t ignored;
        (void)readInt(ignored); // checks the number's syntax
    }
    }
}

} // namespace chabaka::json_detail
