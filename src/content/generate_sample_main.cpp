// chabaka-content-sample: builds the game's sample content from the shipped
// dictionary and writes it in the content JSON form, with the picture clues
// as PNG files beside it.
//
//   chabaka-content-sample [OUTPUT_JSON [PICTURE_FOLDER]]
//
// Defaults: assets/sample/chabakaData.json, and no pictures written.
#include "content/SampleContent.h"

#include "platform/device/Log.h"

#include <cstdio>

int main(int argc, char** argv) {
    using namespace chabaka;
    const std::filesystem::path out =
        argc > 1 ? argv[1]
                 : std::filesystem::path(CHABAKA_ASSET_DIR) / "sample" / "chabakaData.json";
    const std::filesystem::path pictures = argc > 2 ? argv[2] : std::filesystem::path();
    auto st = content::writeSampleContent(
        content::defaultDictionaryFolder(), out, pictures, [](int level, int done, int grids) {
            std::fprintf(stderr, "\rlevel %d: %d of %d grids", level, done, grids);
            if (done == grids)
                std::fprintf(stderr, "\n");
        });
    if (!st) {
        std::fprintf(stderr, "%s\n", st.error().c_str());
        return 1;
    }
    std::printf("wrote %s\n", out.string().c_str());
    return 0;
}
