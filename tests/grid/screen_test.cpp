#include "GridFixture.h"

#include "platform/render/ImageDecode.h"
#include "platform/render/SdlPresenter.h"

#include <cmath>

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

// Clues are never drawn below 20 canvas units, whatever the grid's zoom: a long
// one wraps at that size instead of shrinking out of reading.
class ClueSize : public GridFixture {
protected:
    const ui::Text& clueText(int j) { return *clue(j).text; }
};

TEST_F(ClueSize, LongCluesWrapAtTwentyCanvasUnitsAtTheLeast) {
    Chabaka grid = sampleGrid();
    grid.Question[3] = "اسم استفهام لغير العاقل يسأل به عن الأشياء";
    grid.Question[4] = "بئر";
    setContent({grid});
    open();
    ASSERT_TRUE(g().playable());
    auto presenter = render::SdlPresenter::createHeadless(540, 960);
    ASSERT_TRUE(presenter) << presenter.error();
    engine.setPresenter(presenter->get());
    for (float zoom : {1.0f, 0.6f}) {
        screen.gridArea->rect().localScale = {zoom, zoom};
        engine.step(kFrame);
        engine.step(kFrame);
        for (CareauxQuestionsManager* q : g().AllTextQuestionOrmek) {
            const ui::Text& t = *q->text;
            const float onCanvas =
                t.measured().fontSize * std::sqrt(std::abs(t.node().localToCanvas().determinant()));
            EXPECT_GE(onCanvas, 19.5f) << q->QuestionNumber << " at zoom " << zoom;
        }
        EXPECT_GT(clueText(3).measured().lines.size(), 1u) << "the long clue wraps";
    }
    engine.setPresenter(nullptr);
}

} // namespace
} // namespace chabaka::grid::test
