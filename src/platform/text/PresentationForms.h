// Arabic presentation forms (U+FB50-U+FDFF, U+FE70-U+FEFC) and the letters
// they stand for: shaped text handed to the renderer goes back to its letters,
// so that the font's own shaping joins and positions them.
#pragma once

#include <string>

namespace chabaka::text {

// The letters a presentation form stands for, in reading order (a lam-alef
// ligature gives lam then alef); any other code point gives itself.
std::u32string lettersOf(char32_t cp);

} // namespace chabaka::text
