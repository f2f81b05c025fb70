// The loading screen of the first scene: the running bar, the loader's
// message line and its retry control. The loader sits on the screen itself
// and starts when the screen is shown.
#pragma once

#include "platform/engine/Node.h"
#include "sync/Services.h"

namespace chabaka {
class DataSaved_Loader;
}

namespace chabaka::app {

struct LoadingScreen {
    Node* screen = nullptr;
    DataSaved_Loader* loader = nullptr;
};

// Built hidden; showing it starts the loader.
LoadingScreen buildLoadingScreen(Node& canvas, const sync::Services& services);

} // namespace chabaka::app
