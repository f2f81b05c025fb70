// The hints a player used, per grid: the clue numbers whose answers a hint
// revealed. Kept in "Helps.json" beside the progress file, whose form stays
// as it is; the grid marks those answers as revealed.
#pragma once

#include "platform/device/Status.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chabaka {

inline constexpr const char* kHelpsFile = "Helps.json";

struct HelpsUsed {
    // "level_grid" (0-based) -> revealed clue numbers, in the order used.
    std::map<std::string, std::vector<int32_t>> grids;

    static std::string key(int32_t level, int32_t grid);
    const std::vector<int32_t>* of(int32_t level, int32_t grid) const;
    // False when the clue was recorded already.
    bool add(int32_t level, int32_t grid, int32_t clue);
};

// The record from the file's text; nothing when the text is not one.
std::optional<HelpsUsed> parseHelpsUsed(std::string_view text);
std::string helpsUsedText(const HelpsUsed& helps);

// A missing file is an empty record; one that does not read is kept aside
// as ".bad", logged, and the record starts empty.
HelpsUsed loadHelpsUsed(const std::filesystem::path& file);
// Written whole and atomically.
Status saveHelpsUsed(const std::filesystem::path& file, const HelpsUsed& helps);

} // namespace chabaka
