/*
 * Scores how far two colours stand apart and moves an ink step by step until its score on a cell
 * is high enough, with readableOn resting on contrast and contrast on luminance.
 */
#include "ui/Contrast.h"

#include <algorithm>
#include <cmath>

namespace chabaka::anim {

float luminance(Colour c) {
    auto lin = [](float v) {
        return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}

float contrast(Colour a, Colour b) {
    const float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

float distance(Colour a, Colour b) {
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) +
                     (a.b - b.b) * (a.b - b.b));
}

Colour mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a};
}

Colour readableOn(Colour ink, Colour cell, float ratio) {
    // Towards whichever end of the scale is further from the cell.
    const Colour away = contrast(cell, Colour{1, 1, 1, 1}) >= contrast(cell, Colour{0, 0, 0, 1})
                            ? Colour{1, 1, 1, 1}
                            : Colour{0, 0, 0, 1};
    // Each step closes 15% of the remaining gap, so 20 steps leave about 4% of it (0.85^20). An
    // ink still short of the ratio then gives way to pure black or white.
    for (int i = 0; i < 20 && contrast(ink, cell) < ratio; ++i)
        ink = mix(ink, away, 0.15f);
    return contrast(ink, cell) < ratio ? away : ink;
}

} // namespace chabaka::anim
