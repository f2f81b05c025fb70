// The engine's stored key-value settings (integer and text preferences), kept
// in one small JSON file, "settings.json" in the data folder, rewritten
// atomically on every change.
#pragma once

#include "platform/device/Status.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace chabaka {

class Settings {
public:
    static constexpr const char* kFileName = "settings.json";

    // Loads the file if there is one. A file that does not parse is logged with
    // its path, kept aside as ".bad" and the settings start empty.
    explicit Settings(std::filesystem::path file);
    ~Settings();

    // Absent keys (or a key holding the other kind) read as 0 and "".
    int getInt(const std::string& key, int fallback = 0) const;
    std::string getString(const std::string& key, const std::string& fallback = {}) const;
    bool hasKey(const std::string& key) const;

    // Each change is saved at once; a failed save is logged and returned.
    Status setInt(const std::string& key, int value);
    Status setString(const std::string& key, const std::string& value);
    Status deleteKey(const std::string& key);

    const std::filesystem::path& file() const { return m_file; }

private:
    Status saveLocked();
    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
    std::unique_ptr<nlohmann::json> m_values; // an object, never null
};

} // namespace chabaka
