// The title screen shown while a scene has nothing else to show yet.
#pragma once

#include "app/AppContext.h"
#include "platform/engine/Node.h"

#include <string>

namespace chabaka::app {

void buildSplashScreen(Node& root, const AppContext& context, const std::string& sceneName);

} // namespace chabaka::app
