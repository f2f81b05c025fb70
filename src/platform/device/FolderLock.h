// One running game per data folder: an exclusive flock on a lock file inside
// it, held while this object lives. The kernel drops the lock when the process
// dies, so a game killed with -9 leaves nothing behind that blocks the next one.
//
// A second lock beside the folder (".<folder name>.chabaka.lock" in its
// parent) stays held when the folder itself is removed under a running game,
// so a game started on the folder made again is still refused.
#pragma once

#include "platform/device/Status.h"

#include <filesystem>
#include <memory>

namespace chabaka {

class FolderLock {
public:
    static constexpr const char* kFileName = "chabaka.lock";

    // Fails only when another process holds the folder. A file system without
    // flock (some network mounts) gets a log line and an unheld lock: better
    // an unguarded game than none.
    static Expected<std::unique_ptr<FolderLock>> acquire(const std::filesystem::path& folder);

    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return m_fd >= 0; }

private:
    explicit FolderLock(int fd, int besideFd = -1) : m_fd(fd), m_besideFd(besideFd) {}
    int m_fd = -1;
    int m_besideFd = -1;
};

} // namespace chabaka
