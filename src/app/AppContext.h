// What the screens of this run share: where files go, how the game is set up,
// and the services that reach the database, the web and the file store.
#pragma once

#include "platform/db/Database.h"
#include "platform/device/Config.h"
#include "platform/device/DataFolder.h"
#include "platform/device/ImagePicker.h"
#include "platform/device/Options.h"
#include "platform/device/ShareSheet.h"
#include "platform/filestore/FileStore.h"
#include "platform/net/WebClient.h"
#include "sync/Services.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace chabaka::render {
class SdlPresenter;
}

namespace chabaka::app {

struct AppContext {
    DataFolder folder;
    Config config;
    Options options;
    // The tree database of this run; null when it could not be opened (logged).
    std::unique_ptr<db::Database> database = nullptr;
    std::unique_ptr<net::WebClient> web = nullptr;
    std::unique_ptr<filestore::FileStore> fileStore = nullptr;
    std::unique_ptr<ImagePicker> picker = nullptr;
    // Observing pointers into the above, for the components.
    sync::Services services = {};
    std::unique_ptr<ShareSheet> shareSheet = nullptr;
    // The presenter drawing this run, while there is one (observed).
    render::SdlPresenter* presenter = nullptr;
    // Writes the screen as PNG at `scale` times its size, through the presenter.
    std::function<Status(const std::filesystem::path&, int scale)> capture = {};
    // The login for a shared server: the configured one, else the device's own.
    db::Credentials serverLogin = {};
};

// Opens the configured database, honouring the offline switch.
void openDatabase(AppContext& context);
// Opens the web client and the file store and fills `services`.
void openServices(AppContext& context);

} // namespace chabaka::app
