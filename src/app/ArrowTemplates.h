// The artwork of the letter-cell arrow templates: the arrow or arrows from the
// neighbouring clue into the cell, drawn from the meaning in grid/ArrowCodes.h.
#pragma once

#include "app/ArtCanvas.h"
#include "grid/ArrowCodes.h"
#include "platform/ui/ImageData.h"

#include <string_view>
#include <utility>
#include <vector>

namespace chabaka::art {

// One arrow on a cell of `size` pixels: enters from the clue's side at its
// part, and for a bent arrow turns to where the answer runs.
void paintArrow(ArtCanvas& canvas, const grid::Arrow& arrow, float size, Paint paint);

// The arrows of a template, white on a transparent square (tinted when shown).
ui::ImageData drawArrowTemplate(const grid::ArrowTemplate& arrowTemplate, int size);

} // namespace chabaka::art
