// The grid screen's on-screen keyboard: rows of letter keys laid out right to
// left, each a `ClavierButtons`, and the delete key.
#pragma once

#include "app/Art.h"

#include <filesystem>
#include <string>
#include <vector>

namespace chabaka {
class Node;
}
namespace chabaka::grid {
class DemarageGrid;
class InstintiateCareaux;
} // namespace chabaka::grid

namespace chabaka::app {

using KeyRows = std::vector<std::vector<std::string>>;

// The rows of <assets>/dictionary/keyboard.json; when it is missing or
// unusable, the 28 letters with the hamza forms, ة and ى.
KeyRows loadKeyboardRows(const std::filesystem::path& assetDir);
KeyRows defaultKeyboardRows();

// What the key of a Latin keyboard layout types on the standard Arabic PC
// layout, for a window whose layout is Latin; empty for other characters.
std::string arabicOfLatinKey(char32_t latin);

// Keys as children of `panel` (which fills its own rect): one node
// "Key_<letter>" per key, and "Delete" bound to the delete key.
void buildKeyboard(Node& panel, const KeyRows& rows, grid::DemarageGrid& demarage,
                   grid::InstintiateCareaux& grid, const art::ArtLibrary& art);

} // namespace chabaka::app
