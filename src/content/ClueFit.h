// How a clue fits the text box of a two- or three-clue cell. The grid screen
// draws a clue in one line there (two lines of Noto Naskh Arabic at a
// readable size are taller than a part), shrinking it until it fits the
// part's width; the constructor only picks clues that stay at or above the
// minimum size. The box mirrors the cell templates of the grid screen.
#pragma once

#include <string_view>

namespace chabaka::content {

struct ClueBox {
    float width = 150;      // a cell of 160 canvas px less 5 px on each side
    float minFontSize = 20; // canvas px a clue of a shared cell is drawn at, at least
    float widthMargin = 14; // the width model's largest underestimate at that size
};

// The clue's width in em of the game's clue font, drawn shaped on one line;
// estimated from the advance of each letter as the font joins it in words.
float clueWidthEm(std::string_view clue);

// Drawn at `box.minFontSize` the clue fits the part's width.
bool clueFits(std::string_view clue, const ClueBox& box = {});

} // namespace chabaka::content
