// Whether a window can be opened at all, asked before the game touches its
// data folder or its database.
#pragma once

#include "platform/device/Status.h"

namespace chabaka::render {

// Starts SDL's video subsystem once and stops it again; the error says why
// there is no display.
Status probeDisplay();

} // namespace chabaka::render
