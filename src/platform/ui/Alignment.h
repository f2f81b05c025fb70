// Where something sits inside a rect: a text block, or a layout's children.
#pragma once

#include "platform/engine/Math.h"

namespace chabaka::ui {

enum class Alignment {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

// How far across (x) and down from the top (y) the block sits: 0, 0.5 or 1.
inline Vec2 alignmentFactors(Alignment a) {
    const int i = static_cast<int>(a);
    return {static_cast<float>(i % 3) * 0.5f, static_cast<float>(i / 3) * 0.5f};
}

} // namespace chabaka::ui
