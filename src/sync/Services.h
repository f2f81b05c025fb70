// What the start-up loader, the cloud copies and the account screen talk to.
// Owned by the app for the whole run; components only observe it. Any of the
// pointers may be null (a store that could not be opened): the step that needs
// it then fails as it would without a network.
#pragma once

#include "platform/db/Database.h"
#include "platform/device/Status.h"

#include <filesystem>
#include <functional>
#include <string>

namespace chabaka::net {
class WebClient;
}
namespace chabaka::filestore {
class FileStore;
}

namespace chabaka::sync {

struct Services {
    db::Database* database = nullptr;
    net::WebClient* web = nullptr;
    filestore::FileStore* fileStore = nullptr;
    // The connectivity probe's address (Config::probeAddress()).
    std::string probeAddress;
    // The device's identifier (40 hex characters).
    std::string deviceId;
    // The persistent data folder.
    std::filesystem::path dataFolder;
    // Where the progress template is found (<assets>/progress/template.json).
    std::filesystem::path assetDir;
    // Keeps a value (named by its database path) where only this device and
    // the server's operators read it, blocking; unset where the store has no
    // such place (the embedded store is its user's own file).
    std::function<Status(const std::string& path, const std::string& value)> keepPrivate;
};

// Database paths of the player's cloud copy.
inline constexpr const char* kPlayersNode = "New_Data_Saved";
inline constexpr const char* kContentNode = "chabakaData";
inline constexpr const char* kSettingsNode = "Firebase_Controller";

// A reference to `path`, or an error when there is no database.
Expected<db::DatabaseReference> reference(const Services& services, std::string_view path);

// "New_Data_Saved"/<userId>. The identifier must be one database key: an
// empty one would name the whole "New_Data_Saved" node (every player's
// progress) and one with a "/" another player's node.
Expected<db::DatabaseReference> playerNode(const Services& services, const std::string& userId);

} // namespace chabaka::sync
