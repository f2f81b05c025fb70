// The recovery panel: a control that replaces the progress in memory with
// the player's cloud copy, its running bar and its message line. Hidden
// until a menu shows it.
#pragma once

#include "platform/engine/Node.h"
#include "sync/Services.h"

namespace chabaka {
class Recuperation;
}

namespace chabaka::app {

Recuperation& buildRecoveryPanel(Node& canvas, const sync::Services& services);

} // namespace chabaka::app
