// Reading and writing the local files of the data folder, on top of the
// device's atomic file writes: a save cut short leaves the old file or the
// new one. Failures are logged where they happen. A record file that cannot be used is never
// deleted: it is moved aside under a ".bad" name and the caller goes on as if it were missing.
#pragma once

#include "core/Json.h"
#include "core/Records.h"
#include "platform/device/Log.h"
#include "platform/device/Status.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace chabaka {

// The whole file as bytes; nullopt when it does not exist.
Expected<std::optional<std::string>> readLocalFile(const std::filesystem::path& path);

// Replaces the whole file atomically, creating missing parent folders. On
// failure the old file is untouched and no temporary file is left behind.
Status writeLocalFile(const std::filesystem::path& path, std::string_view bytes);

// Moves the file to "<path>.bad", or the first free "<path>.bad.N"; a file
// kept aside earlier is never overwritten.
Expected<std::filesystem::path> keepLocalFileAside(const std::filesystem::path& path);

// Reads and parses a record file. Missing: nullopt, quietly. Unreadable: the
// error is logged, the file stays. Not parseable, or refused by `usable`: the
// path and the reason are logged, the file is kept aside, nullopt.
template <JsonRecord T>
std::optional<T> loadLocalRecord(const std::filesystem::path& path,
                                 const std::function<bool(const T&)>& usable = {},
                                 std::string_view unusableReason = "no usable content") {
    auto bytes = readLocalFile(path);
    if (!bytes)
        return std::nullopt; // unreadable (already logged): leave the file where it is
    if (!bytes->has_value())
        return std::nullopt;
    auto record = fromJsonText<T>(**bytes);
    std::string reason;
    if (!record)
        reason = record.error();
    else if (usable && !usable(*record))
        reason = std::string(unusableReason);
    if (reason.empty())
        return std::move(*record);
    log::error("Unusable local file " + path.string() + ": " + reason);
    (void)keepLocalFileAside(path); // logs where it went, or why it could not
    return std::nullopt;
}

// The progress and content files are unusable when they hold no level: the
// loader would take such a progress file for "not loaded yet" forever.
std::optional<PlayerData> loadPlayerDataFile(const std::filesystem::path& path);
std::optional<ChabakaData> loadChabakaDataFile(const std::filesystem::path& path);
std::optional<Account> loadAccountFile(const std::filesystem::path& path);
std::optional<Rooms_Historic> loadRoomsHistoricFile(const std::filesystem::path& path);

} // namespace chabaka
