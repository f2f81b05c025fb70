#include "GridFixture.h"

#include "core/LocalFiles.h"
#include "core/Progress.h"

#include "platform/render/ImageDecode.h"
#include "platform/render/SdlPresenter.h"
#include "platform/ui/Image.h"

#include "content/ClueFit.h"
#include "content/SampleContent.h"

#include <cmath>
#include <cstdio>

namespace chabaka::grid::test {
namespace {

// The picture of a grid with its keyboard open: written, of the canvas size,
// and showing the keyboard's light panel at the bottom and the dark grid lines.
// The caller's play values and state are as they were.
TEST(GridScreenshot, ShowsTheGridTheStripAndTheKeyboard) {
    chabaka::test::TempDir dir;
    const auto png = dir / "grid.png";
    app::GridShotOptions options;
    options.dataFolder = dir.path();
    PlayContext caller;
    caller.LevelNumber = 3;
    CurrentPlayScope current(caller);
    ASSERT_TRUE(app::renderGridScreenshot(png, 0, 0, options).ok());
    EXPECT_EQ(caller.LevelNumber, 3);
    EXPECT_FALSE(caller.Isbegin);
    EXPECT_EQ(caller.persistent, nullptr);
    auto image = render::loadImageFile(png);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image->width, 1080);
    EXPECT_EQ(image->height, 1920);
    const std::uint8_t* keyboard = image->at(540, 1900);
    EXPECT_GT(keyboard[0], 150);
    if (const char* keep = std::getenv("CHABAKA_KEEP_SHOT"))
        std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);
}

// A sample grid with a picture clue, its pictures cached: each picture is
// drawn in its block and the loading panel leaves no message on screen.
class PictureClue : public GridFixture {};

TEST_F(PictureClue, ShowsItsPictureAndNoMessage) {
    auto content = loadLocalRecord<ChabakaData>(builtInAssetDir() / "sample" / "chabakaData.json");
    ASSERT_TRUE(content);
    const Chabaka& withPictures = content->level.at(0).chabaka.at(8);
    ASSERT_FALSE(withPictures.PhotosNames.empty());
    ASSERT_TRUE(chabaka::content::writePictures(dir.path()));
    setContent({withPictures});
    open(0, false);
    ASSERT_NE(g().info, nullptr);
    EXPECT_EQ(g().info->text, "");
    EXPECT_FALSE(screen.loading->activeInHierarchy());
    ASSERT_TRUE(g().playable());

    auto presenter = render::SdlPresenter::createHeadless(1080, 1920);
    ASSERT_TRUE(presenter) << presenter.error();
    engine.setPresenter(presenter->get());
    engine.step(kFrame);
    auto frame = (*presenter)->captureFrame();
    engine.setPresenter(nullptr);
    ASSERT_TRUE(frame.ok()) << frame.error();
    ASSERT_EQ(g().CareauxSoura.size(), withPictures.PhotosNames.size());
    for (TypeCareaux* cell : g().CareauxSoura) {
        ASSERT_NE(cell->Photos, nullptr);
        ASSERT_TRUE(cell->Photos->sprite);
        EXPECT_TRUE(cell->Photos->node().activeInHierarchy());
        // The frame shows the picture's own pixels over most of its block
        // (its number label covers a part).
        const ui::ImageData& picture = *cell->Photos->sprite;
        const Rect r = cell->Photos->node().worldRect();
        int sampled = 0, same = 0;
        for (float v = 0.05f; v < 1.0f; v += 0.1f)
            for (float u = 0.05f; u < 1.0f; u += 0.1f) {
                const std::uint8_t* want = picture.at(static_cast<int>(u * picture.width),
                                                      static_cast<int>(v * picture.height));
                if (want[3] < 250)
                    continue;
                // The canvas runs upwards, the frame's rows downwards.
                const std::uint8_t* got = frame->at(
                    static_cast<int>(r.min.x + u * (r.max.x - r.min.x)),
                    frame->height - 1 - static_cast<int>(r.max.y - v * (r.max.y - r.min.y)));
                ++sampled;
                same += std::abs(got[0] - want[0]) + std::abs(got[1] - want[1]) +
                            std::abs(got[2] - want[2]) <
                        24;
            }
        ASSERT_GT(sampled, 20) << "picture cell " << cell->Number;
        EXPECT_GT(same, sampled / 2) << "picture cell " << cell->Number;
    }
}

// Clues are never drawn below the readable floor, whatever the grid's zoom: a
// long one wraps at that size instead of shrinking out of reading, and what
// does not fit its part even so ends with an ellipsis.
class ClueSize : public GridFixture {
protected:
    const ui::Text& clueText(int j) { return *clue(j).text; }
};

TEST_F(ClueSize, LongCluesWrapAtTheFloorAtTheLeast) {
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
            EXPECT_GE(onCanvas, chabaka::content::kClueMinCanvasPx - 0.5f)
                << q->QuestionNumber << " at zoom " << zoom;
        }
        // Too long for its third of the cell even at that size: cut with an
        // ellipsis at its end rather than run over the next clue.
        const auto& lines = clueText(3).measured().lines;
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("\u2026"), std::string::npos) << "at zoom " << zoom;
        EXPECT_LE(clueText(3).measured().size.x, clueText(3).node().localRect().width() + 0.5f);
    }
    engine.setPresenter(nullptr);
}

// Every grid of the shipped sample in the default window: each clue is drawn
// whole (no ellipsis), at the readable floor of the window's pixels at the
// least, and inside its own part of the cell, so it never runs over the next.
TEST_F(ClueSize, EverySampleClueIsDrawnWholeInTheDefaultWindow) {
    auto content = loadLocalRecord<ChabakaData>(builtInAssetDir() / "sample" / "chabakaData.json");
    ASSERT_TRUE(content);
    auto presenter = render::SdlPresenter::createHeadless(540, 960);
    ASSERT_TRUE(presenter) << presenter.error();
    engine.setPresenter(presenter->get());
    const float windowScale = presenter->get()->scale();
    int checked = 0;
    float smallest = 1e9f;
    for (std::size_t l = 0; l < content->level.size(); ++l) {
        const auto& level = content->level[l];
        for (std::size_t i = 0; i < level.chabaka.size(); ++i) {
            const std::string where = "level " + std::to_string(l) + " grid " + std::to_string(i);
            setContent({level.chabaka[i]});
            if (!level.chabaka[i].PhotosNames.empty()) { // the picture clues' cache
                ASSERT_TRUE(chabaka::content::writePictures(dir.path()));
            }
            open();
            ASSERT_TRUE(g().playable()) << where;
            engine.step(kFrame);
            for (CareauxQuestionsManager* q : g().AllTextQuestionOrmek) {
                const ui::Text& t = *q->text;
                if (!q->node().activeInHierarchy() || t.text.empty())
                    continue; // a picture clue
                const Rect own = t.node().localRect();
                const Rect part{own.min - Vec2{5, 3}, own.max + Vec2{5, 3}};
                const Rect ink = t.measured().ink;
                const float onScreen = t.measured().fontSize *
                                       std::sqrt(std::abs(t.node().localToCanvas().determinant())) *
                                       windowScale;
                smallest = std::min(smallest, onScreen);
                EXPECT_GE(onScreen, chabaka::content::kClueMinScreenPx - 0.25f)
                    << where << ": " << t.text;
                for (const auto& line : t.measured().lines)
                    EXPECT_EQ(line.find("\u2026"), std::string::npos) << where << ": " << t.text;
                EXPECT_TRUE(ink.min.x >= part.min.x - 0.5f && ink.max.x <= part.max.x + 0.5f &&
                            ink.min.y >= part.min.y - 0.5f && ink.max.y <= part.max.y + 0.5f)
                    << where << ": " << t.text << ": ink " << ink.min.x << "," << ink.min.y << " - "
                    << ink.max.x << "," << ink.max.y << ", part " << part.min.x << "," << part.min.y
                    << " - " << part.max.x << "," << part.max.y;
                ++checked;
            }
            app::closeGrid(screen);
            engine.step(kFrame);
        }
    }
    EXPECT_GT(checked, 20000);
    std::printf("clues checked: %d, smallest drawn: %.1f px\n", checked, smallest);
    engine.setPresenter(nullptr);
}

} // namespace
} // namespace chabaka::grid::test
