// The persistent data folder of one profile, and the shared folder above it
// (the embedded database and the device seed live there).
#pragma once

#include "platform/device/FolderLock.h"
#include "platform/device/Status.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace chabaka {

struct DataFolderOptions {
    std::filesystem::path dataDir;   // --data-dir; empty = <shared folder>/<profile>
    std::string profile = "default"; // --profile
    std::filesystem::path sharedDir; // empty = $XDG_DATA_HOME/chabaka (~/.local/share/chabaka)
    // Take the folder for this process alone (the game does; tools and tests
    // that only look need not). Taken before anything in it is read or written.
    bool lock = false;
};

class DataFolder {
public:
    // Resolves and creates both folders. Fails on a profile name that is not a
    // plain name (it becomes a folder name), a folder that cannot be made, or,
    // with `lock`, a folder another process holds. Copies share the lock.
    static Expected<DataFolder> open(const DataFolderOptions& options = {});

    // $XDG_DATA_HOME/chabaka, else ~/.local/share/chabaka (not created).
    static std::filesystem::path defaultSharedDir();
    // Letters, digits, '-', '_' and '.', at most 64 bytes, not "." or "..".
    static bool isValidProfile(std::string_view name);

    const std::filesystem::path& path() const { return m_path; }
    const std::filesystem::path& sharedDir() const { return m_shared; }
    const std::string& profile() const { return m_profile; }

    // The folder followed by a file name; "/CharactersSaved.json" and
    // "CharactersSaved.json" name the same file.
    std::filesystem::path file(std::string_view name) const;
    // The same as text, for the records that keep their paths as strings.
    std::string filePath(std::string_view name) const { return file(name).string(); }

private:
    DataFolder(std::filesystem::path path, std::filesystem::path shared, std::string profile,
               std::shared_ptr<const FolderLock> lock)
        : m_path(std::move(path)), m_shared(std::move(shared)), m_profile(std::move(profile)),
          m_lock(std::move(lock)) {}
    std::filesystem::path m_path;
    std::filesystem::path m_shared;
    std::string m_profile;
    std::shared_ptr<const FolderLock> m_lock; // null when not asked for
};

// Start writing the debug log to "chabaka.log" in the data folder too.
Status openLogFile(const DataFolder& folder);

} // namespace chabaka
