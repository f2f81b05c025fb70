// Records to JSON text and back without building a JSON tree in between.
//
// The progress file is written after every letter typed and the content file
// is a few megabytes, so both directions walk the record's field list against
// the text directly. They give the same results as the tree form in Json.h.
#pragma once

#include "core/JsonCommon.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace chabaka::json_detail {

// ---- Writing ---------------------------------------------------------------

// An output buffer that grows in large steps and is written through a pointer.
class TextSink {
public:
    TextSink() = default;
    // Writes into `reuse`'s storage, so that a buffer kept between saves is
    // not allocated and faulted in again each time.
    explicit TextSink(std::string&& reuse) : m_buf(std::move(reuse)) {
        m_buf.resize(m_buf.capacity());
    }
    char* reserve(size_t n) {
        if (m_len + n > m_buf.size()) [[unlikely]]
            grow(n);
        return m_buf.data() + m_len;
    }
    void commit(char* end) { m_len = static_cast<size_t>(end - m_buf.data()); }
    void put(char c) {
        if (m_len == m_buf.size()) [[unlikely]]
            grow(1);
        m_buf[m_len++] = c;
    }
    void put(std::string_view s) {
        char* p = reserve(s.size());
        std::memcpy(p, s.data(), s.size());
        m_len += s.size();
    }
    std::string take() {
        m_buf.resize(m_len);
        m_len = 0;
        return std::move(m_buf);
    }

private:
    void grow(size_t n);
    std::string m_buf;
    size_t m_len = 0;
};

// Writes s as a quoted JSON string; invalid UTF-8 becomes U+FFFD.
void putQuoted(TextSink& out, std::string_view s);

template <class X> void writeText(TextSink& out, const X& v);

struct TextWriter {
    TextSink& out;
    bool first = true;
    // Keys are the records' own ASCII field names: nothing to escape.
    template <class X> void operator()(const char* key, const X& v) {
        if (leftOut(v))
            return;
        out.put(first ? '"' : ',');
        if (!first)
            out.put('"');
        first = false;
        out.put(std::string_view(key));
        out.put(std::string_view("\":"));
        writeText(out, v);
    }
};

template <class X> void writeText(TextSink& out, const X& v) {
    if constexpr (std::is_same_v<X, bool>) {
        out.put(std::string_view(v ? "true" : "false"));
    } else if constexpr (std::is_same_v<X, int32_t>) {
        char* p = out.reserve(12);
        out.commit(std::to_chars(p, p + 12, v).ptr);
    } else if constexpr (std::is_same_v<X, std::string>) {
        putQuoted(out, v);
    } else if constexpr (IsMaybe<X>::value) {
        writeText(out, v.get());
    } else if constexpr (std::is_same_v<X, std::vector<std::any>>) {
        out.put('[');
        for (size_t i = 0; i < v.size(); ++i)
            out.put(std::string_view(i ? ",{}" : "{}"));
        out.put(']');
    } else if constexpr (IsSequence<X>::value) {
        out.put('[');
        bool first = true;
        for (const auto& item : v) {
            if (!first)
                out.put(',');
            first = false;
            writeText(out, item);
        }
        out.put(']');
    } else if constexpr (JsonRecord<X>) {
        out.put('{');
        TextWriter w{out};
        X::fields(w, v);
        out.put('}');
    } else {
        static_assert(kAlwaysFalse<X>, "no JSON form for this field type");
    }
}

// ---- Reading ---------------------------------------------------------------

// A strict JSON reader that hands out one value at a time. Syntax errors
// throw ReadFailure with "malformed JSON" and the byte offset.
class Cursor {
public:
    explicit Cursor(std::string_view text);

    // The next value's first byte after white space, or '\0' at the end.
    char peek() {
        skipSpace();
        return m_pos < m_text.size() ? m_text[m_pos] : '\0';
    }
    // Consumes c if it comes next.
    bool consume(char c) {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    void expect(char c);
    bool consumeNull();
    bool readBool();
    // A number that is a whole 32-bit value; false when it is some other number.
    bool readInt(int32_t& out);
    void readString(std::string& out);
    // An object key; a view into the text when it holds no escapes.
    std::string_view readKey();
    void skipValue();
    void expectEnd();
    // The JSON type name of the next value, for error messages.
    const char* nextTypeName();
    [[noreturn]] void syntaxError(const char* what) const;

private:
    void skipSpace() {
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                return;
            ++m_pos;
        }
    }
    void skipValue(int depth);
    void readStringSlow(std::string& out, size_t start);
    void literal(std::string_view word);

    std::string_view m_text;
    size_t m_pos = 0;
    std::string m_keyScratch;
};

template <class X> void readText(Cursor& c, X& v, Path& path);

template <class X> struct KeyMatcher {
    Cursor& c;
    Path& path;
    std::string_view key;
    bool matched = false;
    template <class F> void operator()(const char* name, F& field) {
        if (matched || key != name)
            return;
        matched = true;
        if (c.consumeNull())
            return; // null reads as missing
        path.push(name);
        readText(c, field, path);
        path.pop();
    }
};

template <class X> void readText(Cursor& c, X& v, Path& path) {
    if constexpr (std::is_same_v<X, bool>) {
        char n = c.peek();
        if (n != 't' && n != 'f')
            fail(path, "a boolean", c.nextTypeName());
        v = c.readBool();
    } else if constexpr (std::is_same_v<X, int32_t>) {
        char n = c.peek();
        if (n != '-' && (n < '0' || n > '9'))
            fail(path, "a 32-bit integer", c.nextTypeName());
        if (!c.readInt(v))
            fail(path, "a 32-bit integer", "number");
    } else if constexpr (std::is_same_v<X, std::string>) {
        if (c.peek() != '"')
            fail(path, "a string", c.nextTypeName());
        c.readString(v);
    } else if constexpr (IsMaybe<X>::value) {
        readText(c, v.set(), path);
    } else if constexpr (std::is_same_v<X, std::vector<std::any>>) {
        v.clear(); // run-time pictures: whatever was written means nothing here
        c.skipValue();
    } else if constexpr (IsSequence<X>::value) {
        if (c.peek() != '[')
            fail(path, "an array", c.nextTypeName());
        c.expect('[');
        v.clear();
        if (c.consume(']'))
            return;
        size_t i = 0;
        do {
            auto& slot = v.emplace_back();
            // A hole in a stored array reads as an empty element.
            if (!c.consumeNull()) {
                path.push(i);
                readText(c, slot, path);
                path.pop();
            }
            ++i;
        } while (c.consume(','));
        c.expect(']');
    } else if constexpr (JsonRecord<X>) {
        if (c.peek() != '{')
            fail(path, "an object", c.nextTypeName());
        c.expect('{');
        if (c.consume('}'))
            return;
        do {
            KeyMatcher<X> m{c, path, c.readKey()};
            c.expect(':');
            X::fields(m, v);
            if (!m.matched)
                c.skipValue(); // keys the record does not declare
        } while (c.consume(','));
        c.expect('}');
    } else {
        static_assert(kAlwaysFalse<X>, "no JSON form for this field type");
    }
}

} // namespace chabaka::json_detail
