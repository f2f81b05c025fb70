// Logical-order text in, display text out: Arabic letters joined into their
// presentation forms and every line in visual (left-to-right drawing) order,
// through FriBiDi. Latin runs keep their reading order inside Arabic text.
#pragma once

#include <string>
#include <string_view>

namespace chabaka::text {

enum class Direction { Auto, RightToLeft, LeftToRight };

struct ShapeOptions {
    bool tashkeel = true;      // keep the diacritics; false drops them
    bool hinduNumbers = false; // show 0-9 as Arabic-Indic digits U+0660-U+0669
    // Paragraph direction; Auto takes it from the first strong letter.
    Direction direction = Direction::Auto;
};

// Each line ("\n"-separated) is a paragraph of its own whose direction, unless
// options fix it, follows its first strong letter (Arabic -> right to left). For wrapping, wrap
// first and shape each line (LineWrap.h). Bidi control marks are left out of the output: fonts have
// no glyphs for them.
std::string shape(std::string_view logical, ShapeOptions options = {});
std::u32string shape(std::u32string_view logical, ShapeOptions options = {});

// The diacritics `tashkeel` false removes: harakat U+064B-U+065F, superscript
// alef U+0670, the honorific signs U+0610-U+061A and the Quranic annotation
// marks in U+06D6-U+06ED.
bool isDiacritic(char32_t cp);

// The direction of the first strong letter; LeftToRight when there is none.
Direction paragraphDirection(std::string_view logical);

} // namespace chabaka::text
