// The drawing interface components may use from their draw hook. The render
// module implements it; it may also draw widgets it knows by visiting the
// active tree itself (Engine::visitDrawOrder).
#pragma once

#include "platform/engine/Math.h"

#include <array>

namespace chabaka {

struct Colour {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Colour&) const = default;
};

// Corners in canvas space: bottom-left, top-left, top-right, bottom-right.
using Quad = std::array<Vec2, 4>;

class DrawContext {
public:
    virtual ~DrawContext() = default;
    virtual void fillQuad(const Quad& corners, Colour colour) = 0;
    // Restrict drawing to an axis-aligned canvas rectangle until the matching pop.
    virtual void pushClip(const Rect& canvasRect) = 0;
    virtual void popClip() = 0;
};

} // namespace chabaka
