// Whole-file reads and atomic whole-file writes for the local files.
// A write goes to a temporary file in the same folder, is flushed to disk and
// renamed over the target, so an interrupted save leaves the old content or the
// new one, never a truncated file.
#pragma once

#include "platform/device/Status.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace chabaka::files {

// A missing file is a quiet result (isMissing(), nothing logged); any other
// failure carries the path and the system's error text and is logged.
Expected<std::string> readText(const std::filesystem::path& path);
Expected<std::vector<uint8_t>> readBytes(const std::filesystem::path& path);

// Replace the whole file atomically; missing parent folders are created.
// On failure the target is untouched, no temporary file is left, and the
// Status names the path and the error (also logged).
// `mode` is the new file's permission bits (0600 for secrets: never readable
// by others, not even for a moment).
Status writeAtomic(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                   unsigned mode = 0644);
Status writeText(const std::filesystem::path& path, std::string_view text);
inline Status writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    return writeAtomic(path, std::span<const uint8_t>(bytes.data(), bytes.size()));
}

// Move a file that cannot be used out of the way: to "<path>.bad", or the first
// free "<path>.bad.1", "<path>.bad.2", ...; a kept file is never overwritten.
// Logs the move. Returns the new path.
Expected<std::filesystem::path> keepAside(const std::filesystem::path& path);

// Remove temporary files that writers killed mid-write left in the folder
// (only those of processes that are gone). Returns how many were removed.
int removeStaleTemporaries(const std::filesystem::path& folder);

// Create the folder and its parents if needed.
Status makeFolder(const std::filesystem::path& path);

// Test seam: while one of these lives, every atomic write in the process fails
// just before its rename (after the temporary file was written and flushed).
class FailBeforeRename {
public:
    FailBeforeRename();
    ~FailBeforeRename();
    FailBeforeRename(const FailBeforeRename&) = delete;
    FailBeforeRename& operator=(const FailBeforeRename&) = delete;
};

} // namespace chabaka::files
