// The cell-kind vocabulary of grid content: which cell template each
// `TypeCareau` code selects, the template's category, and the two letter-count
// rules built on the codes.
#pragma once

#include "core/Records.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace chabaka {

// How the grid builder treats a cell of that template.
enum class CellCategory {
    None,     // filler, or one of the three other cells of a picture block
    Question, // clue cell ("Question")
    Reponce,  // letter cell ("Reponce")
    S,        // picture cell, first cell of a 2x2 picture block ("S")
};

struct CellKind {
    std::string_view templateName; // e.g. "A", "LU", "D&L1", "RN"
    CellCategory category;
};

// Templates live under this folder of the art assets.
inline constexpr std::string_view kCellTemplateFolder = "CareauxHorLine/";

// Matches the code exactly (case and spaces matter). Unknown codes, the empty
// one included, select the plain letter cell "RN".
CellKind cellKindOf(std::string_view code);

// "CareauxHorLine/" followed by the template name.
std::string cellTemplatePath(std::string_view code);

// Letter cells by the rule that sizes a new progress record and a room's
// target: every code but "A", "B", "C", "QNA", "QNB", "QNAA", "QNBB", "KK",
// "kk", "S", "S2".
bool isLetterCode(std::string_view code);
int32_t countLetterCells(const Chabaka& grid);

// Letter cells by the rule of the daily, weekly and random grid set-up, which
// also leaves out the lower-case picture codes "s" and "s2".
bool isSetupLetterCode(std::string_view code);
int32_t countSetupLetterCells(const Chabaka& grid);

} // namespace chabaka
