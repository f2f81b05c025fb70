// The sample content and the arrow table agree: at the first letter of every
// answer, one of the cell's arrows comes from a clue cell and points the way
// the answer's letters go.
#include "core/CellKinds.h"
#include "core/Json.h"
#include "grid/ArrowCodes.h"
#include "platform/device/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace chabaka {
namespace {

// Reads numbers separated by white space and stops at the first token that is not one; an empty
// string gives an empty list.
std::vector<int> cellsOf(const std::string& tokens) {
    std::vector<int> out;
    std::istringstream in(tokens);
    for (int v; in >> v;)
        out.push_back(v);
    return out;
}

// For each answer, takes its first cell and the step to its second, then looks for an arrow in the
// first cell that has the same step and a clue behind it. With 8 columns, cells "11 19 27" give
// first 11 and step 8; an arrow that leaves left and runs down fits if cell 12 holds a clue.
TEST(ArrowContentTest, SampleAnswersStartWhereTheirArrowsSay) {
    const auto path = std::filesystem::path(CHABAKA_ASSET_DIR) / "sample" / "chabakaData.json";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no sample content";
    auto text = files::readText(path);
    ASSERT_TRUE(text.ok()) << text.error();
    auto data = fromJsonText<ChabakaData>(*text);
    ASSERT_TRUE(data.ok()) << data.error();

    int checked = 0;
    for (size_t l = 0; l < data->level.size(); ++l) {
        for (size_t g = 0; g < data->level[l].chabaka.size(); ++g) {
            const Chabaka& grid = data->level[l].chabaka[g];
            const int W = grid.HorizontalCareaux;
            const int H = grid.VerticalCareaux;
            for (size_t j = 0; j < grid.CareauxToUse.size(); ++j) {
                const auto cells = cellsOf(grid.CareauxToUse[j]);
                // A direction needs two cells. Shorter entries are skipped and do not count as
                // checked.
                if (cells.size() < 2)
                    continue;
                const int first = cells[0];
                const int step = cells[1] - cells[0];
                const auto* t = grid::arrowTemplateForCode(grid.TypeCareau.at(first));
                ASSERT_TRUE(t) << "level " << l << " grid " << g << " clue " << j << ": "
                               << grid.TypeCareau[first] << " at " << first;
                bool found = false;
                for (int a = 0; a < t->arrowCount; ++a) {
                    const grid::Arrow& arrow = t->arrows[a];
                    const int clue = grid::clueCellOf(arrow, first, W, H);
                    // A negative clue cell lies outside the grid, so this must come before the
                    // lookup of its code below.
                    if (clue < 0 || grid::answerStep(arrow, W) != step)
                        continue;
                    // A clue cell, or a cell of a picture block (the picture is the clue).
                    const std::string& code = grid.TypeCareau.at(clue);
                    const auto category = cellKindOf(code).category;
                    // One matching arrow is enough, since a cell can also carry the arrow of
                    // another answer.
                    found = found || category == CellCategory::Question ||
                            category == CellCategory::S || code == "S2";
                }
                EXPECT_TRUE(found) << "level " << l << " grid " << g << " clue " << j << ": "
                                   << t->name << " at " << first << ", step " << step;
                ++checked;
            }
        }
    }
    // Without this, content with no usable answers would pass with nothing compared.
    EXPECT_GT(checked, 0);
}

} // namespace
} // namespace chabaka
