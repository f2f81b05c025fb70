#include "core/HelpsUsed.h"

#include "core/LocalFiles.h"
#include "platform/device/Files.h"
#include "platform/device/Log.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace chabaka {

std::string HelpsUsed::key(int32_t level, int32_t grid) {
    return std::to_string(level) + "_" + std::to_string(grid);
}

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

HelpsUsed loadHelpsUsed(const std::filesystem::path& file) {
    HelpsUsed helps;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return helps;
    auto text = files::readText(file);
    if (!text) {
        log::error("hints record " + file.string() + " not read: " + text.error());
        return helps;
    }
    const nlohmann::json parsed = nlohmann::json::parse(*text, nullptr, false);
    bool good = parsed.is_object();
    for (auto it = parsed.begin(); good && it != parsed.end(); ++it) {
        if (!it.value().is_array()) {
            good = false;
            break;
        }
        for (const auto& clue : it.value())
            if (clue.is_number_integer())
                helps.grids[it.key()].push_back(clue.get<int32_t>());
            else
                good = false;
    }
    if (!good) {
        log::error("hints record " + file.string() + " does not read; kept aside, starting empty");
        if (auto aside = files::keepAside(file); !aside)
            log::error("could not keep " + file.string() + " aside: " + aside.error());
        return HelpsUsed{};
    }
    return helps;
}

Status saveHelpsUsed(const std::filesystem::path& file, const HelpsUsed& helps) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, clues] : helps.grids)
        out[key] = clues;
    return writeLocalFile(file, out.dump());
}

} // namespace chabaka
