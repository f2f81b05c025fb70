// The first scene's screens on top of the global state: the remote settings
// reader on its FBC object, the cloud copies on its node, then the account
// screen, the loading screen and the update panel under one canvas.
#pragma once

#include "app/AccountScreen.h"
#include "app/LoadingScreen.h"
#include "platform/engine/Engine.h"
#include "sync/Services.h"

#include <string>

namespace chabaka {
class ImagePicker;
}

namespace chabaka::app {

struct StartupSetup {
    // Must outlive the scene (the app keeps them for the run).
    const sync::Services* services = nullptr;
    ImagePicker* picker = nullptr; // null: no picture editing
    // The build's number for the remote settings reader: a plain integer.
    std::string versionNumber = "1";
    std::string defaultAvatar; // address of the default avatar picture
};

struct StartupScene {
    Node* canvas = nullptr;
    AccountScreen account;
    LoadingScreen loading;
    Node* updater = nullptr;
};

// Call right after buildPersistentScene with the node it returned. On a
// reload of the first scene the second global state removes itself, and
// only the screens are built again.
StartupScene buildStartupScene(Engine& engine, Node& root, Node& persistentNode,
                               const StartupSetup& setup);

} // namespace chabaka::app
