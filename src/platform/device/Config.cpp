#include "platform/device/Config.h"

#include "platform/device/Files.h"
#include "platform/device/Log.h"
#include "platform/device/Options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>
#include <vector>

namespace chabaka {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using StringField = std::string Config::*;
using IntField = int Config::*;
using BoolField = bool Config::*;

struct Key {
    const char* name;
    std::variant<StringField, IntField, BoolField> field;
    std::vector<const char*> names = {}; // value names of a switch, by number
    bool secret = false;
};

const std::vector<Key>& keys() {
    static const std::vector<Key> table = {
        {"db", &Config::db},
        {"db_user", &Config::db_user, {}, true},
        {"db_password", &Config::db_password, {}, true},
        {"probe", &Config::probe},
        {"offline", &Config::offline},
        {"play_Method", &Config::play_Method, {"Without_Internet", "With_Internet"}},
        {"store", &Config::store, {"NotSelected", "Samsung", "Google"}},
        {"adsType", &Config::adsType, {"Android", "Ios"}},
        {"ads", &Config::ads, {"No", "Yes"}},
        {"fillAuto", &Config::fillAuto, {"No", "Yes"}},
        {"uploadNew", &Config::uploadNew, {"No", "Yes"}},
        {"locker", &Config::locker, {"No", "Yes"}},
        {"test", &Config::test, {"No", "Yes"}},
        {"LinkStore", &Config::LinkStore},
        {"LinkApp", &Config::LinkApp},
        {"LinkBlogger", &Config::LinkBlogger},
        {"Link_Chabaka_Classic", &Config::Link_Chabaka_Classic},
        {"Link_Chabaka_Arabe", &Config::Link_Chabaka_Arabe},
        {"Link_Chabaka_Photoss", &Config::Link_Chabaka_Photoss},
        {"OldLastLevel", &Config::OldLastLevel},
        {"NewLastLevel", &Config::NewLastLevel},
        {"crypto_password", &Config::crypto_password, {}, true},
        {"crypto_salt", &Config::crypto_salt, {}, true},
        {"crypto_fallback_salt", &Config::crypto_fallback_salt, {}, true},
    };
    return table;
}

std::string envName(const char* key) {
    std::string name = "CHABAKA_";
    for (const char* c = key; *c; ++c)
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    return name;
}

std::optional<int> parseInt(const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<int> switchValue(const Key& key, const std::string& text) {
    for (size_t i = 0; i < key.names.size(); ++i)
        if (text == key.names[i])
            return static_cast<int>(i);
    return parseInt(text);
}

std::optional<bool> parseBool(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (text == "1" || text == "true" || text == "yes" || text == "on")
        return true;
    if (text == "0" || text == "false" || text == "no" || text == "off")
        return false;
    return std::nullopt;
}

bool fitsInt(const json& value) {
    if (value.is_number_unsigned())
        return value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int>::max());
    int64_t v = value.get<int64_t>();
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

void wrongType(const std::string& where, const Key& key, const char* expected) {
    log::error("configuration " + where + ": " + key.name + " must be " + expected +
               "; using its default");
}

// A value from the file: JSON typed.
void applyJson(Config& config, const Key& key, const json& value, const std::string& where) {
    if (auto* s = std::get_if<StringField>(&key.field)) {
        if (value.is_string())
            config.*(*s) = value.get<std::string>();
        else
            wrongType(where, key, "a text");
    } else if (auto* i = std::get_if<IntField>(&key.field)) {
        std::optional<int> v;
        if (value.is_number_integer() && fitsInt(value))
            v = value.get<int>();
        else if (value.is_string() && !key.names.empty())
            v = switchValue(key, value.get<std::string>());
        if (v)
            config.*(*i) = *v;
        else
            wrongType(where, key,
                      key.names.empty() ? "a 32-bit integer" : "an integer or a value name");
    } else if (auto* b = std::get_if<BoolField>(&key.field)) {
        if (value.is_boolean())
            config.*(*b) = value.get<bool>();
        else
            wrongType(where, key, "true or false");
    }
}

// A value from the environment: always text.
void applyText(Config& config, const Key& key, const std::string& text, const std::string& where) {
    if (auto* s = std::get_if<StringField>(&key.field)) {
        config.*(*s) = text;
    } else if (auto* i = std::get_if<IntField>(&key.field)) {
        if (auto v = key.names.empty() ? parseInt(text) : switchValue(key, text))
            config.*(*i) = *v;
        else
            wrongType(where, key,
                      key.names.empty() ? "a 32-bit integer" : "an integer or a value name");
    } else if (auto* b = std::get_if<BoolField>(&key.field)) {
        if (auto v = parseBool(text))
            config.*(*b) = *v;
        else
            wrongType(where, key, "true or false");
    }
}

// "scheme://user:password@host/..." -> "scheme://host/...".
std::string withoutCredentials(const std::string& address) {
    auto scheme = address.find("://");
    if (scheme == std::string::npos)
        return address;
    auto start = scheme + 3;
    auto end = address.find_first_of("/?#", start);
    auto at = address.rfind('@', end == std::string::npos ? address.size() : end);
    if (at == std::string::npos || at < start)
        return address;
    return address.substr(0, start) + address.substr(at + 1);
}

} // namespace

Config Config::defaults(const fs::path& sharedDir) {
    Config c;
    c.db = "sqlite:" + (sharedDir / "cloud.sqlite").string();
    c.LinkStore = "https://play.google.com/store/apps/details?id=com.chabaka.arrowwords";
    c.LinkApp = "https://play.google.com/store/apps/details?id=com.chabaka.arrowwords";
    c.LinkBlogger = "https://chabaka-games.blogspot.com/";
    c.Link_Chabaka_Classic = "https://play.google.com/store/apps/details?id=com.chabaka.classic";
    c.Link_Chabaka_Arabe = "https://play.google.com/store/apps/details?id=com.chabaka.arabe";
    c.Link_Chabaka_Photoss = "https://play.google.com/store/apps/details?id=com.chabaka.photos";
    // The tool's built-in key material, kept as overridable defaults.
    c.crypto_password = "60829";
    c.crypto_salt = "wPzQ8mRtXnB3vLkY7cJhD5fG2sAqE9uTòZyNp4(Vb6Mx§eK1rWoà0HgCi§jU3dSl7uFa2Oé";
    c.crypto_fallback_salt = "Chabaka.Salt.16B";
    return c;
}

fs::path Config::defaultFile(const Environment& env) {
    fs::path base = envOr(env, "XDG_CONFIG_HOME", "");
    if (base.empty() || base.is_relative())
        base = fs::path(envOr(env, "HOME", "/")) / ".config";
    return base / "chabaka" / "config.json";
}

Config Config::load(const fs::path& file, const Environment& env, const fs::path& sharedDir) {
    Config config = defaults(sharedDir);
    if (!file.empty()) {
        auto text = files::readText(file);
        if (text) {
            json parsed = json::parse(*text, nullptr, false);
            if (parsed.is_discarded() || !parsed.is_object()) {
                log::error("configuration file " + file.string() +
                           " does not parse; using the defaults");
                if (auto aside = files::keepAside(file); !aside)
                    log::error("could not keep " + file.string() + " aside: " + aside.error());
            } else {
                std::string where = "file " + file.string();
                for (const Key& key : keys())
                    if (auto it = parsed.find(key.name); it != parsed.end())
                        applyJson(config, key, *it, where);
                for (auto& item : parsed.items()) {
                    // Not a structured binding: clang before 16 cannot capture one.
                    const std::string& name = item.key();
                    if (std::none_of(keys().begin(), keys().end(),
                                     [&](const Key& k) { return name == k.name; }))
                        log::debug("configuration file " + file.string() + ": unknown key " + name);
                }
            }
        }
    }
    for (const Key& key : keys()) {
        std::string name = envName(key.name);
        if (auto it = env.find(name); it != env.end())
            applyText(config, key, it->second, "variable " + name);
    }
    return config;
}

Config Config::loadFromProcess(const fs::path& sharedDir) {
    Environment env = processEnvironment();
    return load(defaultFile(env), env, sharedDir);
}

void Config::applyCommandLine(const Options& options) {
    if (!options.db.empty())
        db = options.db;
    if (options.offline)
        offline = true;
}

std::string Config::redacted() const {
    json out = json::object();
    for (const Key& key : keys()) {
        if (auto* s = std::get_if<StringField>(&key.field)) {
            const std::string& value = this->*(*s);
            if (key.secret)
                out[key.name] = value.empty() ? "" : "***";
            else
                out[key.name] = withoutCredentials(value);
        } else if (auto* i = std::get_if<IntField>(&key.field)) {
            out[key.name] = this->*(*i);
        } else if (auto* b = std::get_if<BoolField>(&key.field)) {
            out[key.name] = this->*(*b);
        }
    }
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace chabaka
