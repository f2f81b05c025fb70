// The debug log: stderr plus a log file in the data folder, and an in-memory
// copy that tests read. The log is the one process-wide sink every subsystem
// writes to; it is thread-safe (database handlers log from worker threads).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace chabaka::log {

enum class Level { Debug, Error };

void write(Level level, std::string_view text);
inline void debug(std::string_view text) {
    write(Level::Debug, text);
}
inline void error(std::string_view text) {
    write(Level::Error, text);
}

// Also append every line to this file (created if missing); empty path stops it.
// False when the file cannot be opened.
bool setFile(const std::filesystem::path& path);
// Echo to stderr (on by default); tests and the admin tool may turn it off.
void setEcho(bool on);
// The least level echoed to stderr (Debug by default); the file and the
// in-memory copy keep every line.
void setEchoLevel(Level least);

// Lines written since the start or the last clear, without level prefixes.
std::vector<std::string> captured();
bool contains(std::string_view fragment);
void clearCaptured();

} // namespace chabaka::log
