/*
 * Holds a constant table that gives each letter-cell template its one or two arrows, and turns an
 * arrow into cell indexes. A cell code goes through cellKindOf to a template name, and
 * findArrowTemplate finds its row. For each arrow, clueCellOf then gives the clue's index and
 * answerStep the offset between letters.
 */
#include "grid/ArrowCodes.h"

#include "core/CellKinds.h"

#include <array>

namespace chabaka::grid {

namespace {

constexpr Dir L = Dir::Left;
constexpr Dir R = Dir::Right;
constexpr Dir U = Dir::Up;
constexpr Dir D = Dir::Down;

// The arrow is stored twice only to fill the array; arrowCount 1 tells readers to use the first.
constexpr ArrowTemplate one(std::string_view name, Arrow a) {
    return {name, 1, {a, a}};
}
// Both arrows enter the same cell: "DL&LD2" has a clue above whose answer runs left and a clue on
// the right whose answer runs down.
constexpr ArrowTemplate two(std::string_view name, Arrow a, Arrow b) {
    return {name, 2, {a, b}};
}

// The arrow of each single name: first letter = direction it leaves the clue,
// second letter = direction the answer runs, digit = part of the clue side.
constexpr std::array kTemplates = {
    one("R1", {R, R, 1}),
    one("R2", {R, R, 2}),
    one("R3", {R, R, 3}),
    one("L1", {L, L, 1}),
    one("L2", {L, L, 2}),
    one("L3", {L, L, 3}),
    one("D", {D, D, 2}),
    one("U", {U, U, 2}),
    one("DL", {D, L, 2}),
    one("DR", {D, R, 2}),
    one("UL", {U, L, 2}),
    one("UR", {U, R, 2}),
    one("LD1", {L, D, 1}),
    one("LD2", {L, D, 2}),
    one("LD3", {L, D, 3}),
    one("LU", {L, U, 2}),
    one("LU3", {L, U, 3}),
    one("RU", {R, U, 2}),
    one("RU1", {R, U, 1}),
    one("RU3", {R, U, 3}),
    one("RD1", {R, D, 1}),
    one("RD2", {R, D, 2}),
    one("RD3", {R, D, 3}),

    two("D&L1", {D, D, 2}, {L, L, 1}),
    two("D&L2", {D, D, 2}, {L, L, 2}),
    two("D&L3", {D, D, 2}, {L, L, 3}),
    two("D&LD2", {D, D, 2}, {L, D, 2}),
    two("DL&LD2", {D, L, 2}, {L, D, 2}),
    two("LD1&L2", {L, D, 1}, {L, L, 2}),
    two("LD1&L3", {L, D, 1}, {L, L, 3}),
    two("L1&LD2", {L, L, 1}, {L, D, 2}),
    two("L1&LD3", {L, L, 1}, {L, D, 3}),
    two("LU1&L2", {L, U, 1}, {L, L, 2}),
    two("RU1&R3", {R, U, 1}, {R, R, 3}),
    two("RU2&R3", {R, U, 2}, {R, R, 3}),
    two("RD1&R3", {R, D, 1}, {R, R, 3}),
    two("R1&RD2", {R, R, 1}, {R, D, 2}),
    two("R1&D", {R, R, 1}, {D, D, 2}),
    two("R2&D", {R, R, 2}, {D, D, 2}),
    two("R3&D", {R, R, 3}, {D, D, 2}),
    two("R1&U", {R, R, 1}, {U, U, 2}),
    two("U&L1", {U, U, 2}, {L, L, 1}),
    two("U&L2", {U, U, 2}, {L, L, 2}),
};

} // namespace

std::span<const ArrowTemplate> arrowTemplates() {
    return kTemplates;
}

const ArrowTemplate* findArrowTemplate(std::string_view templateName) {
    for (const auto& t : kTemplates) {
        if (t.name == templateName)
            return &t;
    }
    return nullptr;
}

const ArrowTemplate* arrowTemplateForCode(std::string_view code) {
    return findArrowTemplate(cellKindOf(code).templateName);
}

int clueCellOf(const Arrow& arrow, int cellIndex, int columns, int rows) {
    // Tested first because the division below needs columns above 0.
    if (columns <= 0 || rows <= 0 || cellIndex < 0 || cellIndex >= columns * rows)
        return -1;
    const int row = cellIndex / columns;
    const int col = cellIndex % columns;
    // In a grid 5 wide and 4 high, cell 7 is row 1, column 2: its clue is cell 8, 6, 2 or 12 for
    // an arrow leaving Left, Right, Down or Up. Cell 9 ends its row, so Left gives -1 rather than
    // 10, which starts the next row.
    switch (arrow.leaves) {
    case Dir::Left: // travels left, so the clue is on the right
        return col + 1 < columns ? cellIndex + 1 : -1;
    case Dir::Right:
        return col > 0 ? cellIndex - 1 : -1;
    case Dir::Down: // travels down, so the clue is above
        return row > 0 ? cellIndex - columns : -1;
    case Dir::Up:
        return row + 1 < rows ? cellIndex + columns : -1;
    }
    return -1;
}

// Takes no account of the grid's edges, so the caller must stop there.
int answerStep(const Arrow& arrow, int columns) {
    switch (arrow.runs) {
    case Dir::Left:
        return -1;
    case Dir::Right:
        return 1;
    case Dir::Up:
        return -columns;
    case Dir::Down:
        return columns;
    }
    return 0;
}

} // namespace chabaka::grid
