// Logins and access rules on a CouchDB server.
//
// Each device is a CouchDB user of its own: named by its device identifier,
// with a random password kept in the data folder (owner-only, never logged),
// made on the server the first time a request is refused for it. The
// operator's tool puts the access rules on the server: a `_security` object
// and a `validate_doc_update` design document per database.
#pragma once

#include "platform/db/CouchStore.h"
#include "platform/db/Store.h"
#include "platform/device/Status.h"
#include "platform/net/Http.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace chabaka::db {

// One request with the login of `credentials`. An answer refusing the login
// (401, or 403 for a login locked after failures) with a sign-up hook makes
// the account and asks once more: a device's first request and a server that
// lost its users both end up signed in. When the account cannot be made, the
// request is asked once more without a login, so what anyone may read is
// still read.
Expected<net::Response> performWithLogin(net::Request request, const Credentials& credentials,
                                         const std::string& base);

class DeviceAccount final : public AccountSignUp,
                            public std::enable_shared_from_this<DeviceAccount> {
public:
    // The login kept in `file`, or a new one (a random password from the
    // system's generator, written atomically with owner-only rights) named
    // `name`. A file of another device (a data folder brought over) keeps
    // that device's login among the earlier ones, so that the player's
    // progress kept under it can still be read. Nothing is sent to any
    // server here.
    static Expected<std::shared_ptr<DeviceAccount>> open(const std::filesystem::path& file,
                                                         const std::string& name);

    // The login, with this account as its sign-up hook.
    Credentials credentials();

    // Puts the user document into `_users`. A name that is taken already is
    // fine when our password opens it. After a failure, further sign-ups
    // wait a while instead of doubling every request.
    Status signUp(const std::string& base) override;

    const std::string& name() const { return m_name; }

    std::chrono::milliseconds timeout{10000};
    std::chrono::milliseconds retryAfterFailure{30000};

private:
    DeviceAccount(std::string name, std::string password,
                  std::map<std::string, std::string> earlier)
        : m_name(std::move(name)), m_password(std::move(password)), m_earlier(std::move(earlier)) {}

    std::string m_name;
    std::string m_password;
    std::map<std::string, std::string> m_earlier;
    std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_lastFailure{};
    std::string m_lastError;
    bool m_signedIn = false;
    std::chrono::steady_clock::time_point m_signedInAt{};
};

// A place on the server that only one device and the server's admins read:
// the device's own user document in `_users`, which CouchDB shows to no other
// user. `key` (kept per prefix of `address`) names the value, under the
// document's field "chabaka". Blocks; a write that meets another is made again.
Status keepInOwnUser(const CouchAddress& address, const std::string& key,
                     const nlohmann::json& value);
// For server admins: what `user` kept under `key`; null when nothing.
Expected<nlohmann::json> keptInUser(const CouchAddress& admin, const std::string& user,
                                    const std::string& key);

// The rules of one database: `top` names a top-level node (its database is
// derived from the prefix) or, with `database` set, a database by name.
struct DatabaseRule {
    std::string top;
    std::string database;
    // The body of a JavaScript validate_doc_update function; server admins
    // pass before it runs, and writers who are not logged in are refused.
    std::string validate;
};

// Opens `_users` to sign-ups where it is kept to admins (CouchDB 3), turns on
// per-user databases where the server has them, creates each database when
// missing, opens it to readers (CouchDB can list only named users and roles,
// and devices sign themselves up with none; with per-user databases the
// progress and reports databases are left to admins, and their copies move
// into each device's own), and puts its validate_doc_update design document. Needs a server admin's
// login in `address`. `say` gets one line per change: "secured <database>" for each.
Status secureCouchServer(const CouchAddress& address, const std::vector<DatabaseRule>& rules,
                         const std::function<void(const std::string&)>& say);

} // namespace chabaka::db
