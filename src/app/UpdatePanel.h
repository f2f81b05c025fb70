// The update panel: a new version is out; update (opens the store page, then
// quits) or quit. Hidden unless something shows it.
#pragma once

#include "platform/engine/Node.h"

namespace chabaka::app {

// Its controls reach the remote settings reader on the global state's FBC.
Node& buildUpdatePanel(Node& canvas);

} // namespace chabaka::app
