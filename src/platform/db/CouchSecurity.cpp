#include "platform/db/CouchSecurity.h"

#include "platform/db/ReplyFields.h"

#include "platform/device/Files.h"
#include "platform/device/Log.h"

#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include <algorithm>
#include <map>
#include <optional>
#include <thread>

namespace chabaka::db {

using nlohmann::json;

namespace {

constexpr const char* kDesignId = "_design/chabaka";

// 24 random bytes as 48 hex digits, high half first: 0xa7 becomes "a7". An empty string means the
// generator failed, which the caller has to check.
std::string randomPassword() {
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return {};
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}

// Refusals the validate functions raise for everyone who is not a server admin.
const char* kPreamble = R"(function (newDoc, oldDoc, userCtx, secObj) {
  if (userCtx.roles.indexOf('_admin') !== -1) return;
  if (!userCtx.name) throw({unauthorized: 'Log in to write here.'});
  var id = newDoc._id;
)";

struct Admin {
    const CouchAddress& address;

    // The path is appended as it stands, so callers encode the database name themselves. A body is
    // sent as JSON; without one no content type is set.
    Expected<net::Response> call(const std::string& method, const std::string& path,
                                 const json* body = nullptr) const {
        net::Request r;
        r.method = method;
        r.url = address.base + path;
        r.user = address.credentials.user;
        r.password = address.credentials.password;
        r.headers = {"Accept: application/json"};
        if (body) {
            r.body = body->dump();
            r.headers.push_back("Content-Type: application/json");
        }
        return net::perform(r);
    }

    static std::string why(const std::string& what, const net::Response& r) {
        const json body = json::parse(r.text(), nullptr, false);
        std::string reason;
        if (body.is_object())
            reason = reply::text(body, "error") + ": " + reply::text(body, "reason");
        return what + ": HTTP " + std::to_string(r.status) +
               (reason.empty() ? "" : " (" + reason + ")");
    }
};

// The nodes of the server, each with settings of its own; "_local" alone on a
// server that does not list them.
std::vector<std::string> clusterNodes(const Admin& admin) {
    std::vector<std::string> nodes;
    if (auto membership = admin.call("GET", "_membership");
        membership && membership->status == 200) {
        const json m = json::parse(membership->text(), nullptr, false);
        if (m.is_object() && m["cluster_nodes"].is_array())
            for (const json& n : m["cluster_nodes"])
                if (n.is_string())
                    nodes.push_back(n.get<std::string>());
    }
    if (nodes.empty())
        nodes.push_back("_local");
    return nodes;
}

bool listsAnyone(const json& group) {
    if (!group.is_object())
        return false;
    for (const char* k : {"names", "roles"})
        if (group.contains(k) && group[k].is_array() && !group[k].empty())
            return true;
    return false;
}

// CouchDB 3 keeps `_users` to server admins (its members are `_admin`), so a
// device cannot sign itself up. Opening its members lets anyone PUT a user
// document of their own; CouchDB still hides every other user's document and
// keeps `_all_docs`, `_changes` and roles to server admins. Its security
// object is editable only while `users_db_security_editable` is on, on every
// node, which is put back as it was afterwards.
Status openUsersToSignUps(const Admin& admin, const std::function<void(const std::string&)>& say) {
    auto current = admin.call("GET", "_users/_security");
    if (!current)
        return Status::failure(current.error());
    if (current->status != 200)
        return Status::failure(Admin::why("read the security of _users", *current));
    json security = json::parse(current->text(), nullptr, false);
    if (!security.is_object())
        return Status::failure("read the security of _users: the server's answer does not read");
    if (!listsAnyone(security["members"]))
        return {}; // sign-ups already open (pouchdb-server, or secured before)

    // The nodes whose settings must allow the change.
    const std::vector<std::string> nodes = clusterNodes(admin);
    const std::string key = "/_config/couchdb/users_db_security_editable";
    auto configPath = [&](const std::string& node) {
        return "_node/" + net::urlEncode(node) + key;
    };

    // Each node's value before the change; nullopt where it was unset.
    std::vector<std::optional<json>> before;
    for (const std::string& node : nodes) {
        auto was = admin.call("GET", configPath(node));
        if (!was)
            return Status::failure(was.error());
        if (was->status == 200)
            before.push_back(json::parse(was->text(), nullptr, false));
        else if (was->status == 404)
            before.push_back(std::nullopt);
        else
            return Status::failure(Admin::why("read " + key + " of " + node, *was));
    }
    auto restore = [&]() {
        std::string failed;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            auto put = before[i] ? admin.call("PUT", configPath(nodes[i]), &*before[i])
                                 : admin.call("DELETE", configPath(nodes[i]));
            if (!put || (put->status != 200 && put->status != 404))
                failed += (failed.empty() ? "" : ", ") + nodes[i];
        }
        return failed;
    };

    Status result;
    const json on = "true";
    for (const std::string& node : nodes) {
        auto put = admin.call("PUT", configPath(node), &on);
        if (!put || put->status != 200) {
            result = Status::failure(
                put ? Admin::why("allow changing the security of _users on " + node, *put)
                    : put.error());
            break;
        }
    }
    if (result) {
        security["members"] = {{"names", json::array()}, {"roles", json::array()}};
        auto put = admin.call("PUT", "_users/_security", &security);
        if (!put)
            result = Status::failure(put.error());
        else if (put->status != 200 && put->status != 201)
            result = Status::failure(Admin::why("open _users to sign-ups", *put));
    }
    if (const std::string failed = restore(); !failed.empty()) {
        const std::string why = "could not put " + key + " back as it was on " + failed;
        return result ? Status::failure(why) : Status::failure(result.error() + "; " + why);
    }
    if (result)
        say("opened _users to sign-ups: anyone may now create a user of their own (each device "
            "signs itself up); other users' documents, roles and the list of users stay with "
            "server admins");
    return result;
}

// The login itself was refused: unknown (401), or, on CouchDB 3.4 and later,
// locked for a while after repeated failures (403).
bool loginRefused(const net::Response& r) {
    if (r.status == 401)
        return true;
    if (r.status != 403)
        return false;
    const json body = json::parse(r.text(), nullptr, false);
    return body.is_object() && body["reason"].is_string() &&
           body["reason"].get<std::string>().find("temporarily locked") != std::string::npos;
}

} // namespace

Expected<net::Response> performWithLogin(net::Request request, const Credentials& credentials,
                                         const std::string& base) {
    request.user = credentials.user;
    request.password = credentials.password;
    auto response = net::perform(request);
    if (!response || !loginRefused(*response) || !credentials.signUp)
        return response;
    if (Status made = credentials.signUp->signUp(base); !made) {
        // A login that cannot be used (its name taken by another password,
        // the password file lost) must not cost the reads everyone may make:
        // ask without it; writes are then refused by the rules. The reason
        // is in the log.
        request.user.clear();
        request.password.clear();
    }
    return net::perform(request);
}

Expected<std::shared_ptr<DeviceAccount>> DeviceAccount::open(const std::filesystem::path& file,
                                                             const std::string& name) {
    using Result = Expected<std::shared_ptr<DeviceAccount>>;
    if (name.empty())
        return Result::failure("server login: no device identifier to name the account");
    auto text = files::readText(file);
    std::map<std::string, std::string> earlier;
    if (text) {
        const json stored = json::parse(*text, nullptr, false);
        if (const json& kept = reply::field(stored, "earlier"); kept.is_object())
            for (const auto& [who, password] : kept.items())
                if (password.is_string() && who != name)
                    earlier[who] = password.get<std::string>();
        if (reply::text(stored, "name") == name && !reply::text(stored, "password").empty())
            return std::shared_ptr<DeviceAccount>(
                new DeviceAccount(name, reply::text(stored, "password"), std::move(earlier)));
        // Another device's copy or a damaged file: keep it for a look, start
        // anew, and keep the other device's login to read what it saved.
        log::error("server login: " + file.string() + " does not hold this device's login");
        if (!reply::text(stored, "name").empty() && !reply::text(stored, "password").empty())
            earlier[reply::text(stored, "name")] = reply::text(stored, "password");
        if (auto kept = files::keepAside(file); !kept)
            return Result::failure("server login: " + kept.error());
    } else if (!text.isMissing()) {
        return Result::failure("server login: " + text.error());
    }
    const std::string password = randomPassword();
    if (password.empty())
        return Result::failure("server login: the system's random generator failed");
    json body = {{"name", name}, {"password", password}};
    if (!earlier.empty())
        body["earlier"] = earlier;
    const std::string bytes = body.dump();
    if (Status written = files::writeAtomic(
            file, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0600);
        !written)
        return Result::failure("server login: " + written.error());
    log::debug("server login: a new login for this device is kept in " + file.string());
    return std::shared_ptr<DeviceAccount>(new DeviceAccount(name, password, std::move(earlier)));
}

Credentials DeviceAccount::credentials() {
    return Credentials{m_name, m_password, shared_from_this(), m_earlier};
}

Status DeviceAccount::signUp(const std::string& base) {
    std::lock_guard lock(m_mutex);
    const auto now = std::chrono::steady_clock::now();
    if (!m_lastError.empty() && now - m_lastFailure < retryAfterFailure)
        return Status::failure(m_lastError);
    const std::string where = "server login: sign-up of " + m_name + " at " + net::scrubUrl(base);
    // Whether the server lets our login in now.
    auto opens = [&]() -> Expected<bool> {
        net::Request check;
        check.url = base + "_session";
        check.headers = {"Accept: application/json"};
        check.user = m_name;
        check.password = m_password;
        check.connectTimeout = timeout;
        check.totalTimeout = timeout;
        auto session = net::perform(check);
        if (!session)
            return Expected<bool>::failure(where + ": " + session.error());
        const json body = json::parse(session->text(), nullptr, false);
        return session->status == 200 &&
               reply::text(reply::field(body, "userCtx"), "name") == m_name;
    };
    // Signed in a moment ago: the request was sent before that (another
    // thread's), or was refused for something else (a write only server
    // admins may make). One more try settles both, unless the server has
    // lost the account since: then it is made again.
    if (m_signedIn && now - m_signedInAt < retryAfterFailure) {
        auto in = opens();
        if (!in || *in)
            return {};
        log::error("server login: the server no longer knows " + m_name + "; signing up again");
    }
    auto succeed = [&]() {
        m_lastError.clear();
        m_signedIn = true;
        m_signedInAt = now;
        return Status();
    };

    auto fail = [&](const std::string& why) {
        const bool repeated = why == m_lastError;
        m_lastError = why;
        m_lastFailure = now;
        if (!repeated)
            log::error(why);
        return Status::failure(why);
    };
    net::Request put;
    put.method = "PUT";
    put.url = base + "_users/" + net::urlEncode("org.couchdb.user:" + m_name);
    put.headers = {"Accept: application/json", "Content-Type: application/json"};
    put.body = json{
        {"_id", "org.couchdb.user:" + m_name},
        {"name", m_name},
        {"password", m_password},
        {"roles", json::array()},
        {"type",
         "user"}}.dump();
    put.connectTimeout = timeout;
    put.totalTimeout = timeout;
    auto made = net::perform(put);
    if (!made)
        return fail(where + ": " + made.error());
    if (made->status == 201 || made->status == 202) {
        log::debug("server login: device account " + m_name + " made");
        return succeed();
    }
    // CouchDB answers 409 for a name that is there; pouchdb-server 403.
    if (made->status != 409 && made->status != 403)
        return fail(Admin::why(where, *made));

    // The name is there: ours from an earlier start, or someone else's.
    auto in = opens();
    if (!in)
        return fail(in.error());
    if (*in)
        return succeed();
    return fail(where + ": the name is taken on the server and this device's password does not "
                        "open it");
}

namespace {

constexpr const char* kKeptField = "chabaka";

std::string userDocument(const CouchAddress& address, const std::string& user) {
    return address.base + "_users/" + net::urlEncode("org.couchdb.user:" + user);
}

} // namespace

Status keepInOwnUser(const CouchAddress& address, const std::string& key, const json& value) {
    const std::string& user = address.credentials.user;
    if (user.empty())
        return Status::failure("kept in the user document: no login");
    const std::string where = "kept in the user document of " + user;
    for (int attempt = 0; attempt < 3; ++attempt) {
        net::Request get;
        get.url = userDocument(address, user);
        get.headers = {"Accept: application/json"};
        auto current = performWithLogin(get, address.credentials, address.base);
        if (!current)
            return Status::failure(where + ": " + current.error());
        json doc = json::parse(current->text(), nullptr, false);
        if (current->status != 200 || !doc.is_object())
            return Status::failure(Admin::why(where, *current));
        json& kept = doc[kKeptField];
        if (!kept.is_object())
            kept = json::object();
        kept[address.prefix + key] = value;
        net::Request put = get;
        put.method = "PUT";
        put.headers.push_back("Content-Type: application/json");
        put.body = doc.dump();
        auto written = performWithLogin(put, address.credentials, address.base);
        if (!written)
            return Status::failure(where + ": " + written.error());
        if (written->status == 201 || written->status == 202)
            return {};
        if (written->status != 409)
            return Status::failure(Admin::why(where, *written));
    }
    return Status::failure(where + ": other writes kept meeting it");
}

Expected<json> keptInUser(const CouchAddress& admin, const std::string& user,
                          const std::string& key) {
    net::Request get;
    get.url = userDocument(admin, user);
    get.headers = {"Accept: application/json"};
    get.user = admin.credentials.user;
    get.password = admin.credentials.password;
    auto got = net::perform(get);
    if (!got)
        return Expected<json>::failure(got.error());
    if (got->status == 404)
        return json();
    const json doc = json::parse(got->text(), nullptr, false);
    if (got->status != 200 || !doc.is_object())
        return Expected<json>::failure(Admin::why("read the user document of " + user, *got));
    const json& kept = reply::field(doc, kKeptField);
    const std::string full = admin.prefix + key;
    return kept.is_object() && kept.contains(full) ? kept[full] : json();
}

static Status secureDatabase(const Admin& admin, const DatabaseRule& rule, const std::string& db,
                             bool operatorsRead,
                             const std::function<void(const std::string&)>& say);

namespace {

// CouchDB's per-user databases: the server makes, with each user document, a
// database that only that user and the server's admins read. The setting is
// each node's own. False where the server has none (pouchdb-server answers
// 404): progress and reports then stay in the shared databases.
Expected<bool> enablePerUserDatabases(const Admin& admin,
                                      const std::function<void(const std::string&)>& say) {
    bool changed = false;
    for (const std::string& node : clusterNodes(admin)) {
        const std::string path = "_node/" + net::urlEncode(node) + "/_config/couch_peruser/enable";
        auto was = admin.call("GET", path);
        if (!was)
            return Expected<bool>::failure(was.error());
        if (was->status == 200 && json::parse(was->text(), nullptr, false) == "true")
            continue;
        const json on = "true";
        auto put = admin.call("PUT", path, &on);
        if (!put)
            return Expected<bool>::failure(put.error());
        if (put->status == 404 || put->status == 400)
            return false;
        if (put->status != 200)
            return Expected<bool>::failure(
                Admin::why("turn on per-user databases on " + node, *put));
        changed = true;
    }
    if (changed)
        say("turned on per-user databases (couch_peruser): each device keeps its progress and "
            "error reports in a database that only it and server admins read");
    return true;
}

// Copies written before per-user databases move into their devices' own
// databases, which the server makes for every signed-up device; a copy the
// device has written there since is kept, and so is the old one then. Copies
// of devices that never signed up stay in the shared database, which only
// server admins read from now on.
Status moveProgressToOwnDatabases(const Admin& admin, const std::string& prefix,
                                  const std::function<void(const std::string&)>& say) {
    const std::string top = "New_Data_Saved";
    const std::string shared = net::urlEncode(couchDatabaseName(prefix, top));
    auto listed = admin.call("GET", shared + "/_all_docs?include_docs=true");
    if (!listed)
        return Status::failure(listed.error());
    if (listed->status == 404)
        return {};
    const json body = json::parse(listed->text(), nullptr, false);
    if (listed->status != 200 || !body.is_object() || !body["rows"].is_array())
        return Status::failure(Admin::why("list the progress copies", *listed));
    std::map<std::string, std::vector<json>> byDevice;
    for (const json& row : body["rows"]) {
        const std::string id = reply::text(row, "id");
        const json& doc = reply::field(row, "doc");
        if (id.empty() || id[0] == '_' || !doc.is_object() || !doc.contains("value"))
            continue;
        byDevice[id.substr(0, id.find('/'))].push_back(doc);
    }
    int moved = 0, left = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (const auto& [device, docs] : byDevice) {
        auto user = admin.call("GET", "_users/" + net::urlEncode("org.couchdb.user:" + device));
        if (!user)
            return Status::failure(user.error());
        const std::string own = net::urlEncode(couchUserDatabase(device));
        auto ready = [&] {
            auto a = admin.call("GET", own);
            return a && a->status == 200;
        };
        // The server makes the databases of earlier users moments after the
        // setting is on.
        bool there = user->status == 200 && ready();
        while (user->status == 200 && !there && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            there = ready();
        }
        if (!there) {
            ++left;
            continue;
        }
        for (const json& doc : docs) {
            const std::string id = reply::text(doc, "_id");
            const std::string raw = id.size() > 1 && id[0] == '$' ? id.substr(1) : id;
            const json copy = {{"value", doc["value"]}};
            auto put = admin.call(
                "PUT", own + "/" + net::urlEncode(couchPrivateDocId(prefix, top, raw)), &copy);
            if (!put)
                return Status::failure(put.error());
            if (put->status == 409)
                continue; // the device's own newer copy
            if (put->status != 201 && put->status != 202)
                return Status::failure(Admin::why("move the progress of " + device, *put));
            auto gone = admin.call("DELETE", shared + "/" + net::urlEncode(id) + "?rev=" +
                                                 net::urlEncode(reply::text(doc, "_rev")));
            if (!gone)
                return Status::failure(gone.error());
        }
        ++moved;
    }
    if (moved || left)
        say("moved the progress of " + std::to_string(moved) +
            " devices into their own databases; " + std::to_string(left) +
            " copies of devices that have not signed up stay where only server admins read them");
    return {};
}

} // namespace

Status secureCouchServer(const CouchAddress& address, const std::vector<DatabaseRule>& rules,
                         const std::function<void(const std::string&)>& say) {
    if (address.credentials.user.empty())
        return Status::failure("securing the server needs a server admin's login");
    const Admin admin{address};
    const std::string describe = net::scrubUrl(address.base);

    // A login that is no server admin would fail on the first database; say so plainly.
    auto session = admin.call("GET", "_session");
    if (!session)
        return Status::failure(session.error());
    const json who = json::parse(session->text(), nullptr, false);
    const json& roles = reply::field(reply::field(who, "userCtx"), "roles");
    const bool isAdmin = session->status == 200 && roles.is_array() &&
                         std::find(roles.begin(), roles.end(), "_admin") != roles.end();
    if (!isAdmin)
        return Status::failure("the login given is not a server admin of " + describe);

    if (Status opened = openUsersToSignUps(admin, say); !opened)
        return opened;
    auto perUser = enablePerUserDatabases(admin, say);
    if (!perUser)
        return perUser.status();
    if (!*perUser)
        say("this server has no per-user databases: every device's progress and the error "
            "reports stay readable by anyone");

    for (const DatabaseRule& rule : rules) {
        // A bucketed node (the rooms) gets the same rules in every bucket.
        const std::vector<std::string> dbs = rule.database.empty()
                                                 ? couchDatabasesOf(address.prefix, rule.top)
                                                 : std::vector<std::string>{rule.database};
        const bool operatorsRead = *perUser && rule.database.empty() && couchPrivateNode(rule.top);
        for (const std::string& db : dbs)
            if (Status s = secureDatabase(admin, rule, db, operatorsRead, say); !s)
                return s;
    }
    if (*perUser)
        return moveProgressToOwnDatabases(admin, address.prefix, say);
    return {};
}

static Status secureDatabase(const Admin& admin, const DatabaseRule& rule, const std::string& db,
                             bool operatorsRead,
                             const std::function<void(const std::string&)>& say) {
    {
        const std::string label = rule.top.empty() ? db : rule.top + " (" + db + ")";
        const std::string path = net::urlEncode(db);

        auto made = admin.call("PUT", path);
        if (!made)
            return Status::failure(made.error());
        if (made->status != 201 && made->status != 202 && made->status != 412)
            return Status::failure(Admin::why("create " + label, *made));

        // Readers stay open: a member list could only name users made
        // before it, and every device signs itself up later. What devices
        // keep in their own databases is read here by server admins alone.
        const json readers = operatorsRead ? json::array({"_admin"}) : json::array();
        const json security = {{"admins", {{"names", json::array()}, {"roles", json::array()}}},
                               {"members", {{"names", json::array()}, {"roles", readers}}}};
        auto secured = admin.call("PUT", path + "/_security", &security);
        if (!secured)
            return Status::failure(secured.error());
        if (secured->status != 200 && secured->status != 201)
            return Status::failure(Admin::why("set the security of " + label, *secured));

        json design = {{"_id", kDesignId},
                       {"validate_doc_update", std::string(kPreamble) + rule.validate + "\n}"}};
        for (int attempt = 0; attempt < 3; ++attempt) {
            auto current = admin.call("GET", path + "/" + kDesignId);
            if (!current)
                return Status::failure(current.error());
            const json old = json::parse(current->text(), nullptr, false);
            if (current->status == 200 && reply::isText(old, "_rev"))
                design["_rev"] = reply::text(old, "_rev");
            else
                design.erase("_rev");
            auto put = admin.call("PUT", path + "/" + kDesignId, &design);
            if (!put)
                return Status::failure(put.error());
            if (put->status == 201 || put->status == 202)
                break;
            if (put->status != 409 || attempt == 2)
                return Status::failure(Admin::why("put the rules of " + label, *put));
        }
        say("secured " + label + (operatorsRead ? ", read by server admins only" : ""));
    }
    return {};
}

} // namespace chabaka::db
