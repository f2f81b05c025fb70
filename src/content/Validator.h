// The content validator: everything a grid record must satisfy so that the
// grid builder lays it out, every answer can be typed and checked, and the
// letter counts of progress records agree. Used by the constructor, by
// content import, by the admin tool and by the test over the sample content.
#pragma once

#include "core/PictureNames.h"
#include "core/Records.h"
#include "platform/device/Status.h"

#include <string>
#include <string_view>
#include <vector>

namespace chabaka::content {

using chabaka::pictureCacheName;
using chabaka::pictureClueText;

// Whether the clue holds that answer as a word, with or without "ال" and in
// its common inflections (content/ClueWords.h): a clue that gives away
// another answer of the grid.
bool clueNamesAnswer(std::string_view clue, std::string_view answer);

// Every fault of one grid, each naming `gridName`, the clue where there is
// one, and the fault. Empty when the grid is valid.
std::vector<std::string> findGridFaults(const Chabaka& grid, std::string_view gridName);

// The faults that stop the grid builder (src/grid): a wrong size, a picture
// block that leaves the grid, a clue with no question or no cell list, a cell
// list token that is not a number, picture lists longer than the picture
// cells or a picture name without "-". A grid without them lays out and
// plays, even when the other rules below fail. The builder refuses a grid with
// the first of them; findGridFaults reports them too, with the same texts.
std::vector<std::string> findLayoutFaults(const Chabaka& grid, std::string_view gridName);

struct ContentRules {
    // The random draw needs every level but the last to hold at least 101
    // grids and the last level at least three.
    bool requireFullLevels = true;
};

std::vector<std::string> findContentFaults(const ChabakaData& data, ContentRules rules = {});

// The same as Status: ok, or the faults (each also written to the log).
Status validateGrid(const Chabaka& grid, std::string_view gridName);
Status validateContent(const ChabakaData& data, ContentRules rules = {});

} // namespace chabaka::content
