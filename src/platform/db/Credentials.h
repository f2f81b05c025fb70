// The login the database client hands its store: kept apart from the store's
// interface so that the client's header stays light.
#pragma once

#include "platform/device/Status.h"

#include <map>
#include <memory>
#include <string>

namespace chabaka::db {

// Makes the account behind a login on the server (a device's own account,
// made on first use). Called from any thread.
class AccountSignUp {
public:
    virtual ~AccountSignUp() = default;
    // `base` is the server's address ("http://host:port/").
    virtual Status signUp(const std::string& base) = 0;
};

// Login for a shared server; comes from the configuration or the device's own
// account, never logged.
struct Credentials {
    std::string user;
    std::string password;
    // When set, a request refused for its login (HTTP 401) makes the account
    // and is asked once more.
    std::shared_ptr<AccountSignUp> signUp = nullptr;
    // Logins this device had under earlier identifiers (a data folder
    // brought from another device): name -> password. They open only those
    // names' own databases, where the player's earlier progress is kept.
    std::map<std::string, std::string> earlier = {};
};

} // namespace chabaka::db
