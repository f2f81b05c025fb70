// What the arrows of the letter-cell templates mean: where each arrow's clue
// sits and where its answer runs. The cell art reads this table; a test holds
// the content builder's codes to it (tests/app/arrow_content_test.cpp). Which
// template a TypeCareau code selects is core/CellKinds.h.
#pragma once

#include <span>
#include <string_view>

namespace chabaka::grid {

// Compass directions on the screen (up is towards the first row).
enum class Dir { Left, Right, Up, Down };

// One arrow, named by the directions it travels: it leaves its clue in
// direction `leaves`, enters this letter cell, and the answer then runs in
// direction `runs` (the same as `leaves` for a straight arrow). So the clue
// sits on the opposite side of `leaves`: an arrow that travels left comes from
// the clue cell on the right. `part` is where on the clue's side it starts:
// 1 upper third, 2 middle, 3 lower third (the upper, middle or lower clue of a
// two- or three-clue cell); arrows that enter from above or below start at the
// middle.
struct Arrow {
    Dir leaves;
    Dir runs;
    int part;
};

struct ArrowTemplate {
    std::string_view name; // template name, e.g. "LD1", "D&L1"
    int arrowCount;        // 1 or 2
    Arrow arrows[2];
};

// Every letter-cell arrow template, singles first, then pairs.
std::span<const ArrowTemplate> arrowTemplates();

// The arrow template of that name, or nullptr (RN, E, clue templates, ...).
const ArrowTemplate* findArrowTemplate(std::string_view templateName);

// The arrow template a TypeCareau code selects, or nullptr (clue, picture,
// filler, "E" and plain "RN" cells).
const ArrowTemplate* arrowTemplateForCode(std::string_view code);

// Cells fill rows from the left: cell index = row * columns + column, the
// cell to the right of i is i + 1 and the one below is i + columns.
// The neighbour cell where an arrow's clue sits, or -1 when it would leave the grid.
int clueCellOf(const Arrow& arrow, int cellIndex, int columns, int rows);

// The index step from one letter of the answer to the next.
int answerStep(const Arrow& arrow, int columns);

} // namespace chabaka::grid
