// Colours that read: relative luminance and contrast ratio as the web's
// accessibility guidelines define them, and inks moved until they reach a
// ratio on their cell.
#pragma once

#include "platform/engine/DrawContext.h"

namespace chabaka::anim {

// Text needs 4.5:1 on its background; a mark that is not text, 3:1.
inline constexpr float kTextContrast = 4.5f;
inline constexpr float kMarkContrast = 3.0f;

float luminance(Colour c);          // 0 (black) .. 1 (white)
float contrast(Colour a, Colour b); // 1 .. 21
float distance(Colour a, Colour b);
Colour mix(Colour a, Colour b, float t);
// `ink` moved towards white on a dark cell, black on a light one, until it
// reaches `ratio` on `cell`.
Colour readableOn(Colour ink, Colour cell, float ratio = kTextContrast);

} // namespace chabaka::anim
