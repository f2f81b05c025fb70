// The game's procedural pictures: each one drawn, with the details that make
// it read (a keyhole in the lock, an empty middle in the star outline), and a
// sheet of them all written as PNG.
#include "app/Art.h"
#include "platform/engine/Engine.h"
#include "platform/render/ImageDecode.h"
#include "platform/render/SdlPresenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiInput.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace chabaka::art {
namespace {

// Takes fractions of the width and height, measured from the top left, so that the probes do not
// depend on the drawn size. Both must stay below 1, because 1 would index one past the last pixel.
// At 128 pixels, 0.64 reads row 81.
int alphaAt(const ui::ImageData& img, float fx, float fy) {
    return img.at(static_cast<int>(fx * img.width), static_cast<int>(fy * img.height))[3];
}

TEST(ArtTest, ShapesHaveTheirTellingDetails) {
    const ArtLibrary lib = ArtLibrary::drawAll(128);
    for (const char* name : {"Cell", "CellFrame", "Panel", "Circle", "Star", "StarOutline", "Lock",
                             "Crown", "Badge", "StageOn", "StageOff"})
        ASSERT_TRUE(lib.find(name)) << name;
    EXPECT_EQ(lib.find("NoSuchPicture"), nullptr);
    // Stretchable pictures keep their rounded corners inside the slice border.
    for (const char* name : {"Cell", "Panel"}) {
        const auto& img = *lib.find(name);
        // The slice border marks where stretching begins. In row 2, the pixel at the border must
        // be fully opaque and the one at a quarter of it must not be: a curve reaching past the
        // border would be distorted when the picture is stretched.
        const auto b = static_cast<int>(lib.sliceBorder(name));
        ASSERT_GT(b, 0) << name;
        EXPECT_EQ(img.at(b, 2)[3], 255) << name;     // straight edge past the border
        EXPECT_LT(img.at(b / 4, 2)[3], 255) << name; // the corner's curve within it
    }
    EXPECT_EQ(lib.sliceBorder("Star"), 0);

    const auto& lock = *lib.find("Lock");
    EXPECT_EQ(alphaAt(lock, 0.5f, 0.64f), 0);   // keyhole
    EXPECT_EQ(alphaAt(lock, 0.3f, 0.64f), 255); // body
    EXPECT_EQ(alphaAt(lock, 0.5f, 0.25f), 0);   // inside the shackle
    EXPECT_EQ(alphaAt(lock, 0.3f, 0.36f), 255); // the shackle itself

    // The same point is solid in the star and empty in its outline, which tells the two pictures
    // apart.
    EXPECT_EQ(alphaAt(*lib.find("Star"), 0.5f, 0.53f), 255);
    EXPECT_EQ(alphaAt(*lib.find("StarOutline"), 0.5f, 0.53f), 0);
    EXPECT_EQ(alphaAt(*lib.find("Star"), 0.05f, 0.95f), 0);

    const auto& frame = *lib.find("CellFrame");
    EXPECT_EQ(alphaAt(frame, 0.5f, 0.5f), 0);
    EXPECT_GT(alphaAt(frame, 0.5f, 0.02f), 200);
    const auto& cell = *lib.find("Cell");
    EXPECT_EQ(cell.at(0, 0)[3], 0); // rounded corner
    EXPECT_EQ(alphaAt(cell, 0.5f, 0.5f), 255);

    // Open and locked stage buttons differ in colour, not shape.
    const auto& on = *lib.find("StageOn");
    const auto& off = *lib.find("StageOff");
    EXPECT_EQ(alphaAt(on, 0.5f, 0.5f), 255);
    EXPECT_EQ(alphaAt(off, 0.5f, 0.5f), 255);
    // Index 2 is the blue channel: at its centre the open button has more blue than the locked
    // one.
    EXPECT_GT(on.at(on.width / 2, on.height / 2)[2], off.at(off.width / 2, off.height / 2)[2]);
}

TEST(ArtTest, SheetOfAllPictures) {
    Engine engine;
    ui::installUi(engine);
    auto presenter = render::SdlPresenter::createHeadless(1080, 1080);
    ASSERT_TRUE(presenter.ok()) << presenter.error();
    engine.setPresenter(presenter->get());
    // Makes one canvas unit equal one frame pixel, which the colour probe at the end relies on.
    engine.setCanvasSize({1080, 1080});
    const ArtLibrary lib = ArtLibrary::drawAll(128);

    Node& screen = engine.root().addChild("Screen");
    screen.rect().stretch();
    screen.addComponent<ui::Image>(Colour{0.12f, 0.16f, 0.24f, 1});
    Node& sheet = screen.addChild("Sheet");
    sheet.rect().stretch({60, 60}, {60, 60});
    auto& grid = sheet.addComponent<ui::GridLayout>();
    // Four columns of 220 with three gaps of 20 take 940 of the 960 units inside the margins, and
    // the twelve entries fill three rows.
    grid.columns = 4;
    grid.cellSize = {220, 220};
    grid.spacing = {20, 20};
    struct Entry {
        const char* name;
        Colour tint;
    };
    const Entry entries[] = {
        {"Cell", {1, 1, 1, 1}},
        {"CellFrame", {0.5f, 0.8f, 1, 1}},
        {"Circle", {0.3f, 0.75f, 0.5f, 1}},
        {"Star", {1, 0.8f, 0.2f, 1}},
        {"StarOutline", {1, 0.8f, 0.2f, 1}},
        {"Lock", {0.75f, 0.78f, 0.84f, 1}},
        {"Crown", {1, 0.75f, 0.2f, 1}},
        {"Badge", {0.95f, 0.45f, 0.35f, 1}},
        {"StageOn", {1, 1, 1, 1}},
        {"StageOff", {1, 1, 1, 1}},
        {"Arrow/LD1", {0.9f, 0.3f, 0.3f, 1}},
        {"Arrow/D&L2", {0.9f, 0.3f, 0.3f, 1}},
    };
    // The picture's name also names its slot. The names that contain a slash cannot be reached as
    // one step of a node path; the lookup below uses "Star", which has none.
    for (const auto& e : entries) {
        Node& slot = sheet.addChild(e.name);
        Node& pic = slot.addChild("Picture");
        pic.rect().sizeDelta = {150, 150};
        pic.rect().anchoredPosition = {0, 20};
        auto& img = pic.addComponent<ui::Image>(lib.find(e.name), e.tint);
        img.preserveAspect = true;
        Node& label = slot.addChild("Name");
        label.rect().anchorMin = label.rect().anchorMax = {0.5f, 0};
        label.rect().sizeDelta = {220, 40};
        label.rect().anchoredPosition = {0, 20};
        label.addComponent<ui::Text>(e.name, 28).fontFamilies = {"DejaVu Sans"};
    }
    engine.step(1.0 / 60);
    auto frame = (*presenter)->captureFrame();
    // Detached before the assertions that can return early, since the presenter is destroyed
    // before the engine.
    engine.setPresenter(nullptr);
    ASSERT_TRUE(frame.ok());
    ASSERT_TRUE(
        render::savePng(*frame, std::filesystem::path(CHABAKA_BINARY_DIR) / "art.png").ok());
    // The gold star shows in its colour in the middle of its slot.
    const Vec2 star = engine.find("Screen/Sheet/Star/Picture")->worldCenter();
    // World y counts from the bottom and frame rows from the top, hence the subtraction from the
    // height.
    const auto* p = frame->at(static_cast<int>(star.x), static_cast<int>(1080 - star.y));
    // The star's tint is about (255, 204, 51) in bytes. The sheet's dark background, about (31,
    // 41, 61), would fail the first two limits, so a star that was not drawn is noticed.
    EXPECT_GT(p[0], 230);
    EXPECT_GT(p[1], 180);
    EXPECT_LT(p[2], 90);
}

} // namespace
} // namespace chabaka::art
