// The game's colours: flat, high contrast.
#pragma once

#include "platform/engine/DrawContext.h"

namespace chabaka::app::theme {

inline constexpr Colour kBackground{0.96f, 0.95f, 0.91f, 1};
inline constexpr Colour kInk{0.11f, 0.16f, 0.27f, 1};
inline constexpr Colour kAccent{0.05f, 0.55f, 0.52f, 1};
inline constexpr Colour kMuted{0.45f, 0.48f, 0.53f, 1};

} // namespace chabaka::app::theme
