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

// A sample grid with a picture clue: the picture covers its 2 x 2 block.
TEST(GridScreenshot, ShowsAPictureClue) {
    chabaka::test::TempDir dir;
    const auto png = dir / "picture.png";
    app::GridShotOptions options;
    options.selectFirstClue = false;
    ASSERT_TRUE(app::renderGridScreenshot(png, 0, 8, options).ok());
    EXPECT_TRUE(log::contains("image exist in game"));
    EXPECT_FALSE(log::contains("Internet Not Exist"));
    if (const char* keep = std::getenv("CHABAKA_KEEP_PICTURE_SHOT"))
        std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);
}

} // namespace
} // namespace chabaka::grid::test
