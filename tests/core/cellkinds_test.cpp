/*
 * Checks how a cell's text code is turned into a template name and a category, and how the letter
 * cells of a grid are counted from such codes. The first three tests give cellKindOf literal
 * codes: single codes with their aliases, two-part codes, and near misses that must fall back to
 * RN. The last one fills TypeCareau by hand and compares countLetterCells with
 * countSetupLetterCells, which part ways here on s and s2.
 */
#include "core/CellKinds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chabaka {
namespace {

using enum CellCategory;

struct Expect {
    const char* code;
    const char* templateName;
    CellCategory category;
};

TEST(CellKinds, EveryCodeAndAliasSelectsItsTemplate) {
    // An alias is a row whose two texts differ: kk gives KK, LU2 gives LU and RU2 gives RU. In the
    // S row the last S is the CellCategory enumerator, while S2 has category None.
    const Expect table[] = {
        {"A", "A", Question},       {"QNA", "QNA", Question},
        {"QNAA", "QNAA", Question}, {"QNB", "QNB", Question},
        {"QNBB", "QNBB", Question}, {"B", "B", Question},
        {"C", "C", Question},       {"S", "S", S},
        {"S2", "S2", None},         {"KK", "KK", None},
        {"kk", "KK", None},         {"E", "E", Reponce},
        {"LU", "LU", Reponce},      {"LU2", "LU", Reponce},
        {"RU", "RU", Reponce},      {"RU2", "RU", Reponce},
    };
    for (const auto& e : table) {
        auto kind = cellKindOf(e.code);
        EXPECT_EQ(kind.templateName, e.templateName) << e.code;
        EXPECT_EQ(kind.category, e.category) << e.code;
    }
    for (const char* single :
         {"R1", "R2",  "R3",  "L1",  "L2",  "L3",  "D",   "U",   "DL",  "DR", "UL",
          "UR", "LD1", "LD2", "LD3", "LU3", "RU1", "RU3", "RD1", "RD2", "RD3"}) {
        EXPECT_EQ(cellKindOf(single).templateName, single);
        EXPECT_EQ(cellKindOf(single).category, Reponce) << single;
    }
    // The path is built from the template name, not from the code, so the alias LU2 ends in LU.
    EXPECT_EQ(cellTemplatePath("LU2"), "CareauxHorLine/LU");
}

TEST(CellKinds, PairsInEitherOrderSelectTheJoinedTemplate) {
    // Template, then its two spellings.
    const char* pairs[][3] = {
        {"D&L1", "D-L1", "L1-D"},       {"D&L2", "D-L2", "L2-D"},
        {"D&L3", "D-L3", "L3-D"},       {"D&LD2", "D-LD2", "LD2 - D"},
        {"DL&LD2", "DL-LD2", "LD2-DL"}, {"LD1&L2", "LD1-L2", "L2-LD1"},
        {"LD1&L3", "LD1-L3", "L3-LD1"}, {"L1&LD2", "L1-LD2", "LD2-L1"},
        {"L1&LD3", "L1-LD3", "LD3-L1"}, {"LU1&L2", "LU1-L2", "L2-LU1"},
        {"RU1&R3", "RU1-R3", "R3-RU1"}, {"RU2&R3", "RU2-R3", "R3-RU2"},
        {"RD1&R3", "RD1-R3", "R3-RD1"}, {"R1&RD2", "R1-RD2", "RD2-R1"},
        {"R1&D", "R1-D", "D-R1"},       {"R2&D", "R2-D", "D-R2"},
        {"R3&D", "R3-D", "D-R3"},       {"R1&U", "R1-U", "U-R1"},
        {"U&L1", "U-L1", "L1-U"},       {"U&L2", "U-L2", "L2-U"},
    };
    for (const auto& p : pairs) {
        for (int i : {1, 2}) {
            EXPECT_EQ(cellKindOf(p[i]).templateName, p[0]) << p[i];
            EXPECT_EQ(cellKindOf(p[i]).category, Reponce) << p[i];
        }
    }
}

TEST(CellKinds, EverythingElseIsAPlainLetterCell) {
    // Matching is exact in case and spaces: "LD2 - D" above is a code, "LD2-D" and "LD2 -D" are
    // not. A template name such as D&L1 is no code either, and LU1 is known only inside a pair.
    for (const char* code : {"", "LD2-D", "LD2 -D", "LU1", "s", "s2", "a", "RN", "D&L1", " A", "A ",
                             "LU1-LU1", "k", "S3"}) {
        EXPECT_EQ(cellKindOf(code).templateName, "RN") << '"' << code << '"';
        EXPECT_EQ(cellKindOf(code).category, Reponce) << code;
    }
}

TEST(CellKinds, TheTwoLetterCountRules) {
    Chabaka grid;
    grid.TypeCareau = {"A", "B", "C", "QNA", "QNB", "QNAA", "QNBB", "KK", "kk", "S", "S2"};
    EXPECT_EQ(countLetterCells(grid), 0);
    EXPECT_EQ(countSetupLetterCells(grid), 0);

    // Lower-case picture codes: letter cells for the room rule, not for set-up.
    grid.TypeCareau.insert(grid.TypeCareau.end(), {"s", "s2", "D", "", "LD2-D", "E"});
    // All six additions count here; the set-up rule leaves out s and s2, so 6 - 2 = 4.
    EXPECT_EQ(countLetterCells(grid), 6);
    EXPECT_EQ(countSetupLetterCells(grid), 4);

    // A 9x9 grid with 30 non-letter cells has 51 letter cells by both rules.
    Chabaka nine;
    // The first 30 cells alternate KK and A, 15 of each; the other 81 - 30 = 51 are RN.
    for (int i = 0; i < 81; ++i)
        nine.TypeCareau.push_back(i < 30 ? (i % 2 ? "A" : "KK") : "RN");
    EXPECT_EQ(countLetterCells(nine), 51);
    EXPECT_EQ(countSetupLetterCells(nine), 51);
}

} // namespace
} // namespace chabaka
