/*
 * Sends each line to up to three places: stderr, an optional file and a bounded list in memory.
 * One Sink holds all the state, and each function locks its mutex for the whole call, so lines
 * from several threads do not interleave. The echo switch and level filter stderr alone.
 */
#include "platform/device/Log.h"

#include <cstdio>
#include <fstream>
#include <mutex>

namespace chabaka::log {
namespace {

// Keep the in-memory copy bounded so a long session does not grow without end.
constexpr size_t kMaxCaptured = 20000;

struct Sink {
    std::mutex mutex;
    std::ofstream file;
    bool echo = true;
    Level echoLevel = Level::Debug;
    std::vector<std::string> lines;
};

// Built on first call, so code that logs during static initialisation finds it ready.
Sink& sink() {
    static Sink instance;
    return instance;
}

} // namespace

void write(Level level, std::string_view text) {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    const char* tag = level == Level::Error ? "error" : "debug";
    if (s.echo && level >= s.echoLevel)
        std::fprintf(stderr, "[%s] %.*s\n", tag, static_cast<int>(text.size()), text.data());
    if (s.file.is_open()) {
        s.file << '[' << tag << "] " << text << '\n';
        // Flushed per line so the file is current even if the process then dies.
        s.file.flush();
    }
    // Dropping the oldest 10000 lines at once avoids shifting the whole vector on each later
    // write.
    if (s.lines.size() >= kMaxCaptured)
        s.lines.erase(s.lines.begin(), s.lines.begin() + kMaxCaptured / 2);
    s.lines.emplace_back(text);
}

bool setFile(const std::filesystem::path& path) {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    // Opening a stream that is already open fails, so the old file is closed first.
    if (s.file.is_open())
        s.file.close();
    if (path.empty())
        return true;
    s.file.open(path, std::ios::app);
    return s.file.is_open();
}

void setEcho(bool on) {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    s.echo = on;
}

void setEchoLevel(Level least) {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    s.echoLevel = least;
}

std::vector<std::string> captured() {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    return s.lines;
}

bool contains(std::string_view fragment) {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    for (const auto& line : s.lines)
        if (line.find(fragment) != std::string::npos)
            return true;
    return false;
}

void clearCaptured() {
    Sink& s = sink();
    std::lock_guard lock(s.mutex);
    s.lines.clear();
}

} // namespace chabaka::log
