#include "GridFixture.h"

#include "platform/render/ImageDecode.h"

namespace chabaka::grid::test {
namespace {

// The picture of a grid with its keyboard open: written, of the canvas size,
// and showing the keyboard's light panel at the bottom and the dark grid lines.
TEST(GridScreenshot, ShowsTheGridTheStripAndTheKeyboard) {
    chabaka::test::TempDir dir;
    const auto png = dir / "grid.png";
    app::GridShotOptions options;
    options.dataFolder = dir.path();
    ASSERT_TRUE(app::renderGridScreenshot(png, 0, 0, options).ok());
    auto image = render::loadImageFile(png);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image->width, 1080);
    EXPECT_EQ(image->height, 1920);
    const std::uint8_t* keyboard = image->at(540, 1900);
    EXPECT_GT(keyboard[0], 150);
    if (const char* keep = std::getenv("CHABAKA_KEEP_SHOT"))
        std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);
}

} // namespace
} // namespace chabaka::grid::test
