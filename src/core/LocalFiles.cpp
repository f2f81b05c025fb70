/*
 * Thin adapters over the device file layer, plus one loader per record type. The loaders share
 * loadLocalRecord, which reads through readLocalFile and sets unusable files aside with
 * keepLocalFileAside, so they differ only in the content check they pass.
 */
#include "core/LocalFiles.h"

#include "platform/device/Files.h"

namespace chabaka {

namespace fs = std::filesystem;

Expected<std::optional<std::string>> readLocalFile(const fs::path& path) {
    auto text = files::readText(path);
    if (text)
        return std::optional<std::string>(std::move(*text));
    // Missing counts as success holding nullopt, so callers can tell it from a read error; an
    // existing empty file yields an empty string instead.
    if (text.isMissing())
        return std::optional<std::string>{};
    return Expected<std::optional<std::string>>::failure(text.error());
}

Status writeLocalFile(const fs::path& path, std::string_view bytes) {
    return files::writeText(path, bytes);
}

Expected<fs::path> keepLocalFileAside(const fs::path& path) {
    return files::keepAside(path);
}

std::optional<PlayerData> loadPlayerDataFile(const fs::path& path) {
    return loadLocalRecord<PlayerData>(
        path, [](const PlayerData& d) { return !d.levelInfos.empty(); }, "no levels");
}

std::optional<ChabakaData> loadChabakaDataFile(const fs::path& path) {
    return loadLocalRecord<ChabakaData>(
        path, [](const ChabakaData& d) { return !d.level.empty(); }, "no levels");
}

// No content check is passed, so whatever parses is accepted.
std::optional<Account> loadAccountFile(const fs::path& path) {
    return loadLocalRecord<Account>(path);
}

std::optional<Rooms_Historic> loadRoomsHistoricFile(const fs::path& path) {
    return loadLocalRecord<Rooms_Historic>(path);
}

} // namespace chabaka
