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
// Leading and trailing spaces of each line are dropped.
std::vector<std::string> wrapLogical(std::string_view logical, float maxWidth,
                                     const MeasureFn& measure, ShapeOptions options = {});

// wrapLogical, then each line shaped: display lines from top to bottom.
std::vector<std::string> wrapAndShape(std::string_view logical, float maxWidth,
                                      const MeasureFn& measure, ShapeOptions options = {});

} // namespace chabaka::text
