// Figures and lookups on the player's progress that every reader shares.
#pragma once

#include "core/Records.h"

#include "platform/device/Status.h"

#include <cstdint>
#include <filesystem>

namespace chabaka {

// Finished: TotalCharacters not 0, a letter array present, and every letter right.
bool isComplete(const ChabakaInfo& info);
// TotalCorrectCharacters * 100 / TotalCharacters in integers; 0 for an unopened grid.
int32_t scorePercent(const ChabakaInfo& info);

// Checked lookups: nullptr when the level or grid index is out of range.
ChabakaInfo* findChabakaInfo(PlayerData& progress, int32_t level, int32_t grid);
const ChabakaInfo* findChabakaInfo(const PlayerData& progress, int32_t level, int32_t grid);
Chabaka* findChabaka(ChabakaData& content, int32_t level, int32_t grid);
const Chabaka* findChabaka(const ChabakaData& content, int32_t level, int32_t grid);

// A grid's number as the player counts it, from 1: its stage in the level's
// list. Grid 0 has no stage (only the grid of the week or of the day can land
// on it): it counts after the level's last grid, so no two grids share a number.
int32_t shownGridNumber(const ChabakaData& content, int32_t level, int32_t grid);

// New content can hold more levels or grids than the progress: grow the
// progress arrays to the content's shape with new, never-opened records.
// Existing records are left alone, and progress that is not loaded yet (no
// levels) stays so. Returns whether anything was added.
bool fitProgressToContent(PlayerData& progress, const ChabakaData& content);

// The two copies of the player's progress (this device's and the cloud's)
// made one, grid by grid: of each grid the more complete record wins (more
// right letters, then more letters typed; this device's on a tie), so neither
// copy loses a grid to an older one. Levels or grids that only one copy has
// are kept. `changed` tells whether the result differs from `local`.
PlayerData mergeProgress(const PlayerData& local, const PlayerData& cloud, bool* changed = nullptr);

// The progress a new player starts from: `levels` levels of `grids` unopened
// grids (empty letter arrays, zero counts).
PlayerData makeProgressTemplate(int32_t levels, int32_t grids);

// The assets folder of this build (the source tree's assets/).
std::filesystem::path builtInAssetDir();
// The progress template shipped with the game: <assets>/progress/template.json.
std::filesystem::path progressTemplateFile(const std::filesystem::path& assetDir);
// Reads it; a template that is missing, does not parse or holds no level is
// an error value (it is part of the game, not the player's to lose).
Expected<PlayerData> loadProgressTemplate(const std::filesystem::path& assetDir);

} // namespace chabaka
