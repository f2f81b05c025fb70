// Reading a server's JSON reply: it is outside input, so a field may be
// missing or of another type. These never throw; a field that is not what
// was asked for reads as absent, and the caller decides whether that makes
// the reply unusable.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace chabaka::db::reply {

// The member `key` of `object`, or null (also when `object` is no object).
inline const nlohmann::json& field(const nlohmann::json& object, const char* key) {
    static const nlohmann::json kAbsent;
    if (!object.is_object())
        return kAbsent;
    const auto it = object.find(key);
    return it == object.end() ? kAbsent : *it;
}

inline bool isText(const nlohmann::json& object, const char* key) {
    return field(object, key).is_string();
}

// The text at `key`, or "" when it is missing or not a text.
inline std::string text(const nlohmann::json& object, const char* key) {
    const nlohmann::json& v = field(object, key);
    return v.is_string() ? v.get<std::string>() : std::string();
}

// True only for a JSON true at `key`.
inline bool flag(const nlohmann::json& object, const char* key) {
    const nlohmann::json& v = field(object, key);
    return v.is_boolean() && v.get<bool>();
}

} // namespace chabaka::db::reply
