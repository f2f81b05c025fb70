/*
 * Reads whole files, replaces them through a temporary, moves unusable ones aside and clears up
 * after dead processes. Both readers share readWhole(), and writes go through writeAtomic(), which
 * creates the folder, fills and flushes the temporary, renames it and then flushes the folder
 * entry. The temporary's name links writing to clean-up: it carries the process id that
 * removeStaleTemporaries() parses, so the two must change together.
 */
#include "platform/device/Files.h"

#include "platform/device/Log.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace chabaka::files {
namespace fs = std::filesystem;

namespace {

// A count, not a flag, so that overlapping FailBeforeRename objects work: writes fail until the
// last one is destroyed.
std::atomic<int> g_failBeforeRename{0};
// Atomic, so that two threads saving the same target get different temporary names.
std::atomic<unsigned> g_tempCounter{0};

std::string errnoText(int err) {
    return std::strerror(err);
}

// Logs the failure and returns it, so callers need not log again. The error number comes in as a
// value because building the text may change errno.
Status failed(std::string what, const fs::path& path, int err) {
    std::string text = what + " " + path.string() + ": " + errnoText(err);
    log::error(text);
    return Status::failure(std::move(text));
}

// Reads the whole file with POSIX calls so that errno is the real reason.
template <typename Buffer> Expected<Buffer> readWhole(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist and
        // counts as missing too.
        if (err == ENOENT || err == ENOTDIR)
            return Expected<Buffer>::missing("no file " + path.string());
        return failed("cannot open", path, err);
    }
    Buffer data;
    struct stat st {};
    // Opening a folder read-only succeeds, so it has to be caught here.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return failed("cannot read", path, EISDIR);
    }
    // The size is only a hint for reserving memory. The loop reads until end of file, so a file
    // that grows meanwhile or reports size 0 is still read whole.
    if (st.st_size > 0)
        data.reserve(static_cast<size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            return failed("cannot read", path, err);
        }
        if (n == 0)
            break;
        data.insert(data.end(), chunk, chunk + n);
    }
    ::close(fd);
    return data;
}

bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write() may take only part: if 60 of 100 bytes go out, the next round starts at byte 60
        // with 40 left.
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Flush the folder entry so that the rename itself survives a power cut.
void syncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: the rename has already happened by now, so a failure here is not reported.
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

Expected<std::string> readText(const fs::path& path) {
    return readWhole<std::string>(path);
}

Expected<std::vector<uint8_t>> readBytes(const fs::path& path) {
    return readWhole<std::vector<uint8_t>>(path);
}

Status makeFolder(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) {
        std::string text = "cannot create folder " + path.string() + ": " + ec.message();
        log::error(text);
        return Status::failure(std::move(text));
    }
    return {};
}

Status writeAtomic(const fs::path& path, std::span<const uint8_t> bytes, unsigned mode) {
    // A path ending in a slash, such as "saves/", has an empty file name and names a folder.
    if (path.filename().empty())
        return failed("cannot write", path, EISDIR);
    fs::path folder = path.parent_path();
    // A bare file name has no parent; "." keeps its temporary in the current folder, beside the
    // target.
    if (folder.empty())
        folder = ".";
    if (Status made = makeFolder(folder); !made)
        return made;

    // A dot-name the game never reads, unique per process and write.
    fs::path temp =
        folder / ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                  std::to_string(g_tempCounter.fetch_add(1)));
    // O_EXCL refuses an existing name instead of writing into it, and the permission bits apply
    // from creation on.
    int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0)
        return failed("cannot create", temp, errno);

    // Common exit while the descriptor is open. errno is passed in by value, so close() and
    // unlink() cannot disturb it.
    auto abandon = [&](const char* what, int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        return failed(std::string(what) + " (target " + path.string() + ")", temp, err);
    };
    if (!writeAll(fd, bytes.data(), bytes.size()))
        return abandon("cannot write", errno);
    // Flushed before the rename; otherwise a power cut could leave the target's name on content
    // that never reached the disk.
    if (::fsync(fd) != 0)
        return abandon("cannot flush", errno);
    if (g_failBeforeRename.load() > 0)
        return abandon("injected failure before rename", EIO);
    // Does not go through abandon(), which would close the descriptor a second time.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return failed("cannot close (target " + path.string() + ")", temp, err);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return failed("cannot replace", path, err);
    }
    syncFolder(folder);
    return {};
}

Status writeText(const fs::path& path, std::string_view text) {
    return writeAtomic(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

Expected<fs::path> keepAside(const fs::path& path) {
    for (int n = 0; n < 10000; ++n) {
        fs::path target = path;
        target += n == 0 ? std::string(".bad") : ".bad." + std::to_string(n);
        // RENAME_NOREPLACE makes "never overwrite a kept file" hold even when
        // two processes keep the same file aside at once.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            log::error("kept aside " + path.string() + " as " + target.string());
            return target;
        }
        int err = errno;
        if (err == EEXIST)
            continue;
        if (err == EINVAL || err == ENOSYS) {
            // No RENAME_NOREPLACE on this file system: a hard link fails on an
            // existing name just the same.
            if (::link(path.c_str(), target.c_str()) == 0) {
                ::unlink(path.c_str());
                log::error("kept aside " + path.string() + " as " + target.string());
                return target;
            }
            if (errno == EEXIST)
                continue;
            // From here the reason reported is that of link(), not of the unsupported rename.
            err = errno;
        }
        return failed("cannot keep aside", path, err);
    }
    // Reached only when every name from ".bad" to ".bad.9999" was taken.
    return failed("cannot keep aside", path, EEXIST);
}

int removeStaleTemporaries(const fs::path& folder) {
    int removed = 0;
    std::error_code ec;
    // With an error code given, a folder that cannot be opened yields an empty range, so the
    // result is 0.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        // Names are ".<target>.tmp-<pid>-<counter>".
        std::string name = entry.path().filename().string();
        // Searching from the end copes with a target whose own name contains the mark. In
        // ".save.json.tmp-4242-7" the mark is at 10 and the dash at 19, so the id is the 4
        // characters from 15, "4242".
        auto mark = name.rfind(".tmp-");
        if (name.empty() || name[0] != '.' || mark == std::string::npos)
            continue;
        auto dash = name.find('-', mark + 5);
        if (dash == std::string::npos)
            continue;
        std::string pidText = name.substr(mark + 5, dash - mark - 5);
        // At most nine digits keeps the number within a 32-bit pid_t, and std::stol cannot throw
        // on it.
        if (pidText.empty() || pidText.find_first_not_of("0123456789") != std::string::npos ||
            pidText.size() > 9)
            continue;
        pid_t pid = static_cast<pid_t>(std::stol(pidText));
        // Signal 0 only tests whether the process exists. Only ESRCH proves it gone; EPERM means
        // it runs under another user. Files of this process stay, as another thread may be writing
        // them.
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        if (::unlink(entry.path().c_str()) == 0) {
            ++removed;
            log::debug("removed an unfinished write " + entry.path().string());
        }
    }
    return removed;
}

FailBeforeRename::FailBeforeRename() {
    g_failBeforeRename.fetch_add(1);
}
FailBeforeRename::~FailBeforeRename() {
    g_failBeforeRename.fetch_sub(1);
}

} // namespace chabaka::files
