// The desktop image picker: a file chooser (zenity, else kdialog) run as a
// child process with an argument list, never through a shell; without one,
// an image dropped on the window answers the pick. The caller decodes and
// crops the chosen file.
#pragma once

#include "platform/device/Status.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace chabaka {

struct PickResult {
    enum class Kind { Selected, Cancelled, Failed };
    Kind kind = Kind::Cancelled;
    std::string path;  // Selected: the chosen file
    std::string error; // Failed: why
};

class ImagePicker {
public:
    // Runs on the picker's own thread (or, for a drop, on the caller's).
    using Done = std::function<void(const PickResult&)>;

    // Chooser programs in preference order: names looked up on PATH, or paths.
    explicit ImagePicker(std::vector<std::string> choosers = {"zenity", "kdialog"});
    // Ends an open chooser and waits for its thread.
    ~ImagePicker();
    ImagePicker(const ImagePicker&) = delete;
    ImagePicker& operator=(const ImagePicker&) = delete;

    // Desktop files need no permission; kept for the callers' sequence.
    bool permissionGranted() const { return true; }
    void requestPermission() {}

    // Opens the chooser. A second pick while one is open fails at once.
    void pick(Done done);
    bool picking() const;
    // An image file dropped on the window: answers an open pick (and ends
    // its chooser). False when no pick was waiting.
    bool drop(const std::string& path);

    // The first chooser found, or empty.
    std::string findChooser() const;
    // The argument list for a chooser program (by its file name).
    static std::vector<std::string> chooserArguments(const std::string& program);

private:
    void finish(const PickResult& result);
    std::vector<std::string> m_choosers;
    mutable std::mutex m_mutex;
    Done m_done;
    pid_t m_child = -1;
    std::thread m_thread;
};

// Runs `argv` (argv[0] a path or a name on PATH) without a shell and returns
// its standard output and exit status. `onStart` learns the child's id.
struct ProgramResult {
    int exitCode = -1;
    std::string output;
};
Expected<ProgramResult> runProgram(const std::vector<std::string>& argv,
                                   const std::function<void(pid_t)>& onStart = {});

} // namespace chabaka
