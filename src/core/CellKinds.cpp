/*
 * Maps each TypeCareau code to a cell template and a category, and counts the letter cells of a
 * grid. cellKindOf looks codes up in a hash table built from kCodes, while the two counts go by
 * kNonLetterCodes instead. The two sources must agree on which codes are letters: a code in
 * neither is a letter cell to both, so a new clue, picture or filler code has to be added to each.
 * findGridFaults reports a grid on which they differ.
 */
#include "core/CellKinds.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace chabaka {

namespace {

struct CodeEntry {
    std::string_view code;
    std::string_view templateName;
    CellCategory category;
};

using enum CellCategory;

// Several codes can share one template: "kk" selects "KK", "LU2" selects "LU", and "D-L1" and
// "L1-D" both select "D&L1". A spelling that is not listed falls back to "RN" in cellKindOf.
constexpr CodeEntry kCodes[] = {
    // Clue, picture and filler cells.
    {"A", "A", Question},
    {"QNA", "QNA", Question},
    {"QNAA", "QNAA", Question},
    {"QNB", "QNB", Question},
    {"QNBB", "QNBB", Question},
    {"B", "B", Question},
    {"C", "C", Question},
    {"S", "S", S},
    {"S2", "S2", None},
    {"KK", "KK", None},
    {"kk", "KK", None},
    {"E", "E", Reponce},
    // Letter cells with one arrow.
    {"R1", "R1", Reponce},
    {"R2", "R2", Reponce},
    {"R3", "R3", Reponce},
    {"L1", "L1", Reponce},
    {"L2", "L2", Reponce},
    {"L3", "L3", Reponce},
    {"D", "D", Reponce},
    {"U", "U", Reponce},
    {"DL", "DL", Reponce},
    {"DR", "DR", Reponce},
    {"UL", "UL", Reponce},
    {"UR", "UR", Reponce},
    {"LD1", "LD1", Reponce},
    {"LD2", "LD2", Reponce},
    {"LD3", "LD3", Reponce},
    {"LU3", "LU3", Reponce},
    {"RU1", "RU1", Reponce},
    {"RU3", "RU3", Reponce},
    {"RD1", "RD1", Reponce},
    {"RD2", "RD2", Reponce},
    {"RD3", "RD3", Reponce},
    {"LU", "LU", Reponce},
    {"LU2", "LU", Reponce},
    {"RU", "RU", Reponce},
    {"RU2", "RU", Reponce},
    // Letter cells with two arrows: both spellings of each pair.
    {"D-L1", "D&L1", Reponce},
    {"L1-D", "D&L1", Reponce},
    {"D-L2", "D&L2", Reponce},
    {"L2-D", "D&L2", Reponce},
    {"D-L3", "D&L3", Reponce},
    {"L3-D", "D&L3", Reponce},
    {"D-LD2", "D&LD2", Reponce},
    {"LD2 - D", "D&LD2", Reponce}, // spaced: the content writes it so
    {"DL-LD2", "DL&LD2", Reponce},
    {"LD2-DL", "DL&LD2", Reponce},
    {"LD1-L2", "LD1&L2", Reponce},
    {"L2-LD1", "LD1&L2", Reponce},
    {"LD1-L3", "LD1&L3", Reponce},
    {"L3-LD1", "LD1&L3", Reponce},
    {"L1-LD2", "L1&LD2", Reponce},
    {"LD2-L1", "L1&LD2", Reponce},
    {"L1-LD3", "L1&LD3", Reponce},
    {"LD3-L1", "L1&LD3", Reponce},
    {"LU1-L2", "LU1&L2", Reponce},
    {"L2-LU1", "LU1&L2", Reponce},
    {"RU1-R3", "RU1&R3", Reponce},
    {"R3-RU1", "RU1&R3", Reponce},
    {"RU2-R3", "RU2&R3", Reponce},
    {"R3-RU2", "RU2&R3", Reponce},
    {"RD1-R3", "RD1&R3", Reponce},
    {"R3-RD1", "RD1&R3", Reponce},
    {"R1-RD2", "R1&RD2", Reponce},
    {"RD2-R1", "R1&RD2", Reponce},
    {"R1-D", "R1&D", Reponce},
    {"D-R1", "R1&D", Reponce},
    {"R2-D", "R2&D", Reponce},
    {"D-R2", "R2&D", Reponce},
    {"R3-D", "R3&D", Reponce},
    {"D-R3", "R3&D", Reponce},
    {"R1-U", "R1&U", Reponce},
    {"U-R1", "R1&U", Reponce},
    {"U-L1", "U&L1", Reponce},
    {"L1-U", "U&L1", Reponce},
    {"U-L2", "U&L2", Reponce},
    {"L2-U", "U&L2", Reponce},
};

// Built on the first call and kept for the whole run. Its keys and template names are views of
// string literals in kCodes, so they stay valid as long as the program runs.
const std::unordered_map<std::string_view, CellKind>& codeTable() {
    static const auto table = [] {
        std::unordered_map<std::string_view, CellKind> t;
        // emplace keeps the first entry for a code, so a repeated code further down kCodes would
        // have no effect.
        for (const auto& e : kCodes)
            t.emplace(e.code, CellKind{e.templateName, e.category});
        return t;
    }();
    return table;
}

// These are the codes that kCodes lists with a category other than Reponce.
constexpr std::array<std::string_view, 11> kNonLetterCodes = {
    "A", "B", "C", "QNA", "QNB", "QNAA", "QNBB", "KK", "kk", "S", "S2"};

template <class Pred> int32_t countCells(const Chabaka& grid, Pred isLetter) {
    return static_cast<int32_t>(
        std::count_if(grid.TypeCareau.begin(), grid.TypeCareau.end(),
                      [&](const std::string& code) { return isLetter(code); }));
}

} // namespace

CellKind cellKindOf(std::string_view code) {
    const auto& table = codeTable();
    auto it = table.find(code);
    // The fallback makes every unknown code a letter cell, as isLetterCode does for codes outside
    // its list. A mistyped clue code such as "a" therefore becomes a letter cell and adds no clue.
    return it == table.end() ? CellKind{"RN", Reponce} : it->second;
}

std::string cellTemplatePath(std::string_view code) {
    std::string path(kCellTemplateFolder);
    path += cellKindOf(code).templateName;
    return path;
}

bool isLetterCode(std::string_view code) {
    return std::find(kNonLetterCodes.begin(), kNonLetterCodes.end(), code) == kNonLetterCodes.end();
}

// Differs from isLetterCode only for "s" and "s2": a grid with 40 "E" cells and one "s" cell has
// 41 letter cells by the first rule and 40 by this one.
bool isSetupLetterCode(std::string_view code) {
    return isLetterCode(code) && code != "s" && code != "s2";
}

int32_t countLetterCells(const Chabaka& grid) {
    return countCells(grid, isLetterCode);
}

int32_t countSetupLetterCells(const Chabaka& grid) {
    return countCells(grid, isSetupLetterCode);
}

} // namespace chabaka
