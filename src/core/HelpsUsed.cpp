/*
 * Keeps the revealed clue numbers of each grid as a JSON object of integer arrays. Loading passes
 * the file's text to parseHelpsUsed, which accepts all of it or nothing, and falls back to an
 * empty record. A new hint changes memory only, so saveHelpsUsed has to follow for it to last.
 */
#include "core/HelpsUsed.h"

#include "core/LocalFiles.h"
#include "platform/device/Files.h"
#include "platform/device/Log.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace chabaka {

// The separator keeps pairs apart: level 1, grid 12 gives "1_12", level 11, grid 2 gives "11_2".
std::string HelpsUsed::key(int32_t level, int32_t grid) {
    return std::to_string(level) + "_" + std::to_string(grid);
}

// Null when the grid has no entry; otherwise the pointer leads into the map and dies with this
// record.
const std::vector<int32_t>* HelpsUsed::of(int32_t level, int32_t grid) const {
    auto it = grids.find(key(level, grid));
    return it == grids.end() ? nullptr : &it->second;
}

bool HelpsUsed::add(int32_t level, int32_t grid, int32_t clue) {
    std::vector<int32_t>& clues = grids[key(level, grid)];
    if (std::find(clues.begin(), clues.end(), clue) != clues.end())
        return false;
    clues.push_back(clue);
    return true;
}

std::optional<HelpsUsed> parseHelpsUsed(std::string_view text) {
    // With exceptions off, malformed text yields a discarded value, which fails the object test
    // below.
    const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (!parsed.is_object())
        return std::nullopt;
    HelpsUsed helps;
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        if (!it.value().is_array())
            return std::nullopt;
        std::vector<int32_t>& clues = helps.grids[it.key()];
        for (const auto& clue : it.value()) {
            // Floats such as 3.0 are refused. An unsigned 2^64-1 converts to -1 and fails the sign
            // test.
            if (!clue.is_number_integer() || clue.get<int64_t>() < 0 ||
                clue.get<int64_t>() > INT32_MAX)
                return std::nullopt;
            clues.push_back(static_cast<int32_t>(clue.get<int64_t>()));
        }
    }
    return helps;
}

std::string helpsUsedText(const HelpsUsed& helps) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, clues] : helps.grids)
        out[key] = clues;
    return out.dump();
}

HelpsUsed loadHelpsUsed(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return {};
    auto text = files::readText(file);
    if (!text) {
        log::error("hints record " + file.string() + " not read: " + text.error());
        return {};
    }
    if (auto helps = parseHelpsUsed(*text))
        return std::move(*helps);
    log::error("hints record " + file.string() + " does not read; kept aside, starting empty");
    // Set aside before returning, because the next save writes to this same path.
    if (auto aside = files::keepAside(file); !aside)
        log::error("could not keep " + file.string() + " aside: " + aside.error());
    return {};
}

Status saveHelpsUsed(const std::filesystem::path& file, const HelpsUsed& helps) {
    return writeLocalFile(file, helpsUsedText(helps));
}

} // namespace chabaka
