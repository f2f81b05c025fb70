/*
 * Turns a profile name and optional folder overrides into two absolute, existing folders, with a
 * lock on the data folder if asked for. open() checks the name before building a path from it,
 * creates both folders, takes the lock and only then clears leftover temporaries. The lock is held
 * through a shared pointer, so it lasts as long as the last copy of the returned object.
 */
#include "platform/device/DataFolder.h"

#include "platform/device/Environment.h"
#include "platform/device/Files.h"
#include "platform/device/Log.h"

#include <pwd.h>
#include <unistd.h>

namespace chabaka {
namespace fs = std::filesystem;

namespace {

fs::path homeDir(const Environment& env) {
    std::string home = envOr(env, "HOME", "");
    if (!home.empty())
        return home;
    // HOME can be unset, so the user database is asked next; the temporary folder is the last
    // resort.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return fs::temp_directory_path();
}

} // namespace

fs::path DataFolder::defaultSharedDir() {
    Environment env = processEnvironment();
    // A relative XDG_DATA_HOME is invalid by the XDG rules and is ignored.
    fs::path xdg = envOr(env, "XDG_DATA_HOME", "");
    if (xdg.empty() || xdg.is_relative())
        xdg = homeDir(env) / ".local" / "share";
    return xdg / "chabaka";
}

bool DataFolder::isValidProfile(std::string_view name) {
    // The dot names would pass the character test below, so they are refused here. A slash fails
    // that test, which keeps the name a single path component: "a.b" passes, "a/b" does not.
    if (name.empty() || name.size() > 64 || name == "." || name == "..")
        return false;
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_' || c == '.';
        if (!plain)
            return false;
    }
    return true;
}

Expected<DataFolder> DataFolder::open(const DataFolderOptions& options) {
    if (!isValidProfile(options.profile))
        return Expected<DataFolder>::failure(
            "profile name \"" + options.profile +
            "\" is not allowed: use letters, digits, '-', '_' or '.' (at most 64)");
    fs::path shared = options.sharedDir.empty() ? defaultSharedDir() : options.sharedDir;
    fs::path data = options.dataDir.empty() ? shared / options.profile : options.dataDir;
    std::error_code ec;
    shared = fs::absolute(shared, ec);
    data = fs::absolute(data, ec);
    if (Status made = files::makeFolder(shared); !made)
        return made;
    if (Status made = files::makeFolder(data); !made)
        return made;
    data = data.lexically_normal();
    std::shared_ptr<const FolderLock> lock;
    if (options.lock) {
        auto taken = FolderLock::acquire(data);
        if (!taken)
            return taken.status();
        lock = std::move(*taken);
    }
    files::removeStaleTemporaries(data);
    return DataFolder(data, shared.lexically_normal(), options.profile, std::move(lock));
}

fs::path DataFolder::file(std::string_view name) const {
    // Joining an absolute path with / would discard m_path, so "/x.json" must lose its slash
    // first.
    while (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    return m_path / name;
}

Status openLogFile(const DataFolder& folder) {
    fs::path file = folder.file("chabaka.log");
    if (!log::setFile(file))
        return Status::failure("cannot open the log file " + file.string());
    log::debug("log file " + file.string());
    return {};
}

} // namespace chabaka
