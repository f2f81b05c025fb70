/*
 * Answers lookups and figures on progress records and builds, grows or merges whole PlayerData
 * values. The public lookups forward to two templates that check both indices, so const and
 * mutable callers share one bounds test. fitProgressToContent and mergeProgress pad short grid
 * lists with records from unopenedInfo, so an added grid has a present but empty letter array.
 * loadProgressTemplate reads the starting progress from JSON and hands failures back as error
 * values.
 */
#include "core/Progress.h"

#include "core/Json.h"
#include "core/LocalFiles.h"

#include <algorithm>

namespace chabaka {

namespace {

// P may be const, and the returned pointer then points to const as well. Result names the pointer
// type so that the null returns and the final return deduce the same type. The pointer leads into
// a vector, so growing or replacing that grid list can leave it dangling.
template <class P> auto* findInfo(P& progress, int32_t level, int32_t grid) {
    using Result = decltype(&progress.levelInfos[0].chabakaInfos[0]);
    if (level < 0 || grid < 0 || static_cast<size_t>(level) >= progress.levelInfos.size())
        return Result{nullptr};
    auto& infos = progress.levelInfos[static_cast<size_t>(level)].chabakaInfos;
    if (static_cast<size_t>(grid) >= infos.size())
        return Result{nullptr};
    return &infos[static_cast<size_t>(grid)];
}

template <class C> auto* findGrid(C& content, int32_t level, int32_t grid) {
    using Result = decltype(&content.level[0].chabaka[0]);
    if (level < 0 || grid < 0 || static_cast<size_t>(level) >= content.level.size())
        return Result{nullptr};
    auto& grids = content.level[static_cast<size_t>(level)].chabaka;
    if (static_cast<size_t>(grid) >= grids.size())
        return Result{nullptr};
    return &grids[static_cast<size_t>(grid)];
}

ChabakaInfo unopenedInfo() {
    ChabakaInfo info;
    info.CharactersSaved = std::vector<std::string>{};
    return info;
}

} // namespace

// The test for 0 keeps an unopened grid, with 0 right out of 0, from passing as finished.
bool isComplete(const ChabakaInfo& info) {
    return info.TotalCharacters != 0 && info.CharactersSaved.present() &&
           info.TotalCorrectCharacters >= info.TotalCharacters;
}

int32_t scorePercent(const ChabakaInfo& info) {
    if (info.TotalCharacters == 0)
        return 0;
    // The product is taken in 64 bits because a large count times 100 can overflow int32_t.
    // Division drops the fraction: 2 right of 3 gives 66, so 100 is not reached before the last
    // letter is right.
    return static_cast<int32_t>(int64_t{info.TotalCorrectCharacters} * 100 / info.TotalCharacters);
}

ChabakaInfo* findChabakaInfo(PlayerData& progress, int32_t level, int32_t grid) {
    return findInfo(progress, level, grid);
}
const ChabakaInfo* findChabakaInfo(const PlayerData& progress, int32_t level, int32_t grid) {
    return findInfo(progress, level, grid);
}
Chabaka* findChabaka(ChabakaData& content, int32_t level, int32_t grid) {
    return findGrid(content, level, grid);
}
const Chabaka* findChabaka(const ChabakaData& content, int32_t level, int32_t grid) {
    return findGrid(content, level, grid);
}

int32_t shownGridNumber(const ChabakaData& content, int32_t level, int32_t grid) {
    if (grid != 0)
        return grid;
    const auto l = static_cast<std::size_t>(level);
    // The list size includes slot 0, so a level with 31 entries has stages 1 to 30 and its grid 0
    // is shown as 31. A level that is empty or out of range gives 1.
    return level >= 0 && l < content.level.size()
               ? std::max<int32_t>(1, static_cast<int32_t>(content.level[l].chabaka.size()))
               : 1;
}

bool fitProgressToContent(PlayerData& progress, const ChabakaData& content) {
    // This has to come before any growing: padding progress that is not loaded yet would make it
    // look like a real, untouched game.
    if (progress.levelInfos.empty())
        return false;
    bool grew = false;
    auto& levels = progress.levelInfos.set();
    if (levels.size() < content.level.size()) {
        levels.resize(content.level.size());
        grew = true;
    }
    for (size_t l = 0; l < content.level.size(); ++l) {
        auto& infos = levels[l].chabakaInfos;
        size_t want = content.level[l].chabaka.size();
        // Records are only appended, so saved grids keep their indices: 10 records against 12
        // grids gain indices 10 and 11. Records beyond the content's shape stay.
        if (infos.size() < want) {
            auto& list = infos.set();
            while (list.size() < want)
                list.push_back(unopenedInfo());
            grew = true;
        }
    }
    return grew;
}

namespace {

int32_t lettersTyped(const ChabakaInfo& info) {
    int32_t n = 0;
    for (const std::string& letter : info.CharactersSaved.get())
        n += letter.empty() ? 0 : 1;
    return n;
}

// Whether `cloud` holds more of the grid than `local`.
bool moreComplete(const ChabakaInfo& cloud, const ChabakaInfo& local) {
    // The number of right letters decides first; the later tests see only equal counts.
    if (cloud.TotalCorrectCharacters != local.TotalCorrectCharacters)
        return cloud.TotalCorrectCharacters > local.TotalCorrectCharacters;
    // Without this case an opened grid with no letters typed would tie with an unopened one, and
    // its letter array and total would be lost.
    if (cloud.TotalCharacters != 0 && local.TotalCharacters == 0)
        return true; // opened there, never here
    return lettersTyped(cloud) > lettersTyped(local);
}

} // namespace

PlayerData mergeProgress(const PlayerData& local, const PlayerData& cloud, bool* changed) {
    PlayerData out = local;
    bool differs = false;
    auto& levels = out.levelInfos.set();
    const auto& theirs = cloud.levelInfos.get();
    // The loop below runs over the cloud's levels, so each needs a local counterpart. Levels
    // beyond the cloud's are never visited and stay as copied from local.
    if (levels.size() < theirs.size()) {
        levels.resize(theirs.size());
        differs = true;
    }
    for (std::size_t l = 0; l < theirs.size(); ++l) {
        const auto& from = theirs[l].chabakaInfos.get();
        // Skipping here, before set() is called, leaves the local grid list untouched when the
        // cloud has nothing for this level.
        if (from.empty())
            continue;
        auto& infos = levels[l].chabakaInfos;
        if (infos.size() < from.size()) {
            auto& list = infos.set();
            while (list.size() < from.size())
                list.push_back(unopenedInfo());
            differs = true;
        }
        auto& list = infos.set();
        for (std::size_t g = 0; g < from.size(); ++g)
            if (moreComplete(from[g], list[g])) {
                // The whole record is taken, so the counts always belong to the letters stored
                // beside them.
                list[g] = from[g];
                differs = true;
            }
    }
    if (changed)
        *changed = differs;
    return out;
}

PlayerData makeProgressTemplate(int32_t levels, int32_t grids) {
    PlayerData data;
    auto& list = data.levelInfos.set();
    // Negative counts become 0 first; cast directly to size_t, -1 would ask for an enormous list.
    list.resize(static_cast<size_t>(std::max(levels, 0)));
    for (auto& level : list)
        level.chabakaInfos =
            std::vector<ChabakaInfo>(static_cast<size_t>(std::max(grids, 0)), unopenedInfo());
    return data;
}

std::filesystem::path builtInAssetDir() {
    return CHABAKA_ASSET_DIR;
}

std::filesystem::path progressTemplateFile(const std::filesystem::path& assetDir) {
    return assetDir / "progress" / "template.json";
}

Expected<PlayerData> loadProgressTemplate(const std::filesystem::path& assetDir) {
    const auto file = progressTemplateFile(assetDir);
    auto text = readLocalFile(file);
    if (!text)
        return Expected<PlayerData>::failure(text.error());
    if (!text->has_value())
        return Expected<PlayerData>::failure("no progress template at " + file.string());
    auto progress = fromJsonText<PlayerData>(**text);
    if (!progress)
        return Expected<PlayerData>::failure(file.string() + ": " + progress.error());
    // An empty template cannot be repaired later, since fitProgressToContent leaves progress
    // without levels alone.
    if (progress->levelInfos.empty())
        return Expected<PlayerData>::failure(file.string() + ": no levels");
    return progress;
}

} // namespace chabaka
