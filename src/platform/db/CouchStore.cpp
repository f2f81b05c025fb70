#include "platform/db/CouchStore.h"

#include "platform/db/CouchSecurity.h"
#include "platform/db/ReplyFields.h"
#include "platform/db/TreeRules.h"
#include "platform/device/Log.h"
#include "platform/net/Http.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace chabaka::db {

namespace {

using nlohmann::json;

// CouchDB's longest database name.
constexpr std::size_t kMaxDbName = 238;
// A top-level scalar is the one document of its database; keys never hold
// "$", so this id cannot meet a real key.
constexpr const char* kSelfId = "$";
constexpr const char* kValueField = "value";
// What one row of a change feed may hold, as much as any other read.
constexpr std::size_t kMaxFeedRow = 32u << 20;
// Databases named by a hash (keys too long to spell out) keep their key here.
constexpr const char* kTopField = "top";
constexpr const char* kDefaultPrefix = "chabaka_";
// Ends the name of a bucket's database, before its number; hex digits and
// hashed names never hold a "-".
constexpr const char* kBucketMark = "-b";

// CouchDB keeps ids that begin with "_" for itself (_design, _all_docs): such
// paths get a "$" in front, which no key can hold.
std::string toDocId(const std::string& below) {
    return !below.empty() && below[0] == '_' ? "$" + below : below;
}
std::string fromDocId(const std::string& id) {
    return id.size() > 1 && id[0] == '$' ? id.substr(1) : id;
}
constexpr int kBulkAttempts = 8;
// Writes refused by a server fault (HTTP 500) tried again.
constexpr int kWriteFaultRetries = 3;
// Revisions of a document a database of ours keeps.
constexpr int kRevisionsKept = 50;
// How long a store keeps its own writes in mind for its listings: a
// cluster's copies take each other's writes within a second when all is
// well, and within this after a node that was away comes back.
constexpr auto kOwnWriteMemory = std::chrono::seconds(60);
constexpr std::size_t kOwnWritesKept = 4096;
constexpr const char* kPlayersTop = "New_Data_Saved";
constexpr const char* kReportsTop = "Error";
constexpr const char* kUserDbPrefix = "userdb-";
// How long a device waits for the server to make its own database after its
// sign-up (CouchDB makes it moments later; a few seconds right after the
// operator turned per-user databases on).
constexpr auto kOwnDatabaseWait = std::chrono::seconds(20);
// A server found without per-user databases is asked again after this.
constexpr auto kOwnDatabaseRecheck = std::chrono::seconds(30);

// CouchDB wants database names to begin with a lower-case letter, and the prefix is what they
// begin with here. The ranges are spelled out so that the locale has no say in what counts as a
// letter.
bool validPrefix(const std::string& p) {
    if (p.empty() || p[0] < 'a' || p[0] > 'z')
        return false;
    return std::all_of(p.begin(), p.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               std::string_view("_$()+-").find(c) != std::string_view::npos;
    });
}

// Two lower-case digits per byte, "a" giving "61". CouchDB refuses capitals in database names, and
// unhex reads lower case alone. The loop variable is unsigned so that bytes from 0x80 up give a
// valid index into the digit table.
std::string hex(std::string_view bytes) {
    static const char* kHex = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}

// The inverse of hex: "6162" gives "ab". Empty text, an odd length, capitals or any other
// character give nullopt, which topOfDatabase uses to tell databases that are not ours.
std::optional<std::string> unhex(std::string_view text) {
    if (text.empty() || text.size() % 2)
        return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

// SHA-256 gives 32 bytes, so the result has 64 digits. topOfDatabase and the prefix limit in
// parseCouchAddress count on that length.
std::string sha256Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
    return hex(std::string_view(reinterpret_cast<const char*>(digest), size));
}

// For the login part of an address: "p%40ss" becomes "p@ss". A "%" without two hex digits after it
// stays as text, so "50%" comes out unchanged, and "+" is not turned into a space.
std::string percentDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const std::string pair{
                static_cast<char>(std::tolower(static_cast<unsigned char>(s[i + 1]))),
                static_cast<char>(std::tolower(static_cast<unsigned char>(s[i + 2])))};
            // unhex knows lower case alone, hence the tolower above; with it "%2F" and "%2f"
            // decode alike.
            if (auto byte = unhex(pair)) {
                out += *byte;
                // With the loop's own step this passes all three characters of the escape.
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// A sequence as the text to send back in `since`: strings as they are,
// anything else (pouchdb-server's numbers) as JSON.
std::string sequenceText(const json& seq) {
    return seq.is_string() ? seq.get<std::string>() : seq.dump();
}

// The other current revisions a document read with conflicts=true names.
std::vector<std::string> conflictsOf(const json& doc) {
    std::vector<std::string> revs;
    const auto it = doc.find("_conflicts");
    if (it == doc.end() || !it->is_array())
        return revs;
    for (const auto& rev : *it)
        if (rev.is_string())
            revs.push_back(rev.get<std::string>());
    return revs;
}

// CouchDB's pick among a document's current revisions: the longest history
// first, then the greater revision id.
bool newerRevision(const std::string& a, const std::string& b) {
    const auto ga = revisionGeneration(a), gb = revisionGeneration(b);
    return ga != gb ? ga > gb : a > b;
}

// Where the server is and how to reach it; shared with the feed threads so a
// feed may outlive its store.
struct Server {
    // Ends in a slash; call() appends paths that begin without one.
    std::string base; // "http://host:port/" (+ any path before the prefix)
    std::string prefix;
    Credentials credentials;
    CouchOptions options;

    // Carries no login, as parseCouchAddress cuts it out of the address before base is built.
    std::string describe() const { return base + prefix; }

    // The device's login, or, for the own database of an identifier it had
    // before, that identifier's login (without a sign-up: it is not ours to
    // make again).
    Credentials loginFor(const std::string& path) const {
        if (path.starts_with(kUserDbPrefix))
            for (const auto& [name, password] : credentials.earlier) {
                const std::string db = couchUserDatabase(name);
                if (path.starts_with(db) &&
                    (path.size() == db.size() || path[db.size()] == '/' || path[db.size()] == '?'))
                    return Credentials{name, password};
            }
        return credentials;
    }

    // Whether the server keeps progress and reports in per-user databases
    // (`chabaka-admin secure` then locks the shared ones to admins), and the
    // database of this login there. Asked once (and, where the server has
    // none, now and then again); blocks.
    struct Privacy {
        bool perUser = false;
        std::optional<std::string> own;
    };
    Privacy privacy() const {
        std::lock_guard lock(m_privacyMutex);
        const auto now = std::chrono::steady_clock::now();
        if (m_privacyKnown && (m_privacy.perUser || now - m_privacyCheckedAt < kOwnDatabaseRecheck))
            return m_privacy;
        Privacy found;
        auto security =
            call("GET", net::urlEncode(couchDatabaseName(prefix, kPlayersTop)) + "/_security");
        if (!security)
            return m_privacy; // asked again with the next request
        if (security->status == 401 || security->status == 403) {
            found.perUser = true;
        } else if (security->status == 200) {
            const json& roles = reply::field(reply::field(security->body, "members"), "roles");
            found.perUser =
                roles.is_array() && std::find(roles.begin(), roles.end(), "_admin") != roles.end();
        }
        if (found.perUser && !credentials.user.empty()) {
            const std::string name = couchUserDatabase(credentials.user);
            long status = 0;
            auto there = [&] {
                auto a = call("GET", net::urlEncode(name));
                status = a ? a->status : 0;
                return status == 200;
            };
            bool ready = there();
            // A device's own database is made moments after its sign-up (until
            // then: 404); a server admin has none, and a login the server
            // refuses waits for nothing.
            for (const auto until = now + kOwnDatabaseWait;
                 !ready && status == 404 && credentials.signUp &&
                 std::chrono::steady_clock::now() < until;
                 ready = there())
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (ready || credentials.signUp)
                found.own = name;
            if (!ready && credentials.signUp)
                log::error("couchdb: the server keeps each device's progress in a database of "
                           "its own, and has not made " +
                           name + " yet");
            else if (ready && !m_privacy.own)
                log::debug("couchdb: this device's progress and reports are kept in a database "
                           "of its own");
        }
        m_privacyKnown = true;
        m_privacy = found;
        m_privacyCheckedAt = now;
        return found;
    }

    struct Answer {
        long status = 0;
        json body; // null when the body is not JSON
    };

    // One request; a transport fault is a failure, any HTTP status an answer.
    Expected<Answer> call(const std::string& method, const std::string& path,
                          const json* body = nullptr) const {
        net::Request request;
        request.method = method;
        request.url = base + path;
        request.connectTimeout = options.connectTimeout;
        request.totalTimeout = options.requestTimeout;
        request.headers = {"Accept: application/json"};
        if (body) {
            request.body = body->dump();
            request.headers.push_back("Content-Type: application/json");
        }
        // The login goes on here, for every request of the store.
        auto response = performWithLogin(std::move(request), loginFor(path), base);
        if (!response)
            return Expected<Answer>::failure("couchdb: " + response.error());
        Answer answer;
        answer.status = response->status;
        answer.body = parseStoredText(response->text());
        if (answer.body.is_discarded())
            answer.body = nullptr;
        return answer;
    }

    // The error text of an unexpected answer; never carries credentials.
    static std::string failure(const std::string& what, const Answer& a) {
        std::string reason;
        if (a.body.is_object()) {
            reason = reply::text(a.body, "error");
            const std::string more = reply::text(a.body, "reason");
            if (!more.empty())
                reason += (reason.empty() ? "" : ": ") + more;
        }
        return "couchdb: " + what + ": HTTP " + std::to_string(a.status) +
               (reason.empty() ? "" : " (" + reason + ")");
    }

    // Creates the database when missing; an existing one is fine.
    Status ensureDatabase(const std::string& db) const {
        auto a = call("PUT", net::urlEncode(db));
        if (!a)
            return Status::failure(a.error());
        if (a->status == 201 || a->status == 202) {
            // Every write of a document walks its revision history, which
            // the server keeps to this length (1000 by default, where each
            // write gets slower). Clients write with the latest revision, so
            // a short history loses nothing. A server that cannot set it
            // (pouchdb-server) keeps its own.
            const json limit = kRevisionsKept;
            if (auto set = call("PUT", net::urlEncode(db) + "/_revs_limit", &limit);
                !set || set->status != 200)
                log::debug("couchdb: " + db + " keeps the server's revision history length");
            return Status();
        }
        if (a->status == 412)
            return Status();
        // Only server admins create databases; a player's login is refused
        // even for one that is there.
        if (a->status == 401 || a->status == 403) {
            auto there = call("GET", net::urlEncode(db));
            if (there && there->status == 200)
                return Status();
        }
        // Clients creating one database through different nodes of a
        // cluster at once: all but one may be answered 500 (conflict) while
        // the database is being made.
        for (int wait = 0; a->status == 500 && wait < 5; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50 << wait));
            auto there = call("GET", net::urlEncode(db));
            if (there && there->status == 200)
                return Status();
        }
        return Status::failure(failure("create database " + db, *a));
    }

private:
    mutable std::mutex m_privacyMutex;
    mutable bool m_privacyKnown = false;
    mutable Privacy m_privacy;
    mutable std::chrono::steady_clock::time_point m_privacyCheckedAt{};
};

// A write into a database that is not there yet: CouchDB says "Database
// does not exist.", pouchdb-server "no_db_file". A PUT of a document has no
// other reason for a 404.
bool databaseMissing(const Server::Answer& a) {
    // Holds for the answer to a document PUT. A read or a delete also gets 404 when just the
    // document is missing, so those paths treat the status themselves.
    return a.status == 404;
}

// A feed row with its document (include_docs): a deleted one carries a
// null value; a row without a usable document makes the caller read it.
DocumentChange rowChange(const std::string& top, const std::string& id, const json& row) {
    DocumentChange change;
    change.id = id == kSelfId ? top : top + "/" + fromDocId(id);
    const auto doc = row.find("doc");
    if (doc == row.end() || !reply::isText(*doc, "_rev"))
        return change;
    change.rev = reply::text(*doc, "_rev");
    change.conflicts = conflictsOf(*doc);
    if (reply::flag(row, "deleted") || reply::flag(*doc, "_deleted")) {
        change.carried = true;
    } else if (doc->contains(kValueField)) {
        change.carried = true;
        change.value = (*doc)[kValueField];
    }
    return change;
}

// A change feed of one database. With document ids, the server is asked
// for those documents only (filter=_doc_ids): a client in a room hears its
// room, not every room. A new set of ids opens a new request from the last
// position reached, and the old request falls silent at once, so the switch
// loses no change of any document watched before or after it.
class CouchSubscription final : public Subscription {
public:
    struct State {
        std::shared_ptr<const Server> server;
        std::string top;
        std::string db;
        ChangeHandler onChange;
        std::atomic<bool> connected{false};
        // Guards what follows; held while rows are handed on, so that a
        // request superseded by watch() hands on nothing after it.
        std::mutex handOver;
        std::string since;
        std::set<std::string> docIds;          // empty: every document
        std::atomic<std::uint64_t> current{0}; // the request that reports
    };
    // One request loop; it ends when cancelled or superseded.
    struct Request {
        std::uint64_t generation = 0;
        std::string since;
        std::set<std::string> docIds;
        std::atomic<bool> cancel{false};
        std::atomic<bool> finished{false};
        std::mutex mutex;
        std::condition_variable wake;
        std::thread thread;
    };

    explicit CouchSubscription(std::shared_ptr<State> state) : m_state(std::move(state)) {
        std::lock_guard lock(m_state->handOver);
        startRequest();
    }
    bool live() const override { return m_state->connected; }
    void watch(const std::vector<std::string>& docIds) override {
        std::lock_guard lock(m_state->handOver);
        std::set<std::string> wanted;
        for (const std::string& id : docIds) {
            if (id == m_state->top || id.starts_with(m_state->top + "/"))
                wanted.insert(id);
            else
                log::error("couchdb: change feed of " + m_state->top + ": document " + id +
                           " lies outside it; not watched");
        }
        if (wanted == m_state->docIds)
            return;
        m_state->docIds = std::move(wanted);
        m_state->connected = false;
        stopRequest(*m_requests.back());
        startRequest();
        // Requests that are over by now are joined here rather than at the end.
        std::erase_if(m_requests, [](const std::shared_ptr<Request>& r) {
            if (!r->finished || r->thread.get_id() == std::this_thread::get_id())
                return false;
            r->thread.join();
            return true;
        });
    }
    // Hands on nothing more from now on and asks every request to end,
    // without waiting for them (a request notices within a second).
    void close() {
        {
            std::lock_guard lock(m_state->handOver);
            m_state->current = 0;
        }
        for (auto& r : m_requests)
            stopRequest(*r);
    }
    // Whether every request has ended, so that destroying it waits for none.
    bool finished() const {
        return std::all_of(m_requests.begin(), m_requests.end(),
                           [](const auto& r) { return r->finished.load(); });
    }
    ~CouchSubscription() override {
        close();
        for (auto& r : m_requests) {
            if (r->thread.get_id() == std::this_thread::get_id())
                r->thread.detach(); // ended from its own callback; the state lives on with it
            else
                r->thread.join();
        }
    }

private:
    // Under handOver.
    void startRequest() {
        auto r = std::make_shared<Request>();
        r->generation = ++m_generations;
        r->since = m_state->since;
        r->docIds = m_state->docIds;
        m_state->current = r->generation;
        r->thread = std::thread([s = m_state, r] {
            run(*s, *r);
            r->finished = true;
        });
        m_requests.push_back(std::move(r));
    }
    static void stopRequest(Request& r) {
        {
            std::lock_guard lock(r.mutex);
            r.cancel = true;
        }
        r.wake.notify_all();
    }

    // The continuous feed's request: every document, or those of `docIds`.
    static net::Request feedRequest(const State& s, const Request& r) {
        net::Request request;
        request.url = s.server->base + net::urlEncode(s.db) +
                      "/_changes?feed=continuous&include_docs=true&conflicts=true&heartbeat=" +
                      std::to_string(s.server->options.heartbeat.count()) +
                      "&since=" + net::urlEncode(r.since);
        if (!r.docIds.empty()) {
            json ids = json::array();
            for (const std::string& id : r.docIds)
                ids.push_back(id == s.top ? std::string(kSelfId)
                                          : toDocId(id.substr(s.top.size() + 1)));
            request.method = "POST";
            request.url += "&filter=_doc_ids";
            request.body = json{{"doc_ids", std::move(ids)}}.dump();
            request.headers.push_back("Content-Type: application/json");
        }
        return request;
    }

    static void run(State& s, Request& r) {
        const auto& options = s.server->options;
        auto delay = options.retryMin;
        bool lost = false;
        while (!r.cancel) {
            long status = 0;
            bool healthy = false;  // a 200 feed delivered something
            std::string errorBody; // the body of any other answer
            json errorRow;         // an error reported inside the feed
            std::string pending;
            bool skipping = false; // inside a row too large to keep
            net::Request request = feedRequest(s, r);
            request.user = s.server->credentials.user;
            request.password = s.server->credentials.password;
            request.connectTimeout = options.connectTimeout;
            request.totalTimeout = std::chrono::milliseconds(0);
            request.idleTimeout = options.heartbeat * 3;
            request.cancel = &r.cancel;
            request.onStatus = [&](long code) {
                status = code;
                if (s.current == r.generation)
                    s.connected = code == 200;
            };
            request.onData = [&](std::string_view chunk) {
                if (status != 200) {
                    if (errorBody.size() < 4096)
                        errorBody.append(chunk.substr(0, 4096));
                    return true;
                }
                if (!healthy && lost)
                    log::debug("couchdb: change feed of " + s.top + " is back");
                healthy = true;
                lost = false;
                delay = options.retryMin;
                if (skipping) {
                    const auto end = chunk.find('\n');
                    if (end == std::string_view::npos)
                        return !r.cancel.load();
                    chunk.remove_prefix(end + 1);
                    skipping = false;
                }
                pending.append(chunk);
                std::vector<DocumentChange> changes;
                std::size_t start = 0;
                for (auto end = pending.find('\n'); end != std::string::npos;
                     start = end + 1, end = pending.find('\n', start)) {
                    const auto line = std::string_view(pending).substr(start, end - start);
                    if (line.find_first_not_of(" \r\t") == std::string_view::npos)
                        continue; // heartbeat
                    const json row = parseStoredText(line);
                    if (!row.is_object())
                        continue;
                    if (row.contains("error")) {
                        errorRow = row;
                        break;
                    }
                    if (row.contains("last_seq"))
                        r.since = sequenceText(row["last_seq"]);
                    if (!row.contains("seq") || !reply::isText(row, "id"))
                        continue;
                    r.since = sequenceText(row["seq"]);
                    const std::string id = reply::text(row, "id");
                    if (id.empty() || id[0] == '_')
                        continue;
                    changes.push_back(rowChange(s.top, id, row));
                }
                pending.erase(0, start);
                if (pending.size() > kMaxFeedRow) {
                    // One document larger than any read may take: left out,
                    // and the feed goes on with the changes after it.
                    const auto at = pending.find("\"id\":\"");
                    const std::string id =
                        at == std::string::npos
                            ? std::string("?")
                            : pending.substr(at + 6, std::min<std::size_t>(
                                                         pending.find('"', at + 6) - at - 6, 200));
                    log::error("couchdb: change of " + s.top + "/" + id +
                               " left out: a document larger than " + std::to_string(kMaxFeedRow) +
                               " bytes");
                    pending.clear();
                    pending.shrink_to_fit();
                    skipping = true;
                }
                // Rows read before an error row are handed on too: `since`
                // has already moved past them.
                std::lock_guard lock(s.handOver);
                if (r.cancel || s.current != r.generation)
                    return false;
                s.since = r.since;
                if (!changes.empty())
                    s.onChange(changes, r.since);
                return errorRow.is_null();
            };
            const auto result = net::perform(request);
            if (s.current == r.generation)
                s.connected = false;
            if (r.cancel || s.current != r.generation)
                break;

            std::string failure;
            bool missing = false;
            if (!result.ok()) {
                failure = result.error();
            } else if (status != 200 || errorRow.is_object()) {
                Server::Answer answer;
                answer.status = status;
                answer.body =
                    errorRow.is_object() ? errorRow : json::parse(errorBody, nullptr, false);
                if (answer.body.is_discarded())
                    answer.body = nullptr;
                missing = status == 404 || (answer.body.is_object() &&
                                            reply::text(answer.body, "error") == "not_found");
                failure = Server::failure("change feed", answer);
            }
            if (status == 401 && s.server->credentials.signUp) {
                // The server lost this device's account: made again, the
                // feed's next try is let in (a failure waits, as any other).
                (void)s.server->credentials.signUp->signUp(s.server->base);
            }
            if (missing) {
                // The database went away; bring it back so the feed can go on.
                const Status made = s.server->ensureDatabase(s.db);
                if (!made.ok() && !lost) {
                    log::error(made.error());
                    lost = true;
                }
            } else if (!failure.empty() && !lost) {
                log::error("couchdb: change feed of " + s.top + " lost, retrying: " + failure);
                lost = true;
            }
            // A feed that failed or closed at once is not reopened in a tight
            // loop.
            if (!failure.empty() || !healthy) {
                std::unique_lock lock(r.mutex);
                r.wake.wait_for(lock, delay, [&] { return r.cancel.load(); });
                delay = std::min(options.retryMax, delay * 2);
            }
        }
    }

    std::shared_ptr<State> m_state;
    std::vector<std::shared_ptr<Request>> m_requests; // the last one reports
    std::uint64_t m_generations = 0;
};

// The feed state of one database's change feed.
std::shared_ptr<CouchSubscription::State> feedState(std::shared_ptr<const Server> server,
                                                    const std::string& top, const std::string& db,
                                                    const std::string& since,
                                                    const std::vector<std::string>& docIds,
                                                    ChangeHandler onChange) {
    auto state = std::make_shared<CouchSubscription::State>();
    state->server = std::move(server);
    state->top = top;
    state->db = db;
    state->since = since;
    state->docIds.insert(docIds.begin(), docIds.end());
    state->onChange = std::move(onChange);
    return state;
}

// A bucketed node's position: each bucket's, as one opaque text.
std::string bucketSequence(const std::vector<std::string>& since) {
    return json(since).dump();
}

// Each bucket's position from bucketSequence(); any other text (a position
// a caller made up, such as "0") stands for every bucket.
std::vector<std::string> bucketPositions(const std::string& since) {
    const json parsed = json::parse(since, nullptr, false);
    std::vector<std::string> out;
    if (parsed.is_array() && parsed.size() == static_cast<std::size_t>(kCouchBuckets) &&
        std::all_of(parsed.begin(), parsed.end(), [](const json& s) { return s.is_string(); })) {
        for (const auto& s : parsed)
            out.push_back(s.get<std::string>());
        return out;
    }
    return std::vector<std::string>(static_cast<std::size_t>(kCouchBuckets), since);
}

// The positions of every bucket of a bucketed node, and where their rows go:
// held while a bucket's rows are handed on, one bucket at a time, each with
// the positions of all.
struct BucketPositions {
    std::mutex mutex;
    std::vector<std::string> since;
    ChangeHandler onChange;
    std::size_t handedOn = 0; // rows handed on so far
};

// Every bucket of a bucketed node followed by one thread over one
// connection, however many buckets there are: it asks each bucket in turn
// what changed since its position (a normal feed, which gives the newest
// revision of each changed document once, however often it was written),
// a few times a second at most. For the lobby, whose tiles take no more: a
// feed per bucket would cost a connection and a thread each, and every
// revision of every room.
class BucketSweep {
public:
    BucketSweep(std::shared_ptr<const Server> server, std::string top,
                std::shared_ptr<BucketPositions> positions)
        : m_state(std::make_shared<State>()) {
        m_state->server = std::move(server);
        m_state->top = std::move(top);
        m_state->positions = std::move(positions);
        m_thread = std::thread([s = m_state] {
            run(*s);
            s->finished = true;
        });
    }
    ~BucketSweep() {
        close();
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach(); // ended from its own callback; the state lives on with it
        else
            m_thread.join();
    }
    bool live() const { return m_state->connected; }
    bool finished() const { return m_state->finished; }
    // Hands on nothing more from now on, without waiting for the request
    // under way (it notices within a second).
    void close() {
        {
            std::lock_guard lock(m_state->positions->mutex);
            m_state->cancel = true;
        }
        std::lock_guard lock(m_state->mutex);
        m_state->wake.notify_all();
    }

private:
    struct State {
        std::shared_ptr<const Server> server;
        std::string top;
        std::shared_ptr<BucketPositions> positions;
        std::atomic<bool> cancel{false}, connected{false}, finished{false};
        // Guards no data beyond `stop`; it pairs with `wake` so that the pause between two
        // connections can be cut short.
        std::mutex mutex;
        std::condition_variable wake;
    };
    // Rows asked of a bucket at once, so that one answer stays small.
    static constexpr int kRowsPerRequest = 100;

    struct Answer {
        bool ok = false;
        bool tooLarge = false; // over the size cap: ask row by row
        bool missing = false;  // no such database
        std::string failure;
        json body;
    };

    static Answer ask(State& s, const std::string& path, bool feed = true) {
        net::Request request;
        request.url = s.server->base + path;
        request.connectTimeout = s.server->options.connectTimeout;
        request.totalTimeout = s.server->options.requestTimeout;
        request.maxBytes = kMaxFeedRow;
        request.headers = {"Accept: application/json"};
        request.cancel = &s.cancel;
        Answer a;
        auto response = performWithLogin(std::move(request), s.server->credentials, s.server->base);
        if (!response) {
            a.tooLarge = response.error().find("larger than") != std::string::npos;
            a.failure = "couchdb: " + response.error();
            return a;
        }
        Server::Answer answer{response->status, parseStoredText(response->text())};
        if (answer.body.is_discarded())
            answer.body = nullptr;
        a.missing = answer.status == 404;
        if (answer.status != 200 || !answer.body.is_object() ||
            (feed && !(answer.body.contains("results") && answer.body["results"].is_array()))) {
            a.failure = Server::failure((feed ? "changes of " : "read of ") + s.top, answer);
            return a;
        }
        a.ok = true;
        a.body = std::move(answer.body);
        return a;
    }

    static std::string changesPath(const std::string& db, const std::string& since, int limit,
                                   bool docs) {
        return net::urlEncode(db) + "/_changes?conflicts=true&limit=" + std::to_string(limit) +
               (docs ? "&include_docs=true" : "") + "&since=" + net::urlEncode(since);
    }

    // Hands on a bucket's rows and moves its position; false once closed.
    static bool handOn(State& s, std::size_t bucket, const std::vector<DocumentChange>& changes,
                       const std::string& seq) {
        BucketPositions& p = *s.positions;
        std::lock_guard lock(p.mutex);
        if (s.cancel)
            return false;
        p.since[bucket] = seq;
        if (!changes.empty()) {
            p.handedOn += changes.size();
            p.onChange(changes, bucketSequence(p.since));
        }
        return true;
    }

    // One row without its document, then the document on its own: past a
    // document larger than any read may take, which is left out.
    static Answer stepOver(State& s, const std::string& db, std::size_t bucket,
                           const std::string& since) {
        Answer a = ask(s, changesPath(db, since, 1, false));
        if (!a.ok)
            return a;
        std::vector<DocumentChange> changes;
        std::string seq = a.body.contains("last_seq") ? sequenceText(a.body["last_seq"]) : since;
        for (const json& row : a.body["results"]) {
            if (!row.is_object() || !reply::isText(row, "id") || !row.contains("seq"))
                continue;
            seq = sequenceText(row["seq"]);
            const std::string id = reply::text(row, "id");
            if (id.empty() || id[0] == '_')
                continue;
            if (reply::flag(row, "deleted")) {
                changes.push_back(rowChange(s.top, id, json::object())); // not carried: read
                continue;
            }
            Answer doc =
                ask(s, net::urlEncode(db) + "/" + net::urlEncode(id) + "?conflicts=true", false);
            if (doc.tooLarge) {
                log::error("couchdb: change of " + s.top + "/" + fromDocId(id) +
                           " left out: a document larger than " + std::to_string(kMaxFeedRow) +
                           " bytes");
            } else if (doc.ok) {
                changes.push_back(rowChange(s.top, id, json{{"doc", std::move(doc.body)}}));
            } else if (doc.missing) {
                changes.push_back(rowChange(s.top, id, json::object()));
            } else {
                return doc;
            }
        }
        handOn(s, bucket, changes, seq);
        return a;
    }

    // What changed in one bucket since its position, handed on.
    static Answer sweepBucket(State& s, std::size_t bucket) {
        const std::string db = couchBucketName(s.server->prefix, s.top, static_cast<int>(bucket));
        for (;;) {
            std::string since;
            {
                std::lock_guard lock(s.positions->mutex);
                since = s.positions->since[bucket];
            }
            Answer a = ask(s, changesPath(db, since, kRowsPerRequest, true));
            if (a.tooLarge) {
                a = stepOver(s, db, bucket, since);
                if (!a.ok || s.cancel || a.body["results"].empty())
                    return a;
                continue;
            }
            if (!a.ok)
                return a;
            const json& results = a.body["results"];
            std::vector<DocumentChange> changes;
            std::string seq = since;
            for (const json& row : results) {
                if (!row.is_object() || !row.contains("seq") || !reply::isText(row, "id"))
                    continue;
                seq = sequenceText(row["seq"]);
                const std::string id = reply::text(row, "id");
                if (!id.empty() && id[0] != '_')
                    changes.push_back(rowChange(s.top, id, row));
            }
            if (a.body.contains("last_seq"))
                seq = sequenceText(a.body["last_seq"]);
            if (!handOn(s, bucket, changes, seq))
                return a;
            // A full answer leaves more behind it.
            if (results.size() < static_cast<std::size_t>(kRowsPerRequest))
                return a;
        }
    }

    // Each bucket is asked again a sweep after it last had news, and less
    // often while it has none (down to calmSweep): a calm lobby costs the
    // server few requests, a busy room's tile still moves a few times a
    // second. Every bucket is asked at once when the sweep starts, so the
    // lobby shown again catches up with all of them.
    static void run(State& s) {
        using Clock = std::chrono::steady_clock;
        const auto& options = s.server->options;
        const std::size_t buckets = static_cast<std::size_t>(kCouchBuckets);
        const auto start = Clock::now();
        std::vector<Clock::time_point> due(buckets, start);
        std::vector<std::chrono::milliseconds> gap(buckets, options.calmSweep);
        std::vector<bool> answered(buckets, false);
        std::size_t answeredCount = 0;
        auto delay = options.retryMin;
        bool lost = false;
        while (!s.cancel) {
            const std::size_t b =
                static_cast<std::size_t>(std::min_element(due.begin(), due.end()) - due.begin());
            {
                std::unique_lock lock(s.mutex);
                if (s.wake.wait_until(lock, due[b], [&] { return s.cancel.load(); }))
                    break;
            }
            std::size_t before = 0;
            {
                std::lock_guard lock(s.positions->mutex);
                before = s.positions->handedOn;
            }
            Answer a = sweepBucket(s, b);
            if (s.cancel)
                break;
            if (!a.ok && a.missing) {
                // The database went away; bring it back so the sweep can go on.
                const Status made = s.server->ensureDatabase(
                    couchBucketName(s.server->prefix, s.top, static_cast<int>(b)));
                if (made.ok())
                    continue;
                a.failure = made.error();
            }
            if (!a.ok) {
                s.connected = false;
                if (!lost)
                    log::error("couchdb: change feed of " + s.top +
                               " lost, retrying: " + a.failure);
                lost = true;
                due[b] = Clock::now() + delay;
                delay = std::min(options.retryMax, delay * 2);
                continue;
            }
            // Connected once every bucket has answered: until then what the
            // others hold may lag far behind.
            if (!answered[b]) {
                answered[b] = true;
                ++answeredCount;
            }
            s.connected = answeredCount == buckets;
            if (lost)
                log::debug("couchdb: change feed of " + s.top + " is back");
            lost = false;
            delay = options.retryMin;
            bool news = false;
            {
                std::lock_guard lock(s.positions->mutex);
                news = s.positions->handedOn != before;
            }
            gap[b] = news ? options.sweep : std::min(options.calmSweep, gap[b] * 2);
            due[b] = Clock::now() + gap[b];
        }
        s.connected = false;
    }

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

// The change feed of a bucketed node: a feed of each bucket that holds a
// watched document, or, when watching all, one sweep over every bucket. A
// room's members follow one bucket; a bucket no longer needed is closed, its
// position kept, and followed again from there when needed, so no change is
// left out.
class BucketedSubscription final : public Subscription {
public:
    BucketedSubscription(std::shared_ptr<const Server> server, std::string top,
                         const std::string& since, const std::vector<std::string>& docIds,
                         ChangeHandler onChange)
        : m_server(std::move(server)), m_top(std::move(top)),
          m_buckets(static_cast<std::size_t>(kCouchBuckets)) {
        m_positions->since = bucketPositions(since);
        m_positions->onChange = std::move(onChange);
        std::lock_guard lock(m_structure);
        follow(docIds);
    }
    ~BucketedSubscription() override {
        std::lock_guard lock(m_structure);
        // Everything asked to stop first: the waits then overlap.
        for (auto& b : m_buckets)
            if (b)
                b->close();
        if (m_sweep)
            m_sweep->close();
        m_buckets.clear();
        m_closing.clear();
        m_sweep.reset();
        m_closingSweeps.clear();
    }
    bool live() const override {
        std::lock_guard lock(m_structure);
        return (!m_sweep || m_sweep->live()) &&
               std::all_of(m_buckets.begin(), m_buckets.end(),
                           [](const auto& b) { return !b || b->live(); });
    }
    void watch(const std::vector<std::string>& docIds) override {
        std::lock_guard lock(m_structure);
        follow(docIds);
    }

private:
    // Under m_structure.
    void follow(const std::vector<std::string>& docIds) {
        std::vector<std::optional<std::vector<std::string>>> wanted(m_buckets.size());
        bool any = false;
        for (const std::string& id : docIds) {
            if (!id.starts_with(m_top + "/")) {
                log::error("couchdb: change feed of " + m_top + ": document " + id +
                           " lies outside it; not watched");
                continue;
            }
            const std::string below = id.substr(m_top.size() + 1);
            auto& ids =
                wanted[static_cast<std::size_t>(couchBucketOf(below.substr(0, below.find('/'))))];
            if (!ids)
                ids.emplace();
            ids->push_back(id);
            any = true;
        }
        // Feeds and sweeps closed earlier are let go once their requests are
        // over, so that the caller never waits for one.
        std::erase_if(m_closing, [](const auto& b) { return b->finished(); });
        std::erase_if(m_closingSweeps, [](const auto& b) { return b->finished(); });
        // Closed before the other side opens: each reads the positions the
        // other left, and nothing is handed on from both at once.
        if (!any) {
            for (auto& b : m_buckets)
                if (b) {
                    b->close();
                    m_closing.push_back(std::move(b));
                }
            if (!m_sweep)
                m_sweep = std::make_unique<BucketSweep>(m_server, m_top, m_positions);
            return;
        }
        if (m_sweep) {
            m_sweep->close();
            m_closingSweeps.push_back(std::move(m_sweep));
        }
        for (std::size_t i = 0; i < m_buckets.size(); ++i) {
            if (!wanted[i]) {
                if (m_buckets[i]) {
                    m_buckets[i]->close();
                    m_closing.push_back(std::move(m_buckets[i]));
                }
            } else if (m_buckets[i])
                m_buckets[i]->watch(*wanted[i]);
            else
                m_buckets[i] = open(i, *wanted[i]);
        }
    }

    std::unique_ptr<CouchSubscription> open(std::size_t bucket,
                                            const std::vector<std::string>& docIds) {
        std::string since;
        {
            std::lock_guard lock(m_positions->mutex);
            since = m_positions->since[bucket];
        }
        auto onChange = [positions = m_positions, bucket](
                            const std::vector<DocumentChange>& changes, const std::string& seq) {
            std::lock_guard lock(positions->mutex);
            positions->since[bucket] = seq;
            positions->onChange(changes, bucketSequence(positions->since));
        };
        return std::make_unique<CouchSubscription>(feedState(
            m_server, m_top, couchBucketName(m_server->prefix, m_top, static_cast<int>(bucket)),
            since, docIds, std::move(onChange)));
    }

    std::shared_ptr<const Server> m_server;
    std::string m_top;
    std::shared_ptr<BucketPositions> m_positions = std::make_shared<BucketPositions>();
    mutable std::mutex m_structure;
    std::vector<std::unique_ptr<CouchSubscription>> m_buckets; // null: not followed
    std::vector<std::unique_ptr<CouchSubscription>> m_closing; // asked to stop
    std::unique_ptr<BucketSweep> m_sweep;                      // when watching all
    std::vector<std::unique_ptr<BucketSweep>> m_closingSweeps;
};

class CouchStore final : public Store {
public:
    explicit CouchStore(std::shared_ptr<const Server> server) : m_server(std::move(server)) {}

    std::string describe() const override { return m_server->describe(); }

    Expected<Document> get(const std::string& id) override {
        const Place place = placeOf(id);
        auto a = m_server->call("GET", docPath(place) + "?conflicts=true");
        if (!a)
            return Expected<Document>::failure(a.error());
        if (a->status == 404)
            return Expected<Document>::missing("no document " + id);
        // With per-user databases the node itself is only its devices' own
        // documents: the shared database, locked to admins, holds nothing a
        // device writes under (the tree asks before each new document).
        if ((a->status == 401 || a->status == 403) && place.doc == kSelfId &&
            couchPrivateNode(place.top) && m_server->privacy().perUser)
            return Expected<Document>::missing("no document " + id);
        if (a->status != 200 || !a->body.is_object())
            return Expected<Document>::failure(Server::failure("read " + id, *a));
        // Without its revision a document cannot be written back.
        if (!reply::isText(a->body, "_rev"))
            return Expected<Document>::failure("couchdb: read " + id +
                                               ": the reply does not read (no text _rev)");
        return Document{id, reply::field(a->body, kValueField), reply::text(a->body, "_rev"),
                        conflictsOf(a->body)};
    }

    Expected<std::vector<Document>> list(const std::string& prefix) override {
        using Result = Expected<std::vector<Document>>;
        std::vector<Document> out;
        if (prefix.empty()) {
            auto dbs = m_server->call("GET", "_all_dbs");
            if (!dbs)
                return Result::failure(dbs.error());
            if (dbs->status != 200 || !dbs->body.is_array())
                return Result::failure(Server::failure("list databases", *dbs));
            for (const auto& name : *dbs->body.get_ptr<const json::array_t*>()) {
                if (!name.is_string())
                    continue;
                auto top = topOfDatabase(name.get<std::string>());
                if (!top)
                    continue;
                Status s = listInto(name.get<std::string>(), *top, "", out);
                if (!s.ok())
                    return Result(s);
            }
            if (Status s = withOwnWrites(prefix, out); !s.ok())
                return Result(s);
            return out;
        }
        const Place place = placeOf(prefix);
        if (place.doc == kSelfId && couchBucketed(place.top)) {
            // The whole node: every bucket, merged in key order.
            for (const std::string& db : couchDatabasesOf(m_server->prefix, place.top))
                if (Status s = listInto(db, place.top, "", out); !s.ok())
                    return Result(s);
            std::sort(out.begin(), out.end(),
                      [](const Document& a, const Document& b) { return a.id < b.id; });
            return out;
        }
        const std::string below = place.doc == kSelfId ? "" : place.doc;
        Status s = listInto(place.db, place.top, below, out);
        if (!s.ok())
            return Result(s);
        if (place.doc == kSelfId && couchPrivateNode(place.top))
            if (Status own = listUserDatabases(place.top, out); !own.ok())
                return Result(own);
        if (Status own = withOwnWrites(prefix, out); !own.ok())
            return Result(own);
        return out;
    }

    Expected<WriteOutcome> put(const std::string& id, const json& value,
                               const std::string& rev) override {
        std::string written;
        return putTelling(id, value, rev, written);
    }
    Expected<WriteOutcome> remove(const std::string& id, const std::string& rev) override {
        std::string written;
        return removeTelling(id, rev, written);
    }

    Expected<WriteOutcome> putTelling(const std::string& id, const json& value,
                                      const std::string& rev, std::string& written) override {
        using Result = Expected<WriteOutcome>;
        written.clear();
        const Place place = placeOf(id);
        json body = docBody(place, value);
        if (!rev.empty())
            body["_rev"] = rev;
        int faults = 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto a = m_server->call("PUT", docPath(place), &body);
            if (!a)
                return Result::failure(a.error());
            if (a->status == 201 || a->status == 202) {
                written = reply::text(a->body, "rev");
                noteOwnWrite(id, written, false);
                return a->status == 202 ? WriteOutcome::Accepted : WriteOutcome::Written;
            }
            if (a->status == 409)
                return WriteOutcome::Conflict;
            if (a->status == 500 && faults < kWriteFaultRetries) {
                // A cluster's node that has not yet made its copy of a new
                // database refuses with 500; other copies may have taken
                // the write, so look before writing again.
                std::this_thread::sleep_for(std::chrono::milliseconds(50 << faults++));
                if (auto taken = takenRevision(id, value)) {
                    written = *taken;
                    return WriteOutcome::Accepted;
                }
                --attempt;
                continue;
            }
            if (attempt == 0 && databaseMissing(*a)) {
                if (Status made = m_server->ensureDatabase(place.db); !made.ok())
                    return Result(made);
                continue;
            }
            return Result::failure(Server::failure("write " + id, *a));
        }
        return Result::failure("couchdb: write " + id + ": database cannot be created");
    }

    Expected<WriteOutcome> removeTelling(const std::string& id, const std::string& rev,
                                         std::string& written) override {
        using Result = Expected<WriteOutcome>;
        written.clear();
        const Place place = placeOf(id);
        auto a = m_server->call("DELETE", docPath(place) + "?rev=" + net::urlEncode(rev));
        if (!a)
            return Result::failure(a.error());
        if (a->status == 200 || a->status == 202) {
            written = reply::text(a->body, "rev");
            noteOwnWrite(id, written, true);
            return WriteOutcome::Written;
        }
        if (a->status == 409 || a->status == 404)
            return WriteOutcome::Conflict;
        return Result::failure(Server::failure("remove " + id, *a));
    }

    Expected<std::vector<Document>> leaves(const std::string& id) override {
        return readLeaves(id);
    }
    Expected<MergeOutcome> merge(const MergeWrite& write) override { return writeMerge(write); }

    // Not atomic: CouchDB applies _bulk_docs per document, and a prefix may
    // span several databases. A failure midway leaves the documents written
    // so far; a concurrent writer may slip in between, and a conflict is
    // retried with the newer revision, so the last replace still wins.
    Status replace(const std::string& prefix, const std::vector<DocumentWrite>& writes) override {
        // Per database and node (a user database holds two): document id ->
        // wanted value (null deletes).
        using Where = std::pair<std::string, std::string>;
        std::map<Where, std::map<std::string, json>> wanted;
        std::map<Where, Place> places;
        if (!prefix.empty()) {
            auto existing = list(prefix);
            if (!existing)
                return existing.status();
            for (const auto& doc : *existing) {
                const Place p = placeOf(doc.id);
                places.emplace(Where{p.db, p.top}, p);
                wanted[{p.db, p.top}][p.doc] = nullptr;
            }
        }
        for (const auto& w : writes) {
            const Place p = placeOf(w.id);
            places.emplace(Where{p.db, p.top}, p);
            wanted[{p.db, p.top}][p.doc] = w.value; // a later write of one id wins
        }
        for (const auto& [db, docs] : wanted) {
            if (Status s = bulkWrite(places.at(db), docs); !s.ok())
                return s;
        }
        return Status();
    }

    Expected<std::string> sequence(const std::string& topKey) override {
        if (!couchBucketed(topKey))
            return databaseSequence(databaseFor(topKey), topKey);
        const std::vector<std::string> dbs = couchDatabasesOf(m_server->prefix, topKey);
        if (auto all = sequencesAtOnce(dbs))
            return bucketSequence(*all);
        std::vector<std::string> since;
        for (const std::string& db : dbs) {
            auto seq = databaseSequence(db, topKey);
            if (!seq)
                return seq;
            since.push_back(std::move(*seq));
        }
        return bucketSequence(since);
    }

    Expected<std::unique_ptr<Subscription>> subscribe(const std::string& topKey,
                                                      const std::string& since,
                                                      const std::vector<std::string>& docIds,
                                                      ChangeHandler onChange) override {
        for (const std::string& id : docIds) {
            const Place place = placeOf(id);
            if (place.top != topKey)
                return Expected<std::unique_ptr<Subscription>>::failure(
                    "couchdb: change feed of " + topKey + ": document " + id + " lies outside it");
        }
        if (couchBucketed(topKey))
            return std::unique_ptr<Subscription>(std::make_unique<BucketedSubscription>(
                m_server, topKey, since, docIds, std::move(onChange)));
        return std::unique_ptr<Subscription>(std::make_unique<CouchSubscription>(
            feedState(m_server, topKey, databaseFor(topKey), since, docIds, std::move(onChange))));
    }

private:
    // Where an id lives on the server. `doc` is in CouchDB's form, with the "$" rules applied;
    // `hashed` says that the database name cannot be turned back into the top key.
    struct Place {
        std::string top;
        std::string db;
        std::string doc;
        bool hashed = false;
    };

    std::string databaseFor(const std::string& top) const {
        return couchDatabaseName(m_server->prefix, top);
    }

    // The position of one database's change feed; a missing database is made.
    Expected<std::string> databaseSequence(const std::string& db, const std::string& topKey) const {
        using Result = Expected<std::string>;
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto a = m_server->call("GET", net::urlEncode(db));
            if (!a)
                return Result::failure(a.error());
            if (a->status == 200 && a->body.is_object() && a->body.contains("update_seq"))
                return sequenceText(a->body["update_seq"]);
            if (attempt == 0 && a->status == 404) {
                // A listener may wait for a node that does not exist yet:
                // its database must be there for the change feed.
                if (Status made = m_server->ensureDatabase(db); !made.ok())
                    return Result(made);
                continue;
            }
            return Result::failure(Server::failure("read position of " + topKey, *a));
        }
        return Result::failure("couchdb: read position of " + topKey + ": no database");
    }

    // The positions of several databases in one request (CouchDB's
    // _dbs_info); nullopt when the server cannot tell them all that way
    // (pouchdb-server, a database not made yet), and each is read alone.
    std::optional<std::vector<std::string>>
    sequencesAtOnce(const std::vector<std::string>& dbs) const {
        // CouchDB takes up to 100 names a request by default.
        constexpr std::size_t kPerRequest = 100;
        std::vector<std::string> out;
        for (std::size_t from = 0; from < dbs.size(); from += kPerRequest) {
            const std::vector<std::string> some(dbs.begin() + static_cast<std::ptrdiff_t>(from),
                                                dbs.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                  dbs.size(), from + kPerRequest)));
            const json body = {{"keys", some}};
            auto a = m_server->call("POST", "_dbs_info", &body);
            if (!a || a->status != 200 || !a->body.is_array() || a->body.size() != some.size())
                return std::nullopt;
            for (std::size_t i = 0; i < some.size(); ++i) {
                const json& row = a->body[i];
                const json& info = reply::field(row, "info");
                if (reply::text(row, "key") != some[i] || !info.is_object() ||
                    !info.contains("update_seq"))
                    return std::nullopt;
                out.push_back(sequenceText(info["update_seq"]));
            }
        }
        return out;
    }

    // The top key a database of ours stands for; hashed names yield "" and
    // the key is read from each document. A bucketed node's database of
    // before its buckets stands for nothing: its rooms are left behind.
    std::optional<std::string> topOfDatabase(const std::string& db) const {
        const std::string& p = m_server->prefix;
        if (db.size() <= p.size() || db.compare(0, p.size(), p) != 0)
            return std::nullopt;
        std::string rest = db.substr(p.size());
        const auto mark = rest.rfind(kBucketMark);
        const bool bucket =
            mark != std::string::npos && mark + std::strlen(kBucketMark) < rest.size() &&
            std::all_of(rest.begin() + static_cast<std::ptrdiff_t>(mark + std::strlen(kBucketMark)),
                        rest.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (bucket)
            rest.erase(mark);
        if (rest.size() == 65 && rest[0] == '_' && unhex(rest.substr(1)))
            return bucket ? std::nullopt : std::optional<std::string>(std::string());
        auto top = unhex(rest);
        if (!top || couchBucketed(*top) != bucket)
            return std::nullopt;
        // Only the buckets of today's count.
        const auto dbs = couchDatabasesOf(p, *top);
        if (bucket && std::find(dbs.begin(), dbs.end(), db) == dbs.end())
            return std::nullopt;
        return top;
    }

    Place placeOf(const std::string& id) const {
        Place p;
        const auto slash = id.find('/');
        p.top = id.substr(0, slash);
        p.doc = slash == std::string::npos ? kSelfId : toDocId(id.substr(slash + 1));
        p.db = databaseFor(p.top);
        p.hashed = p.db.size() != m_server->prefix.size() + p.top.size() * 2;
        if (couchBucketed(p.top)) {
            const std::string below = slash == std::string::npos ? kSelfId : id.substr(slash + 1);
            p.db = couchBucketName(m_server->prefix, p.top,
                                   couchBucketOf(below.substr(0, below.find('/'))));
        }
        if (slash != std::string::npos && couchPrivateNode(p.top))
            if (auto db = privateDatabase(p.top, id.substr(slash + 1))) {
                p.db = *db;
                p.doc = couchPrivateDocId(m_server->prefix, p.top, id.substr(slash + 1));
                p.hashed = false;
            }
        return p;
    }

    // Where the server has per-user databases: a player's progress lives in
    // that player's database, and the error reports a device sends in its
    // own (an operator reads them through the listing of the whole node).
    // Listeners of these nodes follow the shared database: the game only
    // reads and writes them.
    std::optional<std::string> privateDatabase(const std::string& top,
                                               const std::string& below) const {
        const Server::Privacy privacy = m_server->privacy();
        if (!privacy.perUser)
            return std::nullopt;
        if (top == kReportsTop)
            return privacy.own;
        return couchUserDatabase(below.substr(0, below.find('/')));
    }

    // A path segment that stays one segment: dots too are encoded, so ".."
    // can never be read as a step up.
    static std::string segment(const std::string& text) {
        std::string out;
        for (char c : net::urlEncode(text)) {
            if (c == '.')
                out += "%2E";
            else
                out.push_back(c);
        }
        return out;
    }

    static std::string docPath(const Place& p) { return segment(p.db) + "/" + segment(p.doc); }

    // Leaves out the id: a PUT has it in the path, and bulkWrite adds it. For a hashed database
    // the top key goes into each document, because listInto has no other way to learn it.
    static json docBody(const Place& p, const json& value) {
        json body = json::object();
        body[kValueField] = value;
        if (p.hashed)
            body[kTopField] = p.top;
        return body;
    }

    Status listInto(const std::string& db, std::string top, const std::string& below,
                    std::vector<Document>& out) const {
        // A whole database comes from its change feed: pouchdb-server's
        // _all_docs without an end key leaves out ids beyond ASCII, and no
        // single end key is last both by code unit and by code point.
        std::string path = net::urlEncode(db);
        const char* rowsField = "rows";
        if (below.empty()) {
            path += "/_changes?include_docs=true&conflicts=true";
            rowsField = "results";
        } else {
            // below <= id < below + "0" holds below itself and everything
            // under below + "/" (and neighbours such as "below-x", dropped
            // here), by code unit and by code point alike.
            path += "/_all_docs?include_docs=true&conflicts=true&startkey=" +
                    net::urlEncode(json(below).dump()) +
                    "&endkey=" + net::urlEncode(json(below + "0").dump()) + "&inclusive_end=false";
        }
        auto a = m_server->call("GET", path);
        if (!a && isTooLarge(a.error()))
            return listInPages(db, top, below, out);
        if (!a)
            return Status::failure(a.error());
        if (a->status == 404)
            return Status();
        if (a->status != 200 || !a->body.is_object() || !a->body[rowsField].is_array())
            return Status::failure(Server::failure("list " + (top.empty() ? db : top), *a));
        for (const auto& row : a->body[rowsField])
            takeListedRow(row, db, top, below, out);
        return Status();
    }

    // A whole private node as a server admin sees it: the shared database's
    // documents, then each user database's. Only admins may list the
    // databases; anyone else gets the shared one alone. A key two devices
    // both used (two players of one name reporting one clue) shows the
    // second under the key and its device, so neither hides the other. A
    // report's `Device` is the database's owner, whatever the device wrote.
    Status listUserDatabases(const std::string& top, std::vector<Document>& out) const {
        auto dbs = m_server->call("GET", "_all_dbs");
        if (!dbs || dbs->status != 200 || !dbs->body.is_array())
            return Status();
        std::set<std::string> keys;
        for (const Document& d : out)
            keys.insert(d.id.substr(0, d.id.find('/', top.size() + 1)));
        for (const auto& name : *dbs->body.get_ptr<const json::array_t*>()) {
            if (!name.is_string() || !name.get<std::string>().starts_with(kUserDbPrefix))
                continue;
            const std::string db = name.get<std::string>();
            std::vector<Document> own;
            if (Status s = listInto(db, top, couchDatabaseName(m_server->prefix, top), own); !s)
                return s;
            const auto user = unhex(db.substr(std::strlen(kUserDbPrefix)));
            if (!user)
                continue;
            std::set<std::string> taken, reports;
            for (Document& d : own) {
                const auto end = d.id.find('/', top.size() + 1);
                const std::string key = d.id.substr(0, end);
                const std::string shown = keys.count(key) ? key + "_" + *user : key;
                d.id = shown + (end == std::string::npos ? "" : d.id.substr(end));
                taken.insert(shown);
                if (top == kReportsTop && end != std::string::npos) {
                    reports.insert(shown);
                    if (d.id == shown + "/Device")
                        continue;
                }
                out.push_back(std::move(d));
            }
            for (const std::string& report : reports)
                out.push_back(Document{report + "/Device", *user, ""});
            keys.insert(taken.begin(), taken.end());
        }
        return Status();
    }

    static bool isTooLarge(const std::string& error) {
        return error.find("response larger than") != std::string::npos;
    }

    // A listing too large for one answer (a hostile document of many
    // megabytes among them): the ids first, then the documents in batches;
    // a batch too large is halved, and a document too large alone is left
    // out with a line in the log, so that it never hides the others.
    Status listInPages(const std::string& db, const std::string& top, const std::string& below,
                       std::vector<Document>& out) const {
        std::string path = net::urlEncode(db);
        const char* rowsField = "rows";
        if (below.empty()) {
            path += "/_changes";
            rowsField = "results";
        } else {
            path += "/_all_docs?startkey=" + net::urlEncode(json(below).dump()) +
                    "&endkey=" + net::urlEncode(json(below + "0").dump()) + "&inclusive_end=false";
        }
        auto a = m_server->call("GET", path);
        if (!a)
            return Status::failure(a.error());
        if (a->status != 200 || !a->body.is_object() || !a->body[rowsField].is_array())
            return Status::failure(Server::failure("list " + (top.empty() ? db : top), *a));
        std::vector<std::string> ids;
        for (const auto& row : a->body[rowsField]) {
            if (!reply::isText(row, "id") || reply::flag(row, "deleted"))
                continue;
            const std::string id = reply::text(row, "id");
            if (!id.empty() && id[0] != '_')
                ids.push_back(id);
        }
        return readInBatches(db, top, below, ids, out);
    }

    Status readInBatches(const std::string& db, const std::string& top, const std::string& below,
                         const std::vector<std::string>& ids, std::vector<Document>& out) const {
        constexpr std::size_t kBatch = 100;
        for (std::size_t from = 0; from < ids.size(); from += kBatch) {
            const std::vector<std::string> batch(
                ids.begin() + static_cast<std::ptrdiff_t>(from),
                ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), from + kBatch)));
            if (Status s = readBatch(db, top, below, batch, out); !s)
                return s;
        }
        return Status();
    }

    Status readBatch(const std::string& db, const std::string& top, const std::string& below,
                     const std::vector<std::string>& ids, std::vector<Document>& out) const {
        const json keys = {{"keys", ids}};
        auto a = m_server->call(
            "POST", net::urlEncode(db) + "/_all_docs?include_docs=true&conflicts=true", &keys);
        if (!a && isTooLarge(a.error())) {
            if (ids.size() == 1) {
                log::error("couchdb: document " + ids[0] + " of " + (top.empty() ? db : top) +
                           " left out: " + a.error());
                return Status();
            }
            const auto half = static_cast<std::ptrdiff_t>(ids.size() / 2);
            if (Status s = readBatch(db, top, below, {ids.begin(), ids.begin() + half}, out); !s)
                return s;
            return readBatch(db, top, below, {ids.begin() + half, ids.end()}, out);
        }
        if (!a)
            return Status::failure(a.error());
        if (a->status != 200 || !a->body.is_object() || !a->body["rows"].is_array())
            return Status::failure(Server::failure("list " + (top.empty() ? db : top), *a));
        for (const auto& row : a->body["rows"])
            takeListedRow(row, db, top, below, out);
        return Status();
    }

    // The tree id of a document stored in `db` under `storedId`: inside a
    // user database the shared database's name goes first (nullopt when it
    // is another prefix's).
    std::optional<std::string> treeIdOf(const std::string& db, const std::string& top,
                                        const std::string& storedId) const {
        std::string id = storedId;
        if (db.starts_with(kUserDbPrefix)) {
            const std::string ns = couchDatabaseName(m_server->prefix, top) + "/";
            if (!id.starts_with(ns))
                return std::nullopt;
            id.erase(0, ns.size());
        }
        return id == kSelfId ? top : top + "/" + fromDocId(id);
    }

    void takeListedRow(const json& row, const std::string& db, const std::string& top,
                       const std::string& below, std::vector<Document>& out) const {
        {
            const json& doc = reply::field(row, "doc");
            if (!reply::isText(row, "id") || !doc.is_object() || !doc.contains(kValueField) ||
                reply::flag(row, "deleted") || reply::flag(doc, "_deleted"))
                return;
            const std::string id = reply::text(row, "id");
            if (id.empty() || id[0] == '_')
                return;
            if (!below.empty() && id != below && id.rfind(below + "/", 0) != 0)
                return;
            const std::string docTop = top.empty() ? reply::text(doc, kTopField) : top;
            if (docTop.empty())
                return;
            auto treeId = treeIdOf(db, docTop, id);
            if (!treeId)
                return;
            out.push_back(Document{std::move(*treeId), doc[kValueField], reply::text(doc, "_rev"),
                                   conflictsOf(doc)});
        }
    }

    // Current revisions of some documents of one database (absent ones left out).
    // With `others`, also the conflicting revisions of each document.
    Expected<std::map<std::string, std::string>>
    revisions(const std::string& db, const std::vector<std::string>& ids,
              std::map<std::string, std::vector<std::string>>* others = nullptr) const {
        using Result = Expected<std::map<std::string, std::string>>;
        std::map<std::string, std::string> revs;
        const json body = {{"keys", ids}};
        auto a = m_server->call("POST",
                                net::urlEncode(db) + "/_all_docs" +
                                    (others ? "?include_docs=true&conflicts=true" : ""),
                                &body);
        if (!a)
            return Result::failure(a.error());
        if (a->status == 404)
            return revs;
        if (a->status != 200 || !a->body.is_object() || !a->body["rows"].is_array())
            return Result::failure(Server::failure("read revisions", *a));
        for (const auto& row : a->body["rows"]) {
            const json& v = reply::field(row, "value");
            if (!reply::isText(row, "key") || reply::flag(v, "deleted") || !reply::isText(v, "rev"))
                continue;
            revs[reply::text(row, "key")] = reply::text(v, "rev");
            if (others && reply::field(row, "doc").is_object())
                (*others)[reply::text(row, "key")] = conflictsOf(reply::field(row, "doc"));
        }
        return revs;
    }

    // The revision of `id` that holds `value`, if any copy has one.
    std::optional<std::string> takenRevision(const std::string& id, const json& value) const {
        auto leaves = readLeaves(id);
        if (leaves)
            for (const Document& d : *leaves)
                if (d.value == value)
                    return d.rev;
        return std::nullopt;
    }

    // Every copy is asked (r=3): a revision taken by one copy alone is seen
    // while that copy is up. open_revs lists the leaves each copy knows, so a
    // revision one copy has built on may still show; the caller copes.
    Expected<std::vector<Document>> readLeaves(const std::string& id) const {
        using Result = Expected<std::vector<Document>>;
        const Place place = placeOf(id);
        auto a = m_server->call("GET", docPath(place) + "?open_revs=all&r=3");
        if (!a)
            return Result::failure(a.error());
        std::vector<Document> out;
        if (a->status == 404)
            return out;
        if (a->status != 200 || !a->body.is_array())
            return Result::failure(Server::failure("read revisions of " + id, *a));
        // A copy catching up may report a leaf another copy reports too:
        // once each, or a merge would count the kept revision among the
        // losing ones and remove every revision of the document.
        std::set<std::string> seen;
        for (const auto& entry : a->body) {
            const json& doc = reply::field(entry, "ok");
            if (!doc.is_object() || reply::flag(doc, "_deleted") || !doc.contains(kValueField) ||
                !reply::isText(doc, "_rev") || !seen.insert(reply::text(doc, "_rev")).second)
                continue;
            out.push_back(Document{id, doc[kValueField], reply::text(doc, "_rev")});
        }
        std::sort(out.begin(), out.end(),
                  [](const Document& a, const Document& b) { return newerRevision(a.rev, b.rev); });
        return out;
    }

    // The merged value over `parent` first; only once it is taken, a
    // deletion of each losing revision (one _bulk_docs request). Removed
    // before, a losing revision would be lost with a merge that conflicted.
    Expected<MergeOutcome> writeMerge(const MergeWrite& write) {
        using Result = Expected<MergeOutcome>;
        MergeOutcome out;
        out.outcome = WriteOutcome::Written;
        if (!write.parent.empty()) {
            auto written = write.value.is_null()
                               ? removeTelling(write.id, write.parent, out.written)
                               : putTelling(write.id, write.value, write.parent, out.written);
            if (!written)
                return Result(written.status());
            out.outcome = *written;
            if (*written == WriteOutcome::Conflict)
                return out;
        }
        if (write.losing.empty())
            return out;
        const Place place = placeOf(write.id);
        json docs = json::array();
        for (const std::string& rev : write.losing)
            docs.push_back({{"_id", place.doc}, {"_rev", rev}, {"_deleted", true}});
        const json body = {{"docs", docs}};
        auto a = m_server->call("POST", net::urlEncode(place.db) + "/_bulk_docs", &body);
        if (!a)
            return Result::failure(a.error());
        if ((a->status != 201 && a->status != 200 && a->status != 202) || !a->body.is_array() ||
            a->body.size() != docs.size())
            return Result::failure(Server::failure("remove revisions of " + write.id, *a));
        for (std::size_t i = 0; i < docs.size(); ++i) {
            if (reply::flag(a->body[i], "ok"))
                out.removed.push_back(write.losing[i]);
        }
        return out;
    }

    Status bulkWrite(const Place& place, std::map<std::string, json> docs) {
        if (Status made = m_server->ensureDatabase(place.db); !made.ok())
            return made;
        for (int attempt = 0; attempt < kBulkAttempts && !docs.empty(); ++attempt) {
            std::vector<std::string> ids;
            for (const auto& [id, value] : docs)
                ids.push_back(id);
            // A document removed goes with every current revision: one left
            // would show in its place.
            std::map<std::string, std::vector<std::string>> others;
            const bool removes = std::any_of(docs.begin(), docs.end(),
                                             [](const auto& d) { return d.second.is_null(); });
            auto revs = revisions(place.db, ids, removes ? &others : nullptr);
            if (!revs)
                return revs.status();
            json batch = json::array();
            for (const auto& [id, value] : docs) {
                const auto rev = revs->find(id);
                json doc;
                if (value.is_null()) {
                    if (rev == revs->end())
                        continue; // already gone
                    doc = {{"_id", id}, {"_rev", rev->second}, {"_deleted", true}};
                    for (const std::string& other : others[id])
                        batch.push_back({{"_id", id}, {"_rev", other}, {"_deleted", true}});
                } else {
                    Place p = place;
                    p.doc = id;
                    doc = docBody(p, value);
                    doc["_id"] = id;
                    if (rev != revs->end())
                        doc["_rev"] = rev->second;
                }
                batch.push_back(std::move(doc));
            }
            if (batch.empty())
                return Status();
            const json body = {{"docs", batch}};
            auto a = m_server->call("POST", net::urlEncode(place.db) + "/_bulk_docs", &body);
            if (!a)
                return Status::failure(a.error());
            // 202: some copies did not answer in time; each document's
            // entry still says whether it was taken.
            if ((a->status != 201 && a->status != 200 && a->status != 202) || !a->body.is_array())
                return Status::failure(Server::failure("write under " + place.top, *a));
            // Keep only the documents that lost a race; write them again.
            std::map<std::string, json> again;
            for (const auto& r : a->body) {
                if (r.is_object() && reply::flag(r, "ok") && docs.count(reply::text(r, "id"))) {
                    const std::string id = reply::text(r, "id");
                    if (auto treeId = treeIdOf(place.db, place.top, id))
                        noteOwnWrite(*treeId, reply::text(r, "rev"), docs[id].is_null());
                }
                if (!r.is_object() || !r.contains("error"))
                    continue;
                const std::string id = reply::text(r, "id");
                if (reply::text(r, "error") != "conflict" || !docs.count(id))
                    return Status::failure("couchdb: write under " + place.top + ": " +
                                           reply::text(r, "error") + " " +
                                           reply::text(r, "reason"));
                again[id] = docs[id];
            }
            docs.swap(again);
        }
        if (!docs.empty())
            return Status::failure("couchdb: write under " + place.top +
                                   ": still conflicting after " + std::to_string(kBulkAttempts) +
                                   " attempts");
        return Status();
    }

    // ---- this store's own writes, for its listings ----

    // A listing without keys comes from one copy of each shard, which may
    // not have taken a write yet; a read by keys asks a quorum of copies,
    // as a write does, so it always holds a write that was answered 201.
    struct OwnWrite {
        std::string rev;
        bool removed = false;
        std::chrono::steady_clock::time_point at;
    };

    void noteOwnWrite(const std::string& id, const std::string& rev, bool removed) {
        if (rev.empty())
            return;
        std::lock_guard lock(m_ownMutex);
        OwnWrite& w = m_ownWrites[id];
        // Several tombstones of one removal: the newest stands for it.
        if (removed && w.removed && revisionGeneration(w.rev) > revisionGeneration(rev))
            return;
        w = OwnWrite{rev, removed, std::chrono::steady_clock::now()};
        if (m_ownWrites.size() > kOwnWritesKept)
            forgetOldWrites();
    }

    void forgetOldWrites() {
        const auto now = std::chrono::steady_clock::now();
        std::erase_if(m_ownWrites,
                      [&](const auto& w) { return now - w.second.at > kOwnWriteMemory; });
        if (m_ownWrites.size() > kOwnWritesKept)
            m_ownWrites.clear(); // a flood of writes: listings fall back to what the copies say
    }

    // The listing of `prefix` with this store's recent writes under it as
    // they were written: a document the listing shows older, or not at all,
    // or still there after this store removed it, is read again by key.
    Status withOwnWrites(const std::string& prefix, std::vector<Document>& out) {
        std::map<std::string, std::size_t> shown;
        for (std::size_t i = 0; i < out.size(); ++i)
            shown.emplace(out[i].id, i);
        // (database, top key) -> document ids; a user database holds two nodes.
        std::map<std::pair<std::string, std::string>, std::vector<std::string>> stale;
        std::set<std::string> again; // store ids read again
        {
            std::lock_guard lock(m_ownMutex);
            forgetOldWrites();
            for (const auto& [id, w] : m_ownWrites) {
                if (!prefix.empty() && id != prefix && id.rfind(prefix + "/", 0) != 0)
                    continue;
                const auto it = shown.find(id);
                const bool fresh = it == shown.end() ? w.removed
                                                     : out[it->second].rev == w.rev ||
                                                           revisionGeneration(out[it->second].rev) >
                                                               revisionGeneration(w.rev);
                if (fresh)
                    continue;
                const Place p = placeOf(id);
                stale[{p.db, p.top}].push_back(p.doc);
                again.insert(id);
            }
        }
        if (again.empty())
            return Status();
        std::erase_if(out, [&](const Document& d) { return again.count(d.id) > 0; });
        for (const auto& [where, ids] : stale)
            if (Status s = readInBatches(where.first, where.second, "", ids, out); !s)
                return s;
        return Status();
    }

    std::shared_ptr<const Server> m_server;
    std::mutex m_ownMutex;
    std::map<std::string, OwnWrite> m_ownWrites; // by path
};

} // namespace

// Spells the key out while it fits and hashes it otherwise. With the 8 characters of the default
// prefix, keys up to 115 bytes are spelled out (8 + 230 = 238); from 116 on the name is 8 + 65 =
// 73 characters. topOfDatabase and placeOf read this form back and must change along with it.
std::string couchDatabaseName(const std::string& prefix, const std::string& top) {
    if (prefix.size() + top.size() * 2 <= kMaxDbName)
        return prefix + hex(top);
    return prefix + "_" + sha256Hex(top);
}

bool couchPrivateNode(const std::string& top) {
    return top == kPlayersTop || top == kReportsTop;
}

std::string couchUserDatabase(const std::string& user) {
    return kUserDbPrefix + hex(user);
}

std::string couchPrivateDocId(const std::string& prefix, const std::string& top,
                              const std::string& below) {
    return couchDatabaseName(prefix, top) + "/" + toDocId(below);
}

bool couchBucketed(const std::string& top) {
    // The rooms and their chats; content, progress and settings are written
    // seldom and followed by few.
    return top == "Lobby5";
}

int couchBucketOf(const std::string& keyBelowTop) {
    // FNV-1a: the same bucket on every client and every build.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : keyBelowTop) {
        hash ^= c;
        hash *= 16777619u;
    }
    return static_cast<int>(hash % static_cast<std::uint32_t>(kCouchBuckets));
}

std::string couchBucketName(const std::string& prefix, const std::string& top, int bucket) {
    return couchDatabaseName(prefix, top) + kBucketMark + std::to_string(bucket);
}

std::vector<std::string> couchDatabasesOf(const std::string& prefix, const std::string& top) {
    if (!couchBucketed(top))
        return {couchDatabaseName(prefix, top)};
    std::vector<std::string> out;
    for (int b = 0; b < kCouchBuckets; ++b)
        out.push_back(couchBucketName(prefix, top, b));
    return out;
}

// Splits an address into the server's base, the database prefix and a login. The last part of the
// path is the prefix: "/db/home_" leaves "/db/" in the base and gives "home_".
Expected<CouchAddress> parseCouchAddress(const std::string& address,
                                         const Credentials& credentials) {
    using Result = Expected<CouchAddress>;
    const auto schemeEnd = address.find("://");
    const std::string scheme = schemeEnd == std::string::npos ? "" : address.substr(0, schemeEnd);
    // Also catches an address without "://", so the arithmetic on schemeEnd below works on a real
    // position.
    if (scheme != "http" && scheme != "https")
        return Result::failure("couchdb: the address must start with http:// or https://");
    const auto hostStart = schemeEnd + 3;
    // Without a slash after the host, find gives npos; the minimum turns that into the end of the
    // text and the path comes out empty.
    const auto pathStart = std::min(address.find('/', hostStart), address.size());
    std::string authority = address.substr(hostStart, pathStart - hostStart);
    std::string path = address.substr(pathStart);
    if (path.find_first_of("?#") != std::string::npos)
        return Result::failure("couchdb: the address may not carry a query: " +
                               net::scrubUrl(address));

    CouchAddress out;
    out.credentials = credentials;
    // The last "@" divides, so one inside the password stays with the login. The login is cut from
    // the authority even when it is not used, which keeps it out of base and the texts built from
    // it.
    if (const auto at = authority.rfind('@'); at != std::string::npos) {
        const std::string login = authority.substr(0, at);
        authority.erase(0, at + 1);
        // A login passed in by the caller wins as a whole; the two sources are not mixed, even if
        // just a user or just a password was given.
        if (out.credentials.user.empty() && out.credentials.password.empty()) {
            const auto colon = login.find(':');
            // The first colon divides, so later ones belong to the password. Splitting comes
            // before decoding, so an encoded colon in the user name does not count. Without a
            // colon the whole text is the user.
            out.credentials.user = percentDecode(login.substr(0, colon));
            if (colon != std::string::npos)
                out.credentials.password = percentDecode(login.substr(colon + 1));
        }
    }
    if (authority.empty())
        return Result::failure("couchdb: the address names no host");
    // Makes "/home_/" and "/home_" name the same prefix.
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    const auto lastSlash = path.rfind('/');
    std::string prefix = lastSlash == std::string::npos ? "" : path.substr(lastSlash + 1);
    path = lastSlash == std::string::npos ? "" : path.substr(0, lastSlash);
    if (prefix.empty())
        prefix = kDefaultPrefix;
    // Keeps room for the 65 characters of a hashed name: 238 - 65 = 173 is the longest prefix, and
    // the hashed name then just reaches the limit.
    if (!validPrefix(prefix) || prefix.size() > kMaxDbName - 65)
        return Result::failure(
            "couchdb: the prefix \"" + prefix +
            "\" cannot start a database name (a-z first, then a-z 0-9 _ $ ( ) + -)");
    out.base = scheme + "://" + authority + path + "/";
    out.prefix = prefix;
    return out;
}

// Sends nothing: a bad address fails here, while a server that is down or refuses the login shows
// at the first request. The Server is filled in before the store takes it as constant, and is not
// changed afterwards.
Expected<std::unique_ptr<Store>> makeCouchStore(const std::string& address,
                                                const Credentials& credentials,
                                                const CouchOptions& options) {
    using Result = Expected<std::unique_ptr<Store>>;
    auto parsed = parseCouchAddress(address, credentials);
    if (!parsed)
        return Result::failure(parsed.error());
    auto server = std::make_shared<Server>();
    server->options = options;
    server->credentials = parsed->credentials;
    server->base = parsed->base;
    server->prefix = parsed->prefix;
    return std::unique_ptr<Store>(std::make_unique<CouchStore>(std::move(server)));
}

} // namespace chabaka::db
