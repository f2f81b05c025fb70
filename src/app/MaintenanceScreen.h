// The maintenance scene: the configuration file encryption tool on a screen
// of its own, reached with `chabaka --scene Maintenance`.
#pragma once

#include "app/AppContext.h"
#include "platform/engine/Node.h"

#include <filesystem>

namespace chabaka {
class CtryptoManager;
}

namespace chabaka::app {

inline constexpr const char* kMaintenanceScene = "Maintenance";

// The one file the tool works on: the backend's service configuration,
// "services.json" beside the game's configuration file.
std::filesystem::path maintenanceFile();

struct MaintenanceSetup {
    std::filesystem::path file;
    const Config* config = nullptr; // the key material
};

// Builds the screen under `root` ("Canvas/Maintenance/..."); returns the tool.
CtryptoManager& buildMaintenanceScreen(Node& root, const MaintenanceSetup& setup);

} // namespace chabaka::app
