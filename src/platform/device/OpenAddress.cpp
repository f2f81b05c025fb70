/*
 * Checks an address and passes it to a program started as a child process. openAddress() asks
 * isOpenableAddress() first and starts nothing on a refusal; after a successful start, a detached
 * thread waits for the child. Success therefore means only that the program started, as its exit
 * status is dropped.
 */
#include "platform/device/OpenAddress.h"

#include "platform/device/Log.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace chabaka {

bool isOpenableAddress(std::string_view url) {
    static constexpr std::string_view kSchemes[] = {"http://", "https://", "market://", "file://"};
    bool known = false;
    for (auto scheme : kSchemes) {
        if (url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme) {
            known = true;
            break;
        }
    }
    if (!known)
        return false;
    // No spaces or control characters: an address is one argument and one line.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f)
            return false;
    return true;
}

Status openAddress(std::string_view url, const std::string& program) {
    if (!isOpenableAddress(url)) {
        std::string text = "refusing to open address \"" + std::string(url) +
                           "\": only http, https, market and file addresses";
        log::error(text);
        return Status::failure(text);
    }
    // A copy of its own, since a string_view need not end in the null that the argument array
    // requires.
    std::string address(url);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), address.data(), nullptr};
    pid_t pid = 0;
    int err = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (err != 0) {
        std::string text = "cannot start " + program + ": " + std::strerror(err);
        log::error(text);
        return Status::failure(text);
    }
    log::debug("opening " + address);
    // Reap the child so it does not linger as a zombie.
    std::thread([pid] {
        // The thread holds the id by value because it outlives this call.
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

} // namespace chabaka
