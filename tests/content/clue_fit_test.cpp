// Where a clue is drawn whole: the box narrows with the grid's width and the
// clues sharing a cell. The rendering test over the sample grids
// (tests/grid/screen_test.cpp) holds this measure to the grid screen's.
#include "content/ClueFit.h"

#include "platform/device/Log.h"

#include <gtest/gtest.h>

using namespace chabaka;
using namespace chabaka::content;

TEST(ClueFit, TheBoxNarrowsWithTheGridsWidthAndTheCellsClues) {
    EXPECT_FLOAT_EQ(gridZoom(5), 1.25f); // small grids are not blown up past 1.25
    EXPECT_LT(gridZoom(10), gridZoom(7));
    EXPECT_GT(clueBox(7, 2).height, clueBox(7, 3).height);
    // The floor is 10 pixels of the default window, 20 on the canvas.
    EXPECT_FLOAT_EQ(kClueMinCanvasPx, 20.0f);
}

TEST(ClueFit, ACluesFitDependsOnItsCell) {
    log::setEcho(false);
    ClueFitter fitter;
    ASSERT_TRUE(fitter.ready());
    struct Case {
        const char* clue;
        int columns, parts;
        bool fits;
    } cases[] = {
        {"بحر", 10, 3, true},
        {"عاصمة إيطاليا", 7, 2, true},
        {"عاصمة إيطاليا", 10, 3, false}, // one line of a narrow third of a cell
        {"حرف جر يفيد الظرفية", 7, 1, true},
        {"اسم استفهام لغير العاقل يسأل به", 10, 1, false},
        {"اسم استفهام لغير العاقل يسأل به", 7, 1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitter.fits(c.clue, c.columns, c.parts), c.fits)
            << c.clue << " in " << c.parts << " parts at " << c.columns << " columns";
}
