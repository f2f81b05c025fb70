// Multi-line text: wrapped on the logical text, then each line shaped, so the
// first line holds the beginning of the sentence in Arabic as in Latin.
// Alignment is the renderer's job; this only gives the lines.
#pragma once

#include "platform/text/ArabicShaper.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace chabaka::text {

// Width of a display string (already shaped) in the caller's units.
using MeasureFn = std::function<float(std::string_view)>;

// Logical lines no wider than maxWidth once shaped: broken at spaces, at
// newlines always, and inside a word only when the word alone is too wide.
// Spaces at a break are dropped, spaces inside a line are kept. An empty text
// gives no lines; an empty paragraph ("a\n\nb") gives an empty line. A
// maxWidth of 0 or less (a widget not laid out yet) only breaks at newlines.
std::vector<std::string> wrapLogical(std::string_view logical, float maxWidth,
                                     const MeasureFn& measure, ShapeOptions options = {});

// wrapLogical, then each line shaped: display lines from top to bottom. Every
// line of a paragraph takes the paragraph's direction (options.direction Auto),
// so an Arabic sentence whose second line starts with a Latin word still reads
// right to left.
std::vector<std::string> wrapAndShape(std::string_view logical, float maxWidth,
                                      const MeasureFn& measure, ShapeOptions options = {});

} // namespace chabaka::text
