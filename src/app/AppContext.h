// What the screens of this run share: where files go and how the game is set up.
#pragma once

#include "platform/device/Config.h"
#include "platform/device/DataFolder.h"
#include "platform/device/Options.h"

namespace chabaka::app {

struct AppContext {
    DataFolder folder;
    Config config;
    Options options;
};

} // namespace chabaka::app
