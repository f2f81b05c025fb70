/*
 * Holds integer and text preferences as a JSON object in memory, filled from disk once by the
 * constructor. Reads answer from that object alone. A change alters it under the mutex and then
 * writes the whole object through saveLocked, so memory keeps the new value even when the write
 * fails.
 */
#include "platform/device/Settings.h"

#include "platform/device/Files.h"
#include "platform/device/Log.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace chabaka {

Settings::Settings(std::filesystem::path file)
    : m_file(std::move(file)),
      m_values(std::make_unique<nlohmann::json>(nlohmann::json::object())) {
    auto text = files::readText(m_file);
    if (!text)
        return; // missing: start empty; other read errors are logged by files
    nlohmann::json parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        log::error("settings file " + m_file.string() + " does not parse; using defaults");
        // Without this copy the next save would overwrite the unreadable file.
        if (auto aside = files::keepAside(m_file); !aside)
            log::error("could not keep " + m_file.string() + " aside: " + aside.error());
        return;
    }
    // Keep only the two kinds a setting can hold.
    for (auto& [key, value] : parsed.items()) {
        // The range is checked in 64 bits before narrowing: 3000000000 is an integer but above
        // 2147483647, so it is logged and dropped, and the next save leaves it out of the file.
        if (value.is_number_integer() && value.get<int64_t>() >= std::numeric_limits<int>::min() &&
            value.get<int64_t>() <= std::numeric_limits<int>::max())
            (*m_values)[key] = value.get<int>();
        else if (value.is_string())
            (*m_values)[key] = value;
        else
            log::error("settings file " + m_file.string() + ": ignoring key " + key +
                       " (not an integer or a text)");
    }
}

// Defined here because unique_ptr needs the complete json type to delete it, and the header only
// declares that type.
Settings::~Settings() = default;

int Settings::getInt(const std::string& key, int fallback) const {
    std::lock_guard lock(m_mutex);
    auto it = m_values->find(key);
    // The kind is checked first because get<int> on a text value would throw.
    return it != m_values->end() && it->is_number_integer() ? it->get<int>() : fallback;
}

std::string Settings::getString(const std::string& key, const std::string& fallback) const {
    std::lock_guard lock(m_mutex);
    auto it = m_values->find(key);
    return it != m_values->end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool Settings::hasKey(const std::string& key) const {
    std::lock_guard lock(m_mutex);
    return m_values->contains(key);
}

Status Settings::setInt(const std::string& key, int value) {
    std::lock_guard lock(m_mutex);
    (*m_values)[key] = value;
    return saveLocked();
}

Status Settings::setString(const std::string& key, const std::string& value) {
    std::lock_guard lock(m_mutex);
    (*m_values)[key] = value;
    return saveLocked();
}

Status Settings::deleteKey(const std::string& key) {
    std::lock_guard lock(m_mutex);
    // Deleting an absent key succeeds without touching the disk.
    if (m_values->erase(key) == 0)
        return {};
    return saveLocked();
}

// The caller must hold m_mutex; it is not recursive, so locking again here would deadlock.
Status Settings::saveLocked() {
    // Replacement characters instead of an exception for text that is not UTF-8.
    return files::writeText(
        m_file, m_values->dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

} // namespace chabaka
