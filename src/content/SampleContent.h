// The game's sample content, built from the shipped dictionary: the admin
// tool's "build-content" and the generator program call this.
#pragma once

#include "content/Constructor.h"
#include "core/Records.h"
#include "platform/device/Status.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace chabaka::content {

// Called after each grid built: level, grids of it built, grids in it.
using BuildProgress = std::function<void(int level, int gridsDone, int grids)>;

// Builds the sample content (sampleContentOptions) from the dictionary folder.
Expected<ChabakaData> buildSampleContent(const std::filesystem::path& dictionaryFolder,
                                         const BuildProgress& progress = {});

// Builds it, validates it and writes it atomically as compact JSON to
// `jsonFile`; when `pictureFolder` is not empty, also writes the PNG of every
// picture subject there.
Status writeSampleContent(const std::filesystem::path& dictionaryFolder,
                          const std::filesystem::path& jsonFile,
                          const std::filesystem::path& pictureFolder = {},
                          const BuildProgress& progress = {});

// Points every picture's `url` at where it was put, e.g. the file store's
// download address of the uploaded PNG; `addressOf` gets the picture's file
// name (its cache name).
void setPictureUrls(ChabakaData& data,
                    const std::function<std::string(std::string_view fileName)>& addressOf);

// Writes every picture subject as `<folder>/<fileName>`.
Status writePictures(const std::filesystem::path& folder);

// Share of letter cells crossed by two answers and the largest share of
// filler cells in one grid.
struct ContentStats {
    int grids = 0, letterCells = 0, crossedCells = 0, pictures = 0;
    double crossedShare = 0, worstFillerShare = 0;
};
ContentStats contentStats(const ChabakaData& data);

} // namespace chabaka::content
