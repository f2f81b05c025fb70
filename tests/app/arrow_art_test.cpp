// The arrow table and the arrow art drawn from it: each template's arrows
// start on the border that faces their clue, at their part's height, and leave
// the middle of the cell to the letter. All templates are also drawn side by
// side offscreen and written as PNG.
#include "app/ArrowTemplates.h"
#include "app/Art.h"
#include "core/CellKinds.h"
#include "grid/ArrowCodes.h"
#include "platform/engine/Engine.h"
#include "platform/render/ImageDecode.h"
#include "platform/render/SdlPresenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiInput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace chabaka::art {
namespace {

using grid::Dir;

// A template's name joins its two halves with "&" while a cell code joins them with "-", so "D&L1"
// becomes "D-L1". Only the first "&" is replaced, which is enough for a name of at most two
// halves. A name without "&" is its own code.
std::string codeOf(std::string_view templateName) {
    std::string code(templateName);
    if (auto amp = code.find('&'); amp != std::string::npos)
        code[amp] = '-';
    return code;
}

TEST(ArrowCodesTest, EveryTemplateIsSelectedByItsCodes) {
    for (const auto& t : grid::arrowTemplates()) {
        EXPECT_EQ(cellKindOf(codeOf(t.name)).templateName, t.name) << t.name;
        // This compares addresses, not names: the lookup has to return the entry of the table
        // being walked, so the table must stay in place between calls and the loop must bind by
        // reference.
        EXPECT_EQ(grid::arrowTemplateForCode(codeOf(t.name)), &t);
    }
    struct Case {
        const char* code;
        const char* templateName; // nullptr: no arrows
    };
    // The halves may come in either order, as "L1-D" finds "D&L1", but the spelling counts: "LD2 -
    // D" with spaces finds "D&LD2" while "LD2-D" finds nothing. The ampersand form "D&L1" is a
    // name and not a code, so it finds nothing either.
    const Case cases[] = {
        {"LU2", "LU"},        {"RU", "RU"},       {"L1-D", "D&L1"}, {"LD2 - D", "D&LD2"},
        {"R3-RU2", "RU2&R3"}, {"LD2-D", nullptr}, {"LU1", nullptr}, {"", nullptr},
        {"RN", nullptr},      {"E", nullptr},     {"B", nullptr},   {"D&L1", nullptr},
    };
    for (const auto& c : cases) {
        const auto* t = grid::arrowTemplateForCode(c.code);
        if (!c.templateName)
            EXPECT_EQ(t, nullptr) << c.code;
        else
            EXPECT_EQ(t ? t->name : "", c.templateName) << c.code;
    }
}

// Cells are numbered row by row, so on this grid of 8 columns a step down adds 8 and a step right
// adds 1. The clue lies opposite to the way the arrow leaves, and -1 stands for a clue cell that
// would fall outside the grid.
TEST(ArrowCodesTest, ArrowsNameTheirClueCellAndAnswerDirection) {
    const auto* ld = grid::findArrowTemplate("LD1");
    ASSERT_TRUE(ld);
    const grid::Arrow a = ld->arrows[0];
    EXPECT_EQ(a.leaves, Dir::Left);
    EXPECT_EQ(a.runs, Dir::Down);
    EXPECT_EQ(a.part, 1);
    // 8 columns, 5 rows: cell 3 is row 0, column 3.
    EXPECT_EQ(grid::clueCellOf(a, 3, 8, 5), 4);  // the clue is on the right
    EXPECT_EQ(grid::answerStep(a, 8), 8);        // the answer runs down
    // Cell 7 ends row 0. Adding 1 would give 8, a real cell but the first of the next row, so the
    // column has to be checked and not just the index.
    EXPECT_EQ(grid::clueCellOf(a, 7, 8, 5), -1); // nothing right of the last column
    const grid::Arrow down = grid::findArrowTemplate("D")->arrows[0];
    EXPECT_EQ(grid::clueCellOf(down, 11, 8, 5), 3);
    EXPECT_EQ(grid::clueCellOf(down, 3, 8, 5), -1);
    const grid::Arrow up = grid::findArrowTemplate("U")->arrows[0];
    EXPECT_EQ(grid::clueCellOf(up, 3, 8, 5), 11);
    // Cell 35 is row 4, column 3, in the last row: 35 + 8 = 43 is past the last cell, 39.
    EXPECT_EQ(grid::clueCellOf(up, 35, 8, 5), -1);
    const grid::Arrow right = grid::findArrowTemplate("R2")->arrows[0];
    EXPECT_EQ(grid::clueCellOf(right, 3, 8, 5), 2);
    EXPECT_EQ(grid::answerStep(right, 8), 1);
    EXPECT_EQ(grid::answerStep(grid::findArrowTemplate("DL")->arrows[0], 8), -1);
    const auto* pair = grid::findArrowTemplate("LU1&L2");
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->arrowCount, 2);
    EXPECT_EQ(pair->arrows[0].runs, Dir::Up);
    EXPECT_EQ(pair->arrows[1].part, 2);
}

// Returns the strongest alpha in the square of side 2 * radius + 1 around the point, clipped to
// the image so that points near a border can be probed. A result of 0 therefore means that every
// pixel looked at is fully transparent, and a high one that at least one pixel is painted.
int alphaNear(const ui::ImageData& img, int cx, int cy, int radius) {
    int best = 0;
    for (int y = std::max(0, cy - radius); y <= std::min(img.height - 1, cy + radius); ++y)
        for (int x = std::max(0, cx - radius); x <= std::min(img.width - 1, cx + radius); ++x)
            best = std::max(best, int(img.at(x, y)[3]));
    return best;
}

TEST(ArrowArtTest, ArrowsStartOnTheClueSideAndKeepTheMiddleClear) {
    // A multiple of 6 keeps the centres of the three parts on whole pixels.
    constexpr int S = 120;
    for (const auto& t : grid::arrowTemplates()) {
        const ui::ImageData img = drawArrowTemplate(t, S);
        for (int i = 0; i < t.arrowCount; ++i) {
            const grid::Arrow& a = t.arrows[i];
            // The centre of the arrow's third of the side: parts 1, 2 and 3 give 20, 60 and 100 at
            // S = 120. Multiplying before dividing keeps the integer division from losing the
            // fraction.
            const int along = S * (2 * a.part - 1) / 6;
            int x = 0, y = 0;
            switch (a.leaves) {
            case Dir::Left: // from the clue on the right
                // With radius 2 the probe covers columns 116 to 119, the last four of the image.
                x = S - 2, y = along;
                break;
            case Dir::Right:
                x = 1, y = along;
                break;
            case Dir::Down: // from the clue above
                x = along, y = 1;
                break;
            case Dir::Up:
                x = along, y = S - 2;
                break;
            }
            EXPECT_GT(alphaNear(img, x, y, 2), 128) << t.name << " arrow " << i;
        }
        // The letter's place, the middle 44 % of the cell, stays clear: no
        // arrowhead touches the first letter of its answer.
        EXPECT_EQ(alphaNear(img, S / 2, S / 2, S * 22 / 100), 0) << t.name;
    }
    // A single straight arrow from the right leaves the left border untouched.
    const ui::ImageData l2 = drawArrowTemplate(*grid::findArrowTemplate("L2"), S);
    // Looks at columns 0 to 4 around the middle row, where an arrow of part 2 would come out if it
    // crossed the whole cell.
    EXPECT_EQ(alphaNear(l2, 2, S / 2, 2), 0);
}

TEST(ArrowArtTest, AllTemplatesSideBySide) {
    Engine engine;
    ui::installUi(engine);
    auto presenter = render::SdlPresenter::createHeadless(1080, 1920);
    ASSERT_TRUE(presenter.ok()) << presenter.error();
    engine.setPresenter(presenter->get());
    const ArtLibrary art = ArtLibrary::drawAll(128);

    Node& screen = engine.root().addChild("Screen");
    screen.rect().stretch();
    screen.addComponent<ui::Image>(Colour{0.12f, 0.16f, 0.24f, 1});
    Node& gridNode = screen.addChild("Templates");
    gridNode.rect().stretch({40, 40}, {40, 160});
    auto& layout = gridNode.addComponent<ui::GridLayout>();
    layout.columns = 6;
    // Six columns of 150 and five gaps of 16 take 980, which fits the 1000 left of the 1080 width
    // by the side margins of 40. In height, the cell's 140 and the label's 44 leave 6 of the
    // slot's 190 between them.
    layout.cellSize = {150, 190};
    layout.spacing = {16, 16};
    layout.childAlignment = ui::ChildAlignment::UpperCenter;
    // In bytes this is about 217 red and 51 green, inside the limits of the pixel count below (red
    // over 180, green under 100). Change the colour and those limits together.
    const Colour arrowColour{0.85f, 0.2f, 0.25f, 1};
    for (const auto& t : grid::arrowTemplates()) {
        // The slot carries the template's name because the check at the end finds its cell by the
        // path "Screen/Templates/<name>/Cell".
        Node& slot = gridNode.addChild(std::string(t.name));
        Node& cell = slot.addChild("Cell");
        cell.rect().anchorMin = cell.rect().anchorMax = {0.5f, 1};
        cell.rect().pivot = {0.5f, 1};
        cell.rect().sizeDelta = {140, 140};
        cell.addComponent<ui::Image>(art.find("Cell"));
        Node& arrows = cell.addChild("Arrows");
        arrows.rect().stretch();
        arrows.addComponent<ui::Image>(art.find("Arrow/" + std::string(t.name)), arrowColour);
        Node& label = slot.addChild("Name");
        label.rect().anchorMin = label.rect().anchorMax = {0.5f, 0};
        label.rect().pivot = {0.5f, 0};
        label.rect().sizeDelta = {150, 44};
        auto& text = label.addComponent<ui::Text>(std::string(t.name), 30);
        text.fontFamilies = {"DejaVu Sans"};
    }
    // One step has to run before the capture and before any worldRect() is read, since the grid
    // layout places the slots during it.
    engine.step(1.0 / 60);
    auto frame = (*presenter)->captureFrame();
    // The presenter is declared after the engine and so destroyed before it. Detaching it here,
    // ahead of the assertions that may return early, keeps the engine from holding a dangling
    // pointer.
    engine.setPresenter(nullptr);
    ASSERT_TRUE(frame.ok());
    // The picture is written before the pixels are counted, so it is there to look at when a count
    // fails.
    ASSERT_TRUE(
        render::savePng(*frame, std::filesystem::path(CHABAKA_BINARY_DIR) / "arrows.png").ok());

    // Every cell shows its arrows in the arrow colour.
    for (const auto& t : grid::arrowTemplates()) {
        const Rect r =
            engine.find("Screen/Templates/" + std::string(t.name) + "/Cell")->worldRect();
        int red = 0;
        // World y grows upwards and image rows grow downwards, so the cell's top edge, max.y,
        // gives the first row: a top at 1900 is row 20 of 1920.
        for (int y = int(1920 - r.max.y); y < int(1920 - r.min.y); ++y)
            for (int x = int(r.min.x); x < int(r.max.x); ++x) {
                const auto* p = frame->at(x, y);
                red += p[0] > 180 && p[1] < 100 ? 1 : 0;
            }
        // The bound grows with the arrows, more than 60 pixels for one and more than 120 for two,
        // so a pair with one faint or missing arrow is less likely to pass.
        EXPECT_GT(red, 60 * t.arrowCount) << t.name;
    }
}

} // namespace
} // namespace chabaka::art
