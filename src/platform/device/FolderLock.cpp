#include "platform/device/FolderLock.h"

#include "platform/device/Log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace chabaka {

namespace {

// -1 when opened but held by another process (errno EWOULDBLOCK), -2 when it
// could not be opened or locked for another reason (logged).
int lockFile(const std::filesystem::path& file, bool quiet = false) {
    // Close-on-exec: a file chooser started by the game must not inherit the
    // lock and keep the folder closed after the game has gone.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const std::string why =
            "Data folder lock " + file.string() + " not opened: " + std::strerror(errno);
        quiet ? log::debug(why) : log::error(why);
        return -2;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return fd;
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK)
        return -1;
    log::error("Data folder lock " + file.string() + " not taken: " + std::strerror(err));
    return -2;
}

} // namespace

Expected<std::unique_ptr<FolderLock>> FolderLock::acquire(const std::filesystem::path& folder) {
    using Result = Expected<std::unique_ptr<FolderLock>>;
    auto taken = [&folder] {
        return Result::failure("another Chabaka game is already running on the data folder " +
                               folder.string() +
                               "; close it first, or start this one with another --profile");
    };
    // The one beside the folder first: it outlives the folder's removal.
    int beside = -2;
    const std::filesystem::path normal = folder.lexically_normal();
    const std::filesystem::path name =
        normal.has_filename() ? normal.filename() : normal.parent_path().filename();
    if (!name.empty()) {
        const auto parent = (normal.has_filename() ? normal : normal.parent_path()).parent_path();
        beside = lockFile((parent.empty() ? std::filesystem::path(".") : parent) /
                              ("." + name.string() + ".chabaka.lock"),
                          true); // a parent the game may not write: the inner lock still guards
        if (beside == -1)
            return taken();
    }
    const int own = lockFile(folder / kFileName);
    if (own == -1) {
        if (beside >= 0)
            ::close(beside);
        return taken();
    }
    return std::unique_ptr<FolderLock>(
        new FolderLock(own < 0 ? -1 : own, beside < 0 ? -1 : beside));
}

FolderLock::~FolderLock() {
    if (m_fd >= 0)
        ::close(m_fd); // closing the last descriptor releases the lock
    if (m_besideFd >= 0)
        ::close(m_besideFd);
}

} // namespace chabaka
