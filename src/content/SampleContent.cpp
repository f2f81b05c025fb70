/*
 * Builds the sample game content from a dictionary folder, writes it out as JSON with its
 * pictures, and measures the result. writeSampleContent is the full run: build, validate, write
 * the JSON, then the pictures, and the first failing step ends it. setPictureUrls and contentStats
 * work on finished data, whatever built it.
 */
#include "content/SampleContent.h"

#include "content/Pictures.h"
#include "content/Validator.h"
#include "core/Json.h"
#include "platform/device/Files.h"
#include "platform/device/Log.h"

#include <algorithm>

namespace chabaka::content {

Expected<ChabakaData> buildSampleContent(const std::filesystem::path& dictionaryFolder,
                                         const BuildProgress& progress) {
    auto dict = loadCheckedDictionary(dictionaryFolder);
    if (!dict)
        return Expected<ChabakaData>::failure(dict.error());
    ContentOptions options = sampleContentOptions();
    options.progress = progress;
    return buildContent(*dict, options);
}

Status writePictures(const std::filesystem::path& folder) {
    for (const auto& s : pictureSubjects()) {
        auto png = renderPicturePng(s.fileName);
        auto st = files::writeText(folder / std::string(s.fileName), png);
        if (!st)
            return st;
    }
    return Status();
}

Status writeSampleContent(const std::filesystem::path& dictionaryFolder,
                          const std::filesystem::path& jsonFile,
                          const std::filesystem::path& pictureFolder,
                          const BuildProgress& progress) {
    auto data = buildSampleContent(dictionaryFolder, progress);
    if (!data) {
        log::error("sample content: " + data.error());
        return Status::failure(data.error());
    }
    if (auto st = validateContent(*data); !st)
        return st;
    // Written before the pictures, so a failure there leaves the new JSON file in place.
    if (auto st = files::writeText(jsonFile, toJsonText(*data) + "\n"); !st)
        return st;
    if (!pictureFolder.empty())
        return writePictures(pictureFolder);
    return Status();
}

void setPictureUrls(ChabakaData& data,
                    const std::function<std::string(std::string_view fileName)>& addressOf) {
    for (auto& level : data.level) {
        for (auto& g : level.chabaka) {
            // Stops at the shorter of the two lists, so a `url` without a photo name keeps its old
            // value.
            for (size_t k = 0; k < g.url.size() && k < g.PhotosNames.size(); ++k)
                g.url[k] = addressOf(pictureCacheName(g.PhotosNames[k]));
        }
    }
}

ContentStats contentStats(const ChabakaData& data) {
    ContentStats s;
    for (const auto& level : data.level) {
        for (const auto& g : level.chabaka) {
            auto gs = gridStats(g);
            ++s.grids;
            s.letterCells += gs.letterCells;
            s.crossedCells += gs.crossedCells;
            s.pictures += static_cast<int>(g.url.size());
            if (gs.cells)
                s.worstFillerShare =
                    std::max(s.worstFillerShare, static_cast<double>(gs.fillerCells) / gs.cells);
        }
    }
    // The share is taken from the sums, so large grids weigh more: 2 of 10 and 30 of 40 give 32 /
    // 50 = 0.64, not the mean of the two shares, 0.475. Without letter cells the division is
    // skipped.
    if (s.letterCells)
        s.crossedShare = static_cast<double>(s.crossedCells) / s.letterCells;
    return s;
}

} // namespace chabaka::content
