#include "platform/db/TreeRules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace chabaka::db {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Decodes one UTF-8 sequence at `i`; nullopt on malformed input (overlongs,
// surrogates and values above U+10FFFF included).
std::optional<char32_t> decodeUtf8(std::string_view s, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int extra;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return std::nullopt;
    }
    if (i + extra >= s.size())
        return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
        unsigned char d = byte(i + k);
        if ((d & 0xC0) != 0x80)
            return std::nullopt;
        cp = (cp << 6) | (d & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return std::nullopt;
    i += extra + 1;
    return cp;
}

bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();)
        if (!decodeUtf8(s, i))
            return false;
    return true;
}

std::u16string toUtf16(std::string_view s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        auto cp = decodeUtf8(s, i);
        if (!cp) { // not expected for valid keys; keep the byte so order stays total
            out.push_back(static_cast<unsigned char>(s[i++]));
            continue;
        }
        if (*cp >= 0x10000) {
            char32_t v = *cp - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(*cp));
        }
    }
    return out;
}

// `^-?0*[0-9]{1,10}$` within the 32-bit range.
std::optional<std::int64_t> asInt32Key(std::string_view k) {
    std::size_t i = 0;
    bool negative = false;
    if (i < k.size() && k[i] == '-') {
        negative = true;
        ++i;
    }
    if (i == k.size())
        return std::nullopt;
    for (std::size_t j = i; j < k.size(); ++j)
        if (k[j] < '0' || k[j] > '9')
            return std::nullopt;
    while (i + 1 < k.size() && k[i] == '0')
        ++i;
    if (k.size() - i > 10)
        return std::nullopt;
    std::int64_t v = 0;
    for (; i < k.size(); ++i)
        v = v * 10 + (k[i] - '0');
    if (negative)
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return v;
}

// `^(0|[1-9][0-9]*)$`, as an index small enough to matter.
std::optional<std::uint64_t> asArrayIndex(std::string_view k) {
    if (k.empty() || k.size() > 15 || (k.size() > 1 && k[0] == '0'))
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : k) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return v;
}

Status checkValueAt(const json& value, std::size_t depth, std::string& where) {
    if (value.is_object() || value.is_array()) {
        if (!value.empty() && depth + 1 > kMaxDepth)
            return Status::failure("value nests deeper than " + std::to_string(kMaxDepth) +
                                   " levels" + where);
        if (value.is_array()) {
            for (const auto& item : value) {
                Status s = checkValueAt(item, depth + 1, where);
                if (!s)
                    return s;
            }
            return {};
        }
        for (const auto& [key, item] : value.items()) {
            if (!isValidKey(key)) {
                std::string shown = validUtf8(key) ? key.substr(0, 64) : "(not UTF-8)";
                return Status::failure("invalid key \"" + shown + "\"" + where);
            }
            Status s = checkValueAt(item, depth + 1, where);
            if (!s)
                return s;
        }
        return {};
    }
    if (value.is_string() && !validUtf8(value.get_ref<const std::string&>()))
        return Status::failure("text value is not valid UTF-8" + where);
    if (value.is_number_float() && !std::isfinite(value.get<double>()))
        return Status::failure("number value is not finite" + where);
    if (value.is_binary())
        return Status::failure("binary values cannot be stored" + where);
    return {};
}

} // namespace

Path pathOfDocumentId(const std::string& id) {
    Path out;
    std::size_t start = 0;
    while (start <= id.size()) {
        std::size_t slash = id.find('/', start);
        if (slash == std::string::npos)
            slash = id.size();
        if (slash > start)
            out.push_back(id.substr(start, slash - start));
        start = slash + 1;
    }
    return out;
}

bool isValidKey(std::string_view key) {
    if (key.empty() || key.size() > kMaxKeyBytes)
        return false;
    for (char ch : key) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F)
            return false;
        switch (c) {
        case '.':
        case '$':
        case '#':
        case '[':
        case ']':
        case '/':
            return false;
        default:
            break;
        }
    }
    return validUtf8(key);
}

Expected<Path> parsePath(std::string_view text) {
    Path out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t slash = text.find('/', start);
        if (slash == std::string_view::npos)
            slash = text.size();
        if (slash > start) {
            std::string_view key = text.substr(start, slash - start);
            if (!isValidKey(key)) {
                std::string shown = validUtf8(key) ? std::string(key.substr(0, 64)) : "(not UTF-8)";
                return Expected<Path>::failure("invalid key \"" + shown + "\" in path");
            }
            out.emplace_back(key);
            if (out.size() > kMaxDepth)
                return Expected<Path>::failure("path has more than " + std::to_string(kMaxDepth) +
                                               " segments");
        }
        start = slash + 1;
    }
    return out;
}

std::string joinPath(const Path& path, std::size_t count) {
    std::string out;
    count = std::min(count, path.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            out += '/';
        out += path[i];
    }
    return out;
}

Status checkValue(const json& value, std::size_t depth) {
    std::string where;
    return checkValueAt(value, depth, where);
}

json toStored(const json& value) {
    if (value.is_array()) {
        json out = json::object();
        for (std::size_t i = 0; i < value.size(); ++i) {
            json item = toStored(value[i]);
            if (!item.is_null())
                out[std::to_string(i)] = std::move(item);
        }
        // Not `empty ? json() : out`: that copies the subtree at every level.
        if (out.empty())
            return json();
        return out;
    }
    if (value.is_object()) {
        json out = json::object();
        for (const auto& [key, item] : value.items()) {
            json stored = toStored(item);
            if (!stored.is_null())
                out[key] = std::move(stored);
        }
        if (out.empty())
            return json();
        return out;
    }
    if (value.is_discarded())
        return json();
    return value;
}

json parseStoredText(std::string_view text) {
    // Count the nesting on the text first: a tree too deep is never built.
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxTextNesting)
                return json(json::value_t::discarded);
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return json::parse(text, nullptr, false);
}

ordered_json readBack(const json& stored) {
    if (!stored.is_object()) {
        if (stored.is_null())
            return ordered_json();
        switch (stored.type()) {
        case json::value_t::string:
            return stored.get_ref<const std::string&>();
        case json::value_t::boolean:
            return stored.get<bool>();
        case json::value_t::number_integer:
            return stored.get<std::int64_t>();
        case json::value_t::number_unsigned:
            return stored.get<std::uint64_t>();
        case json::value_t::number_float:
            return stored.get<double>();
        default:
            return ordered_json();
        }
    }
    // An array exactly when every key is a canonical index and the largest
    // is below twice their number.
    std::uint64_t largest = 0;
    bool array = !stored.empty();
    for (const auto& [key, item] : stored.items()) {
        auto index = asArrayIndex(key);
        if (!index) {
            array = false;
            break;
        }
        largest = std::max(largest, *index);
    }
    if (array && largest < 2 * static_cast<std::uint64_t>(stored.size())) {
        ordered_json out = ordered_json::array();
        for (std::uint64_t i = 0; i <= largest; ++i) {
            auto it = stored.find(std::to_string(i));
            out.push_back(it == stored.end() ? ordered_json() : readBack(*it));
        }
        return out;
    }
    ordered_json out = ordered_json::object();
    for (const std::string& key : sortedKeys(stored))
        out[key] = readBack(stored.at(key));
    return out;
}

int compareKeys(std::string_view a, std::string_view b) {
    auto ia = asInt32Key(a);
    auto ib = asInt32Key(b);
    if (ia && ib) {
        if (*ia != *ib)
            return *ia < *ib ? -1 : 1;
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    }
    if (ia)
        return -1;
    if (ib)
        return 1;
    std::u16string ua = toUtf16(a), ub = toUtf16(b);
    int c = ua.compare(ub);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::vector<std::string> sortedKeys(const json& stored) {
    std::vector<std::string> keys;
    if (!stored.is_object())
        return keys;
    keys.reserve(stored.size());
    for (const auto& [key, item] : stored.items())
        keys.push_back(key);
    std::sort(keys.begin(), keys.end(), keyLess);
    return keys;
}

json nodeAt(const json& stored, const Path& path, std::size_t from) {
    const json* node = &stored;
    for (std::size_t i = from; i < path.size(); ++i) {
        if (!node->is_object())
            return json();
        auto it = node->find(path[i]);
        if (it == node->end())
            return json();
        node = &*it;
    }
    return *node;
}

void setAt(json& stored, const Path& path, std::size_t from, json value) {
    if (from >= path.size()) {
        stored = std::move(value);
        return;
    }
    if (!stored.is_object()) {
        if (value.is_null())
            return; // nothing there to remove
        stored = json::object();
    }
    json& child = stored[path[from]];
    setAt(child, path, from + 1, std::move(value));
    if (child.is_null())
        stored.erase(path[from]);
    if (stored.empty())
        stored = json();
}

std::string documentIdFor(const Path& path) {
    return joinPath(path, kDocumentDepth);
}

std::vector<DocumentWrite> splitIntoDocuments(const Path& path, const json& stored) {
    std::vector<DocumentWrite> out;
    if (stored.is_null())
        return out;
    if (path.size() >= kDocumentDepth || !stored.is_object()) {
        if (!path.empty())
            out.push_back({joinPath(path), stored});
        return out;
    }
    Path childPath = path;
    for (const auto& [key, item] : stored.items()) {
        childPath.push_back(key);
        auto part = splitIntoDocuments(childPath, item);
        std::move(part.begin(), part.end(), std::back_inserter(out));
        childPath.pop_back();
    }
    return out;
}

json assembleDocuments(const Path& path, const std::vector<Document>& documents) {
    std::vector<std::pair<Path, const json*>> parts;
    parts.reserve(documents.size());
    for (const Document& doc : documents) {
        Path id = pathOfDocumentId(doc.id);
        if (id.size() < path.size() || !std::equal(path.begin(), path.end(), id.begin()))
            continue;
        parts.emplace_back(std::move(id), &doc.value);
    }
    // Shallow first, so a deeper document replaces a stale scalar on its way.
    std::stable_sort(parts.begin(), parts.end(),
                     [](const auto& a, const auto& b) { return a.first.size() < b.first.size(); });
    json out;
    for (const auto& [id, value] : parts)
        setAt(out, id, path.size(), toStored(*value));
    return out;
}

} // namespace chabaka::db
