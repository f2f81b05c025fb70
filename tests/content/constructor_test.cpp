/*
 * Builds grids from the default dictionary with fixed seeds and checks what comes out: validity,
 * arrows that lead from clues to answers, repeatable results, and clues that do not give answers
 * away. The dictionary is loaded once and shared, so a test that changes entries works on its own
 * copy. Arrow codes are read by a small parser here instead of through the arrow table, which
 * gives the arrow check a second reading of the codes.
 */
#include "content/Constructor.h"

#include "content/Pictures.h"
#include "content/Validator.h"
#include "core/CellKinds.h"
#include "platform/device/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

using namespace chabaka;
using namespace chabaka::content;

namespace {

// Loaded on first use and kept for the whole run. A failed load records a test failure and yields
// an empty dictionary, so callers still get a valid reference. ASSERT macros cannot be used here,
// because they return without a value.
const Dictionary& dictionary() {
    static const Dictionary d = [] {
        log::setEcho(false);
        auto loaded = loadCheckedDictionary(defaultDictionaryFolder());
        EXPECT_TRUE(loaded.ok()) << loaded.error();
        return loaded.ok() ? *loaded : Dictionary{};
    }();
    return d;
}

std::vector<int> cellsOf(const std::string& entry) {
    std::vector<int> out;
    std::istringstream in(entry);
    for (int c; in >> c;)
        out.push_back(c);
    return out;
}

// One arrow read from a letter-cell code by its name: the first letter is the
// direction it leaves the clue, the second where the answer runs, the digit
// the clue's part of its cell (none: any).
struct ReadArrow {
    char leaves, runs;
    int part;
};

// Splits the code at dashes and ignores characters that are neither directions nor part digits,
// such as spaces. "LD2 - D" gives {L, D, 2} and {D, D, 0}: a single direction serves as both
// leaving and running, and a missing digit leaves the part at 0.
std::vector<ReadArrow> arrowsOf(const std::string& code) {
    std::vector<ReadArrow> out;
    std::istringstream in(code);
    for (std::string one; std::getline(in, one, '-');) {
        std::string dirs;
        int part = 0;
        for (char ch : one) {
            if (std::strchr("LRUD", ch))
                dirs += ch;
            else if (ch >= '1' && ch <= '3')
                part = ch - '0';
        }
        if (!dirs.empty())
            out.push_back({dirs[0], dirs.size() > 1 ? dirs[1] : dirs[0], part});
    }
    return out;
}

// The change in cell index for one step in a grid W columns wide. Anything other than L, R or D
// counts as up.
int stepOf(char dir, int W) {
    return dir == 'L' ? -1 : dir == 'R' ? 1 : dir == 'D' ? W : -W;
}

// Each clue's first letter carries an arrow that starts at the clue's cell and
// part and points along the answer; no other arrows are drawn.
void expectArrowsShowClues(const Chabaka& g) {
    const int W = g.HorizontalCareaux;
    std::vector<std::pair<int, int>> place; // clue -> (cell, expected part)
    for (int i = 0; i < static_cast<int>(g.TypeCareau.size()); ++i) {
        const auto& code = g.TypeCareau[i];
        const int n = code == "A" ? 1 : code == "B" ? 2 : code == "C" ? 3 : 0;
        // Indexed by the number of clues in the cell: a lone clue sits at the middle height, 2, a
        // pair at 1 and 3, and three clues at 1, 2 and 3.
        static constexpr int kParts[4][3] = {{0, 0, 0}, {2, 0, 0}, {1, 3, 0}, {1, 2, 3}};
        for (int p = 0; p < n; ++p)
            place.emplace_back(i, kParts[n][p]);
    }
    // Clues are matched to answers by position alone: the grid must list its answers in the order
    // of their clue cells, and within a cell from the first part to the last. Equal counts are
    // needed before the two lists can be indexed together.
    ASSERT_EQ(place.size(), g.CareauxToUse.size());
    size_t arrows = 0;
    for (const auto& code : g.TypeCareau) {
        if (cellKindOf(code).category != CellCategory::Reponce)
            continue;
        arrows += arrowsOf(code).size();
        // A code with arrows must select its arrow template, not the plain cell.
        if (!arrowsOf(code).empty()) {
            EXPECT_NE(cellKindOf(code).templateName, "RN") << code;
        }
    }
    // Together with the loop below this rules out stray arrows: there are as many arrows as clues,
    // and each clue must find one of its own.
    EXPECT_EQ(arrows, place.size()) << "every arrow belongs to one clue";
    for (size_t j = 0; j < place.size(); ++j) {
        auto cells = cellsOf(g.CareauxToUse[j]);
        ASSERT_GE(cells.size(), 2u);
        const int first = cells[0], step = cells[1] - cells[0];
        bool shown = false;
        for (const auto& a : arrowsOf(g.TypeCareau[first])) {
            // Goes back from the first letter, against the arrow. With W = 7, an "LD" arrow in
            // cell 16 comes from cell 17, and its answer continues with step 7.
            const int clueCell = first - stepOf(a.leaves, W);
            shown |= clueCell == place[j].first && stepOf(a.runs, W) == step &&
                     (a.part == 0 || a.part == place[j].second);
        }
        EXPECT_TRUE(shown) << "clue " << j << " at cell " << place[j].first << ", first letter "
                           << first << " \"" << g.TypeCareau[first] << "\"";
    }
}

} // namespace

TEST(Constructor, BuildsValidRightToLeftGridsOfEachSize) {
    for (auto [w, h] : {std::pair{7, 9}, {8, 10}, {9, 12}, {10, 13}}) {
        BuildOptions o;
        o.columns = w, o.rows = h, o.seed = 5, o.difficulty = 3;
        auto g = buildGrid(dictionary(), o);
        ASSERT_TRUE(g.ok()) << w << "x" << h << ": " << g.error();
        EXPECT_EQ(g->HorizontalCareaux, w);
        EXPECT_EQ(g->VerticalCareaux, h);
        EXPECT_TRUE(findGridFaults(*g, "g").empty());
        expectArrowsShowClues(*g);
        // Answers run right to left or downwards.
        for (const auto& entry : g->CareauxToUse) {
            auto cells = cellsOf(entry);
            // Checks each pair of neighbours, not just the first, so an answer that bends onto
            // some other step fails too.
            for (size_t k = 1; k < cells.size(); ++k)
                EXPECT_TRUE(cells[k] - cells[k - 1] == -1 || cells[k] - cells[k - 1] == w) << entry;
        }
        auto st = gridStats(*g);
        // At least 85 % of the letter cells are crossed and at most 5 % of all cells are filler.
        // Multiplying keeps this in whole numbers: a 7 x 9 grid has 63 cells and may have 3
        // fillers, since 60 <= 63 but 80 is not.
        EXPECT_GE(st.crossedCells * 100, st.letterCells * 85);
        EXPECT_LE(st.fillerCells * 20, st.cells);
    }
}

TEST(Constructor, SameSeedSameGrid) {
    BuildOptions o;
    o.seed = 11;
    auto a = buildGrid(dictionary(), o), b = buildGrid(dictionary(), o);
    o.seed = 12;
    auto c = buildGrid(dictionary(), o);
    ASSERT_TRUE(a.ok() && b.ok() && c.ok());
    EXPECT_EQ(a->TypeCareau, b->TypeCareau);
    EXPECT_EQ(a->Answer, b->Answer);
    EXPECT_EQ(a->Question, b->Question);
    // A different seed has to change the answers; otherwise the equalities above would also hold
    // for a builder that ignores its seed.
    EXPECT_NE(a->Answer, c->Answer);
}

TEST(Constructor, PictureClueNamesItsPicture) {
    BuildOptions o;
    o.columns = 8, o.rows = 10, o.seed = 3, o.picture = true, o.pictureUrlPrefix = "pics/";
    auto g = buildGrid(dictionary(), o);
    ASSERT_TRUE(g.ok()) << g.error();
    // The picture takes a 2 x 2 block in the bottom left corner. Its top left cell is 8 * 8 = 64,
    // and the other three are 65, 72 and 73.
    const int W = 8, s = (10 - 2) * W;
    EXPECT_EQ(g->TypeCareau[s], "S");
    EXPECT_EQ(g->TypeCareau[s + 1], "S2");
    EXPECT_EQ(g->TypeCareau[s + W], "S2");
    EXPECT_EQ(g->TypeCareau[s + W + 1], "S2");
    ASSERT_EQ(g->url.size(), 1u);
    ASSERT_EQ(g->PhotosNames.size(), 1u);
    // One file name ties the parts together: it ends the address, finds the subject, and the
    // subject's answer must be that of the single clue that refers to the picture.
    const auto file = pictureCacheName(g->PhotosNames[0]);
    EXPECT_EQ(g->url[0], "pics/" + file);
    const auto* subject = findPictureSubject(file);
    ASSERT_NE(subject, nullptr) << file;
    int linked = 0;
    for (size_t j = 0; j < g->Question.size(); ++j) {
        if (g->Question[j] == "الصورة 1") {
            ++linked;
            EXPECT_EQ(g->Answer[j], subject->answer);
        }
    }
    EXPECT_EQ(linked, 1);
}

TEST(Constructor, NoClueIsAnotherAnswerOfItsGrid) {
    // Every entry's plainest clue becomes one of ten two-letter answers, so
    // that grids are full of clues that would give an answer away.
    Dictionary d = dictionary();
    std::vector<std::string> common;
    for (const auto& e : d.entries) {
        if (e.letters.size() == 2 && e.difficulty <= 2 && common.size() < 10)
            common.push_back(e.answer);
    }
    ASSERT_EQ(common.size(), 10u);
    size_t n = 0;
    for (auto& e : d.entries) {
        // The new clue is one of the ten answers with the article in front, so the builder has to
        // recognise an answer behind a prefix as well. It goes to the front of the list, the place
        // of the plainest clue, and the counter goes round the ten in turn. The ten entries
        // themselves keep their own clues.
        if (std::find(common.begin(), common.end(), e.answer) == common.end())
            e.clues.insert(e.clues.begin(), "ال" + common[n++ % common.size()]);
    }
    // Holds pointers into d.entries, so the dictionary must not change from here on. It is filled
    // after the clues have been altered.
    std::map<std::string, const DictEntry*> byAnswer;
    for (const auto& e : d.entries)
        byAnswer[e.answer] = &e;
    int avoided = 0;
    for (uint64_t seed = 1; seed <= 4; ++seed) {
        BuildOptions o;
        o.seed = seed, o.difficulty = 1;
        auto g = buildGrid(d, o);
        ASSERT_TRUE(g.ok()) << g.error();
        for (size_t j = 0; j < g->Question.size(); ++j) {
            for (const auto& a : g->Answer)
                EXPECT_FALSE(clueNamesAnswer(g->Question[j], a)) << g->Question[j];
            // The picture clue does not come from the dictionary, so it has no place in the
            // entry's clue list to compare with.
            if (g->Question[j] == pictureClueText(1))
                continue;
            // Easy grids show the plainest clue unless it names an answer.
            const auto& first = byAnswer.at(g->Answer[j])->clues.front();
            const bool named = std::any_of(g->Answer.begin(), g->Answer.end(), [&](const auto& a) {
                return clueNamesAnswer(first, a);
            });
            // Tested both ways: the first clue must be replaced when it names an answer of the
            // grid, and must be kept when it does not.
            EXPECT_EQ(g->Question[j] == first, !named) << first;
            avoided += named;
        }
    }
    // If no first clue had ever named an answer, the test would have passed without trying the
    // rule.
    EXPECT_GT(avoided, 0);
}

TEST(Constructor, RefusesWhatItCannotBuild) {
    BuildOptions o;
    o.columns = 3;
    auto tooSmall = buildGrid(dictionary(), o);
    ASSERT_FALSE(tooSmall.ok());
    EXPECT_NE(tooSmall.error().find("outside 4 to 20"), std::string::npos);

    Dictionary tiny;
    ASSERT_TRUE(parseDictionaryText("باب\t1\tمدخل\nكتاب\t1\tسفر\n", "t.tsv", tiny).ok());
    // The same options are reused, so the columns go back to a permitted value. The rows stay at
    // their default, which the message below expects to be 9, and the low attempt count appears in
    // it as well.
    o.columns = 7, o.attempts = 2;
    auto noWords = buildGrid(tiny, o);
    ASSERT_FALSE(noWords.ok());
    EXPECT_NE(noWords.error().find("no 7 x 9 layout could be filled in 2 attempts"),
              std::string::npos);
}

TEST(Constructor, ContentGridsAreNumberedAndGrow) {
    auto o = sampleContentOptions();
    ASSERT_EQ(o.levels.size(), 7u);
    EXPECT_EQ(contentGridOptions(o, 0, 0).number, 1);
    EXPECT_EQ(contentGridOptions(o, 1, 0).number, 102);
    auto first = contentGridOptions(o, 0, 0), last = contentGridOptions(o, 6, 39);
    // Packs both sizes into one number: 709 is 7 x 9 and 1013 is 10 x 13. Levels and grids are
    // counted from zero, so (6, 39) lies in the last of the seven levels.
    EXPECT_EQ(first.columns * 100 + first.rows, 709);
    EXPECT_EQ(last.columns * 100 + last.rows, 1013);
    EXPECT_LT(first.difficulty, last.difficulty);
    // Index 8 is the ninth grid of its level; the one before it has no picture.
    EXPECT_TRUE(contentGridOptions(o, 2, 8).picture);
    EXPECT_FALSE(contentGridOptions(o, 2, 7).picture);
}
