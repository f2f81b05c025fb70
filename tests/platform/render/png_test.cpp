// The PNG writer behind shares, screenshots and the picture caches.
#include "platform/render/ImageDecode.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace chabaka::render {
namespace {

namespace fs = std::filesystem;

ui::ImageData pattern(int w, int h, std::uint8_t alpha) {
    ui::ImageData img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.at(x, y);
            p[0] = static_cast<std::uint8_t>(x * 37);
            p[1] = static_cast<std::uint8_t>(y * 91);
            p[2] = static_cast<std::uint8_t>((x ^ y) * 13);
            p[3] = 255;
        }
    img.at(w - 1, h - 1)[3] = alpha;
    return img;
}

// A folder of each test's own: the tests run side by side.
class PngTest : public ::testing::Test {
protected:
    chabaka::test::TempDir temp;
    const fs::path dir = temp.path();
};

// Opaque pictures are stored without alpha, others with it; both come back
// pixel for pixel.
TEST_F(PngTest, PixelsComeBackExactlyWithTheColourTypeTheyNeed) {
    struct Case {
        int w, h;
        std::uint8_t alpha;
        std::uint8_t colourType; // IHDR byte: 2 RGB, 6 RGBA
    };
    const Case cases[] = {{1, 1, 255, 2}, {33, 7, 255, 2}, {33, 7, 0, 6}, {5, 300, 128, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " alpha " << int(c.alpha));
        const ui::ImageData img = pattern(c.w, c.h, c.alpha);
        auto bytes = encodePng(img);
        ASSERT_TRUE(bytes) << bytes.error();
        ASSERT_GT(bytes->size(), 26u);
        EXPECT_EQ((*bytes)[25], c.colourType);
        auto back = decodeImage(*bytes);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back->width, c.w);
        EXPECT_EQ(back->height, c.h);
        EXPECT_EQ(back->pixels, img.pixels);
    }
    EXPECT_FALSE(encodePng(ui::ImageData{}));
}

TEST_F(PngTest, SavingReplacesTheFileWholeAndLeavesNothingElse) {
    const fs::path target = dir / "screenshot.png";
    { std::ofstream(target) << "an older picture"; }
    ASSERT_TRUE(savePng(pattern(40, 30, 255), target));
    auto back = loadImageFile(target);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->width, 40);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    // A folder that cannot be made: a clear error naming the file, the old
    // picture untouched.
    const fs::path blocked = dir / "screenshot.png" / "inside.png";
    Status s = savePng(pattern(4, 4, 255), blocked);
    ASSERT_FALSE(s);
    EXPECT_NE(s.error().find(blocked.string()), std::string::npos) << s.error();
    EXPECT_TRUE(loadImageFile(target));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

} // namespace
} // namespace chabaka::render
