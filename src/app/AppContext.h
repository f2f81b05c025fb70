// What the screens of this run share: where files go and how the game is set up.
#pragma once

#include "platform/db/Database.h"
#include "platform/device/Config.h"
#include "platform/device/DataFolder.h"
#include "platform/device/Options.h"

#include <memory>

namespace chabaka::app {

struct AppContext {
    DataFolder folder;
    Config config;
    Options options;
    // The tree database of this run; null when it could not be opened (logged).
    std::unique_ptr<db::Database> database;
};

// Opens the configured database, honouring the offline switch.
void openDatabase(AppContext& context);

} // namespace chabaka::app
