#include "content/Statistics.h"

#include <gtest/gtest.h>

using namespace chabaka;
using namespace chabaka::content;

namespace {

// 5 x 2: two answers running right to left, no crossing, one filler cell:
//   row 0: [a3][a2][a1][a0][A]
//   row 1: [KK][b2][b1][b0][A]
Chabaka grid(const std::string& first, const std::string& second) {
    // Cells are numbered from 0 along each row from the left, so "3 2 1 0" reads right to left.
    // The first answer must have four letters and the second three, which leaves cell 5 as filler.
    Chabaka g;
    g.HorizontalCareaux = 5;
    g.VerticalCareaux = 2;
    g.TypeCareau = {"", "", "", "L2", "A", "KK", "", "", "L2", "A"};
    g.Question = {"س", "ص"};
    g.Answer = {first, second};
    g.CareauxToUse = {"3 2 1 0", "8 7 6"};
    return g;
}

} // namespace

TEST(Statistics, FiguresPerLevel) {
    Dictionary dict;
    ASSERT_TRUE(parseDictionaryText("سلام\t1\tتحية\nكتاب\t3\tسفر\nنور\t2\tضوء\nبيت\t4\tدار\n",
                                    "t.tsv", dict)
                    .ok());
    ChabakaData data;
    data.level.resize(2);
    data.level[0].chabaka = {grid("سلام", "نور"), grid("كتاب", "نور")};
    Chabaka wide = grid("سلام", "غير");
    wide.HorizontalCareaux = 6, wide.VerticalCareaux = 3; // only the size is read here
    data.level[1].chabaka = {wide};

    auto stats = contentLevelStats(data, dict);
    ASSERT_EQ(stats.size(), 2u);
    const auto& s = stats[0];
    EXPECT_EQ(s.grids, 2);
    EXPECT_EQ(s.answers, 4);
    EXPECT_DOUBLE_EQ(s.meanDifficulty, (1 + 2 + 3 + 2) / 4.0);
    EXPECT_EQ(s.easyAnswers, 1); // سلام
    EXPECT_EQ(s.rareAnswers, 0);
    EXPECT_EQ(s.lengths.at(3), 2);
    EXPECT_EQ(s.lengths.at(4), 2);
    EXPECT_DOUBLE_EQ(s.shareOfAnswers(4, 10), 0.5);
    ASSERT_FALSE(s.mostRepeated.empty());
    EXPECT_EQ(s.mostRepeated.front(), (std::pair<std::string, int>{"نور", 2}));
    EXPECT_DOUBLE_EQ(s.topAnswerShare(), 1.0);
    EXPECT_DOUBLE_EQ(s.fillerShare(), 0.1);
    EXPECT_DOUBLE_EQ(s.crossedShare(), 0.0);
    // An answer the dictionary lacks counts in lengths, not in the mean.
    EXPECT_EQ(stats[1].unknownAnswers, 1);
    EXPECT_DOUBLE_EQ(stats[1].meanDifficulty, 1.0);

    const std::string table = formatStatsTable(stats);
    EXPECT_NE(
        table.find("| 0 | 2 | 5 x 2 | 2.00 | 1 / 0 | 0 / 50 / 50 / 0 / 0 % | نور 2, سلام 1, كتاب 1 "
                   "| 10.0 % | 0.0 % |"),
        std::string::npos)
        << table;
    EXPECT_NE(table.find("| 1 | 1 | 6 x 3 |"), std::string::npos) << table;
}

// The whole content's figures: a clue too long for its cell in a wide grid,
// clues that give answers away (one pair naming each other), and how often
// each clue is shown for its answer.
TEST(Statistics, ContentFigures) {
    ChabakaData data;
    data.level.resize(1);
    Chabaka wide = grid("سلام", "نور");
    wide.HorizontalCareaux = 10; // only the width is read here: the cells are small
    wide.Question[0] = "كلمة طويلة جدا لا تتسع لها خانتها في الشبكة العريضة";
    Chabaka given = grid("سلام", "نور");
    given.Question = {"تحية", "ضوء السلام"};
    Chabaka mirrored = grid("سلام", "نور");
    mirrored.Question = {"عكس النور", "ضد السلام"};
    data.level[0].chabaka = {wide, given, mirrored, grid("سلام", "نور")};

    const auto f = contentFigures(data);
    EXPECT_EQ(f.grids, 4);
    EXPECT_EQ(f.clues, 8);
    EXPECT_EQ(f.cluesCut, 1);
    EXPECT_EQ(f.giveaways, 3);
    EXPECT_EQ(f.mirroredPairs, 1);
    EXPECT_EQ(f.distinctPairs, 7); // ص for نور twice, every other clue once
    EXPECT_EQ(f.mostRepeatedPairGrids, 2);
    EXPECT_EQ(f.oftenAnswers, 2);
    EXPECT_EQ(f.oftenWithOneClue, 0);
    const std::string text = formatContentFigures(f);
    EXPECT_NE(text.find("clues cut at the default window: 1 (12.5 %)"), std::string::npos) << text;
    EXPECT_NE(text.find("giveaways (a clue holding another answer of its grid): 3, of them pairs "
                        "naming each other: 1"),
              std::string::npos)
        << text;
}
