#include "platform/device/FolderLock.h"

#include "platform/device/Log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace chabaka {

Expected<std::unique_ptr<FolderLock>> FolderLock::acquire(const std::filesystem::path& folder) {
    using Result = Expected<std::unique_ptr<FolderLock>>;
    const std::filesystem::path file = folder / kFileName;
    // Close-on-exec: a file chooser started by the game must not inherit the
    // lock and keep the folder closed after the game has gone.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        log::error("Data folder lock " + file.string() + " not opened: " + std::strerror(errno));
        return std::unique_ptr<FolderLock>(new FolderLock(-1));
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return std::unique_ptr<FolderLock>(new FolderLock(fd));
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK)
        return Result::failure("another Chabaka game is already running on the data folder " +
                               folder.string() +
                               "; close it first, or start this one with another --profile");
    log::error("Data folder lock " + file.string() + " not taken: " + std::strerror(err));
    return std::unique_ptr<FolderLock>(new FolderLock(-1));
}

FolderLock::~FolderLock() {
    if (m_fd >= 0)
        ::close(m_fd); // closing the last descriptor releases the lock
}

} // namespace chabaka
