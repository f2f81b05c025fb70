/*
 * Asks the desktop for a picture by running a chooser program as a child process and reading the
 * path it prints. pick() stores the callback and starts a thread that runs runProgram(); that
 * thread or drop() then passes a result to finish(). The stored callback doubles as the mark of an
 * open pick: finish() takes it out under the mutex, so the first answer wins and a later one finds
 * nothing to call. The mutex also guards the child's id, through which drop() and the destructor
 * end the chooser.
 */
#include "platform/device/ImagePicker.h"

#include "platform/device/Log.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace chabaka {

namespace fs = std::filesystem;

Expected<ProgramResult> runProgram(const std::vector<std::string>& argv,
                                   const std::function<void(pid_t)>& onStart) {
    using Result = Expected<ProgramResult>;
    if (argv.empty())
        return Result::failure("no program to run");
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child. The dup2 action below gives it a copy
    // on standard output without that flag.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return Result::failure(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // The argument array must end with a null pointer. Its strings still belong to `argv`.
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    // The parent's write end is closed next: while it stayed open, the read loop would never see
    // the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // posix_spawnp returns the error number, so errno is not consulted here.
    if (spawned != 0) {
        ::close(fds[0]);
        return Result::failure(argv[0] + ": " + std::strerror(spawned));
    }
    if (onStart)
        onStart(pid);
    ProgramResult result;
    char buf[4096];
    // Reading to the end before waiting matters: a child that prints more than the pipe holds
    // would block, and waitpid would then never return.
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) {
            result.output.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal has no exit code and is reported as -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ImagePicker::ImagePicker(std::vector<std::string> choosers) : m_choosers(std::move(choosers)) {}

ImagePicker::~ImagePicker() {
    {
        std::lock_guard lock(m_mutex);
        m_done = nullptr; // nobody is listening any more
        // The check keeps the unset -1 away from kill(), which would take it as every process this
        // user may signal.
        if (m_child > 0)
            ::kill(m_child, SIGTERM);
    }
    // Joined with the mutex released, because the thread takes it to reset m_child and again in
    // finish().
    if (m_thread.joinable())
        m_thread.join();
}

std::string ImagePicker::findChooser() const {
    for (const auto& name : m_choosers) {
        // A name with a slash is a path and is tested as it stands, without a PATH search.
        if (name.find('/') != std::string::npos) {
            if (::access(name.c_str(), X_OK) == 0)
                return name;
            continue;
        }
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        size_t start = 0;
        // With "/usr/bin:/bin" (13 characters) the first pass takes 0 to 8, the second 9 to 13,
        // and start then becomes 14 and ends the loop.
        while (start <= dirs.size()) {
            size_t end = dirs.find(':', start);
            if (end == std::string::npos)
                end = dirs.size();
            const std::string dir = dirs.substr(start, end - start);
            // Empty PATH entries are skipped, though by convention they mean the current
            // directory.
            if (!dir.empty()) {
                const std::string candidate = dir + "/" + name;
                if (::access(candidate.c_str(), X_OK) == 0)
                    return candidate;
            }
            start = end + 1;
        }
    }
    return {};
}

// Goes by the file name alone, so a full path from findChooser() works too. Every name other than
// kdialog gets the zenity form.
std::vector<std::string> ImagePicker::chooserArguments(const std::string& program) {
    const std::string name = fs::path(program).filename().string();
    if (name == "kdialog")
        return {program,
                "--title",
                "Choose a picture",
                "--getopenfilename",
                ".",
                "*.png *.jpg *.jpeg|Pictures"};
    return {program, "--file-selection", "--title=Choose a picture",
            "--file-filter=Pictures | *.png *.jpg *.jpeg", "--file-filter=All files | *"};
}

bool ImagePicker::picking() const {
    std::lock_guard lock(m_mutex);
    return static_cast<bool>(m_done);
}

// The callback is moved out under the lock but called after it is released, so it can call
// picking() without a deadlock.
void ImagePicker::finish(const PickResult& result) {
    Done done;
    {
        std::lock_guard lock(m_mutex);
        done = std::move(m_done);
        m_done = nullptr;
    }
    if (done)
        done(result);
}

void ImagePicker::pick(Done done) {
    std::unique_lock lock(m_mutex);
    if (m_done) {
        lock.unlock();
        done(PickResult{PickResult::Kind::Failed, {}, "a picture is already being chosen"});
        return;
    }
    // Released for the join, since the ending thread needs this mutex to finish.
    lock.unlock();
    // The last chooser's thread may still be ending (after a drop): its late
    // answer must not reach this pick.
    if (m_thread.joinable())
        m_thread.join();
    lock.lock();
    m_done = std::move(done);
    lock.unlock();

    // Without a chooser m_done stays set, so the pick remains open until a drop answers it.
    const std::string chooser = findChooser();
    if (chooser.empty()) {
        log::debug("No file chooser found: drop a picture on the window");
        return; // drop() answers
    }
    m_thread = std::thread([this, argv = chooserArguments(chooser)] {
        auto ran = runProgram(argv, [this](pid_t pid) {
            std::lock_guard lock(m_mutex);
            m_child = pid;
        });
        {
            std::lock_guard lock(m_mutex);
            m_child = -1;
        }
        if (!ran) {
            finish({PickResult::Kind::Failed, {}, ran.error()});
            return;
        }
        std::string path = ran->output;
        // The chooser ends its answer with a newline, which is not part of the path.
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
            path.pop_back();
        // Status 0 with a path is a choice; status 1, or 0 with no output, is a cancel; anything
        // else, such as 2 or the -1 of a killed child, is a failure.
        if (ran->exitCode == 0 && !path.empty())
            finish({PickResult::Kind::Selected, path, {}});
        else if (ran->exitCode == 1 || (ran->exitCode == 0 && path.empty()))
            finish({PickResult::Kind::Cancelled, {}, {}});
        else
            finish({PickResult::Kind::Failed,
                    {},
                    argv[0] + " ended with status " + std::to_string(ran->exitCode)});
    });
}

bool ImagePicker::drop(const std::string& path) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_done)
            return false;
        if (m_child > 0)
            ::kill(m_child, SIGTERM); // its answer comes too late and finds no one
    }
    // Called outside the block above because finish() locks the same mutex.
    finish({PickResult::Kind::Selected, path, {}});
    return true;
}

} // namespace chabaka
