/*
 * Stores documents as JSON text in one SQLite file and feeds their changes to subscribers. Writes
 * go through one connection under `writeMutex`, in a transaction that also adds a row to
 * `changes`; that row's sequence number becomes the document's revision, which put and remove
 * compare before they write. A poller thread, started by the first subscription, has a second
 * connection under `subsMutex`: it wakes on a commit, reads the rows past each subscription's
 * position and calls the handler. A subscription points into the store, so it must be destroyed
 * before it.
 */
#include "platform/db/SqliteStore.h"

#include "platform/db/TreeRules.h"
#include "platform/device/Files.h"
#include "platform/device/Log.h"

#include <poll.h>
#include <sqlite3.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace chabaka::db {

using nlohmann::json;

namespace {

// Changes older than this many sequence numbers are dropped now and then;
// subscriptions look at every commit, so none lags that far.
constexpr std::int64_t kChangesKept = 100000;
// Counted in this process from zero, so the table can grow past kChangesKept between two prunings.
constexpr int kPruneEvery = 1000;
// The poll interval where the file cannot be watched.
constexpr int kBlindPollMs = 5;

// The first key of an id: "Lobby5/a/Game" gives "Lobby5". Without a slash find() returns npos and
// the whole id is its own top key.
std::string topKeyOf(const std::string& id) {
    return id.substr(0, id.find('/'));
}

// Reads a sequence or revision strictly: "12" gives 12, while "", "12a", "-1" and a number too
// large for 64 bits give nothing. Comparing the end pointer is what rejects trailing characters.
std::optional<std::int64_t> parseSeq(const std::string& text) {
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 0)
        return std::nullopt;
    return v;
}

// A cached statement in use; reset when the scope ends, so that no statement
// keeps a read transaction open (that would make later writes fail at once
// with "database is locked" instead of waiting).
class Statement {
public:
    explicit Statement(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    // A copy would reset the statement under its other holder. prepare() can still return one by
    // value, since C++17 builds the result directly in the caller's variable.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() {
        if (m_stmt)
            sqlite3_reset(m_stmt);
    }
    // Lets a Statement be passed straight to the sqlite3_ functions; it stays owned by the
    // connection's cache and must not be finalized through this pointer.
    operator sqlite3_stmt*() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }

private:
    sqlite3_stmt* m_stmt;
};

// One SQLite connection with its prepared statements, kept by SQL text (all
// statements are constants; values are always bound).
class Connection {
public:
    // Opened with SQLITE_OPEN_NOMUTEX, a connection has no lock of its own: whoever uses it must
    // hold the mutex that guards it. It must also stay at its address, because the busy handler
    // keeps `this`.
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { close(); }

    void close() {
        // Statements go before the connection: sqlite3_close_v2 with statements left over would
        // keep the connection, and its file, open until the last of them is finalized.
        for (auto& [sql, stmt] : m_cache)
            sqlite3_finalize(stmt);
        m_cache.clear();
        if (m_db)
            sqlite3_close_v2(m_db);
        m_db = nullptr;
    }

    Status open(const std::string& file, const std::string& label, int busyTimeoutMs) {
        m_label = label;
        int rc = sqlite3_open_v2(file.c_str(), &m_db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        // SQLite normally hands out a handle even when opening fails, so fail() can still read the
        // reason from it and close() releases it later.
        if (rc != SQLITE_OK)
            return fail("cannot open");
        m_busyTimeoutMs = busyTimeoutMs;
        sqlite3_busy_handler(m_db, &Connection::onBusy, this);
        sqlite3_extended_result_codes(m_db, 1);
        return {};
    }

    sqlite3* handle() const { return m_db; }

    // A reset statement ready for binding; null on error (see fail()).
    Statement prepare(const char* sql) {
        // One SQL text has one statement, so asking for the same text while an earlier Statement
        // of it is still being stepped would restart that one. Use the first to its end before
        // preparing the text again.
        auto it = m_cache.find(sql);
        if (it != m_cache.end()) {
            sqlite3_reset(it->second);
            // A reset keeps the old bindings; clearing them makes a parameter someone forgets to
            // bind read as NULL and not as the value of the previous call.
            sqlite3_clear_bindings(it->second);
            return Statement(it->second);
        }
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
            SQLITE_OK)
            return Statement(nullptr);
        m_cache.emplace(sql, stmt);
        return Statement(stmt);
    }

    // Takes the connection's latest error, so call it before anything else runs on the connection.
    // SQLite leaves no handle at all when it cannot allocate one, hence the fixed text for that
    // case.
    Status fail(const std::string& what) const {
        std::string text =
            m_label + ": " + what + ": " + (m_db ? sqlite3_errmsg(m_db) : "out of memory");
        return Status::failure(text);
    }

    // Runs a constant statement that returns no rows of interest.
    Status run(const char* sql) {
        Statement stmt = prepare(sql);
        if (!stmt)
            return fail(sql);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE)
            return fail(sql);
        return {};
    }

private:
    // SQLite's own busy timeout sleeps up to 100 ms between tries; a commit
    // holds the lock for well under a millisecond, so with many writers on
    // one file those sleeps became the delay. Short steps instead.
    static int onBusy(void* self, int tries) {
        // `tries` counts the earlier calls for the same lock, and the time waited is worked out
        // from it, not measured. The first 40 tries make 4 ms, each later one 1 ms: with a limit
        // of 100 ms, try 136 gives 4 + 96 = 100 and the handler gives up, so the statement fails
        // as busy. A limit of 0 gives up on the first call.
        const int limitMs = static_cast<Connection*>(self)->m_busyTimeoutMs;
        constexpr int kQuickTries = 40; // 0.1 ms apart, then 1 ms
        const int waitedMs = tries < kQuickTries ? tries / 10 : 4 + (tries - kQuickTries);
        if (waitedMs >= limitMs)
            return 0;
        std::this_thread::sleep_for(tries < kQuickTries ? std::chrono::microseconds(100)
                                                        : std::chrono::microseconds(1000));
        return 1;
    }

    sqlite3* m_db = nullptr;
    int m_busyTimeoutMs = 0;
    std::string m_label;
    std::map<std::string, sqlite3_stmt*> m_cache;
};

void bindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so callers may pass temporaries such as
    // `prefix + "/"` or `value.dump()`. The length is given, so no terminator is looked for.
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt* stmt, int index) {
    // The text is fetched before its size, because the fetch may convert the value and so change
    // the byte count. SQL NULL reads as an empty string; where the difference matters, ask for the
    // column type first, as dispatch() does.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, index)))
             : std::string();
}

// Run at every open, hence IF NOT EXISTS. AUTOINCREMENT keeps a sequence number from being given
// twice, even after old rows are pruned, so a deleted and recreated document cannot get an earlier
// revision back. The index on (top, seq) serves the query in dispatch(), which asks for one top
// key from a position on, in order.
constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS documents(id TEXT PRIMARY KEY NOT NULL, json TEXT NOT NULL, "
    "rev INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS changes(seq INTEGER PRIMARY KEY AUTOINCREMENT, top TEXT NOT NULL, "
    "id TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS changes_by_top ON changes(top, seq)",
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)",
};

} // namespace

// The two mutexes split the state: `writeMutex` for reads and writes of documents, `subsMutex` for
// the feed. A handler runs under `subsMutex` and may call get() or put(), which take `writeMutex`;
// so never take `subsMutex` while holding `writeMutex`, or the two threads can block each other.
struct SqliteStore::Impl {
    std::filesystem::path file;
    std::string label;
    SqliteOptions options;

    std::mutex writeMutex; // guards `writer`
    Connection writer;
    int commitsSincePrune = 0;

    struct Sub {
        std::string top;
        // The sequence number this subscription has read up to; the next look asks for rows above
        // it.
        std::int64_t last = 0;
        std::set<std::string> docs; // empty: all of `top`
        ChangeHandler handler;
    };
    std::mutex subsMutex; // guards `subs`, `reader`; held while a handler runs
    std::map<std::uint64_t, Sub> subs;
    std::uint64_t nextSub = 1;
    bool pending = false; // a new subscription wants a look without waiting for data_version
    Connection reader;
    std::thread poller;
    // The poller sleeps until one of these: `wakeFd` (an eventfd) rings for
    // this store's own commits, new subscriptions and the end; `watchFd`
    // (inotify on the file's folder) for commits of other connections, in
    // this process or another. A file system without inotify falls back on
    // a short poll.
    int wakeFd = -1;
    int watchFd = -1;
    std::string watchedName; // the database file's name in its folder
    std::atomic<bool> stopping{false};
    std::int64_t lastDataVersion = -1;

    ~Impl() {
        // Set before the ring: a poller woken first could still see false and go back to sleep.
        // The descriptors are closed after the join because the poller waits on them until it
        // ends.
        stopping = true;
        ring();
        if (poller.joinable())
            poller.join();
        if (wakeFd >= 0)
            ::close(wakeFd);
        if (watchFd >= 0)
            ::close(watchFd);
    }

    void ring() const {
        if (wakeFd < 0)
            return;
        const std::uint64_t one = 1;
        // A full counter still wakes the poller; nothing to do on failure.
        (void)!::write(wakeFd, &one, sizeof one);
    }

    // Called once the poller is wanted; a failure only costs latency.
    void startWatching() {
        wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd < 0)
            log::error(label + ": no wake-up channel; changes are polled");
        // The folder is watched and not the file, since in WAL mode a commit goes to a second file
        // beside the database, which may not exist yet. Other files in the folder wake the poller
        // too, at the cost of one version check.
        watchFd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        const std::filesystem::path folder =
            file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
        watchedName = file.filename().string();
        if (watchFd >= 0 &&
            ::inotify_add_watch(watchFd, folder.c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO) < 0) {
            ::close(watchFd);
            watchFd = -1;
        }
        if (watchFd < 0)
            log::error(label + ": cannot watch the file for changes; they are polled");
    }

    // Waits for a wake-up, a change of the file or its WAL, or the fallback;
    // true when the file changed.
    int rechecks = 0;
    bool waitForChange() {
        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {watchFd, POLLIN, 0}};
        // Without both descriptors some commits or the end could not wake the poller, so it then
        // looks every kBlindPollMs instead of the much rarer fallback.
        const bool watching = watchFd >= 0 && wakeFd >= 0;
        int timeout = watching ? options.fallbackPollMs : kBlindPollMs;
        // Set by pollLoop() when the file changed but no commit was visible yet: the next three
        // waits last at most 1 ms each.
        if (rechecks > 0) {
            --rechecks;
            timeout = 1;
        }
        if (wakeFd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
            return false;
        }
        // A timeout or an interrupted wait also returns to pollLoop(), which checks the data
        // version whatever the result is. That check is the fallback poll.
        if (::poll(fds, watchFd >= 0 ? 2 : 1, timeout) <= 0)
            return false;
        if (fds[0].revents & POLLIN) {
            // One read sets the eventfd's counter back to zero, so several rings since the last
            // wait cost one look.
            std::uint64_t count = 0;
            (void)!::read(wakeFd, &count, sizeof count);
        }
        if (watchFd >= 0 && (fds[1].revents & POLLIN)) {
            // Drained whole; which file changed does not matter much, since
            // the data version check after it is cheap.
            alignas(inotify_event) char buffer[4096];
            // The descriptor is non-blocking, so the loop ends when nothing is left. Events left
            // behind would make the next poll() return at once.
            while (::read(watchFd, buffer, sizeof buffer) > 0) {
            }
            return true;
        }
        return false;
    }

    // IMMEDIATE takes the write lock at the start. The revision read after it cannot then be
    // changed by another process before the write, and waiting for the lock happens here, through
    // the busy handler, not halfway through a transaction that has already read.
    Status begin() { return writer.run("BEGIN IMMEDIATE"); }
    Status commit() {
        Status s = writer.run("COMMIT");
        // A COMMIT that fails, for example as busy, can leave the transaction open, and the next
        // BEGIN on this connection would then fail.
        if (!s)
            rollback();
        return s;
    }
    void rollback() {
        // SQLite ends the transaction by itself after some errors, and a ROLLBACK would then be an
        // error too. The check also makes a second call harmless, as when commit() has already
        // rolled back and its caller does so again.
        if (!sqlite3_get_autocommit(writer.handle()))
            (void)writer.run(
                "ROLLBACK"); // on the way out of a failed write: its error is the one told
    }

    // Adds a change row for `id`; its sequence number is the new revision.
    Expected<std::int64_t> logChange(const std::string& id) {
        // Must run in the transaction that changes the document, so that readers see both or
        // neither. `seq` is the table's integer primary key and thus its rowid, which is why
        // sqlite3_last_insert_rowid() returns it; it has to be read before the next insert.
        Statement stmt = writer.prepare("INSERT INTO changes(top, id) VALUES(?1, ?2)");
        if (!stmt)
            return Expected<std::int64_t>(writer.fail("log change"));
        bindText(stmt, 1, topKeyOf(id));
        bindText(stmt, 2, id);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            return Expected<std::int64_t>(writer.fail("log change"));
        return static_cast<std::int64_t>(sqlite3_last_insert_rowid(writer.handle()));
    }

    Status writeDoc(const std::string& id, const json& value, std::int64_t* written = nullptr) {
        // The change row comes first because its number is stored as the document's `rev`. Numbers
        // are shared by all documents: if "a" is written as 5 and then "b" as 6, the next write of
        // "a" gets 7, not 6.
        auto seq = logChange(id);
        if (!seq)
            return seq.status();
        Statement stmt =
            writer.prepare("INSERT OR REPLACE INTO documents(id, json, rev) VALUES(?1, ?2, ?3)");
        if (!stmt)
            return writer.fail("write " + id);
        bindText(stmt, 1, id);
        bindText(stmt, 2, value.dump());
        sqlite3_bind_int64(stmt, 3, *seq);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            return writer.fail("write document");
        if (written)
            *written = *seq;
        return {};
    }

    // Deletes `id` if present (a change row only when something went).
    Status deleteDoc(const std::string& id, std::int64_t* written = nullptr) {
        Statement stmt = writer.prepare("DELETE FROM documents WHERE id = ?1");
        if (!stmt)
            return writer.fail("delete document");
        bindText(stmt, 1, id);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            return writer.fail("delete document");
        // Read right after the DELETE, since the insert in logChange() would overwrite the count.
        // When nothing was deleted, `written` keeps the caller's value.
        if (sqlite3_changes(writer.handle()) > 0) {
            auto seq = logChange(id);
            if (!seq)
                return seq.status();
            if (written)
                *written = *seq;
        }
        return {};
    }

    // The stored revision of `id`, 0 when absent, or an error.
    Expected<std::int64_t> currentRev(const std::string& id) {
        Statement stmt = writer.prepare("SELECT rev FROM documents WHERE id = ?1");
        if (!stmt)
            return Expected<std::int64_t>(writer.fail("read revision"));
        bindText(stmt, 1, id);
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            return static_cast<std::int64_t>(sqlite3_column_int64(stmt, 0));
        // Sequence numbers start at 1, so 0 is free to mean that there is no document.
        if (rc == SQLITE_DONE)
            return std::int64_t{0};
        return Expected<std::int64_t>(writer.fail("read revision"));
    }

    // Called after a commit and still under `writeMutex`, so the DELETE is a transaction of its
    // own and its failure does not undo the write. With a highest number of 250000, rows up to
    // 150000 go.
    void pruneNowAndThen() {
        if (++commitsSincePrune < kPruneEvery)
            return;
        commitsSincePrune = 0;
        Statement stmt =
            writer.prepare("DELETE FROM changes WHERE seq <= (SELECT MAX(seq) FROM changes) - ?1");
        if (!stmt)
            return;
        sqlite3_bind_int64(stmt, 1, kChangesKept);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            log::error(writer.fail("prune changes").error());
    }

    void pollLoop() {
        for (;;) {
            const bool fileChanged = waitForChange();
            if (stopping)
                return;
            std::lock_guard lock(subsMutex);
            if (subs.empty())
                continue;
            // Taken before the changes are read: a commit that lands between the two leads to one
            // look too many at the next round, not to one too few.
            std::int64_t version = dataVersion();
            if (version == lastDataVersion && !pending) {
                // The WAL is written a moment before its index says the
                // commit is there: look again shortly.
                if (fileChanged)
                    rechecks = 3;
                continue;
            }
            // Only move the version on once every subscription has looked.
            bool allRead = true;
            for (auto& [id, sub] : subs)
                allRead = dispatch(sub) && allRead;
            // After a failed read the version may well stay the same; `pending` makes the next
            // round look again all the same.
            pending = !allRead;
            lastDataVersion = version;
        }
    }

    std::int64_t dataVersion() {
        Statement stmt = reader.prepare("PRAGMA data_version");
        if (!stmt || sqlite3_step(stmt) != SQLITE_ROW)
            return -2; // forces a look; the query below reports the error
        std::int64_t v = sqlite3_column_int64(stmt, 0);
        sqlite3_reset(stmt);
        return v;
    }

    // The poller runs every few milliseconds: a lasting fault is logged
    // once, and again only after it cleared.
    bool pollFailing = false;
    void pollFailed() {
        if (!pollFailing)
            log::error(reader.fail("read changes").error());
        pollFailing = true;
    }

    bool dispatch(Sub& sub) {
        // Each change of a watched document comes with the document as it
        // stands now (its newest revision), null when it is gone; the others
        // only move the position on, their documents left unread.
        Statement stmt = reader.prepare(
            "SELECT c.seq, c.id, d.json, d.rev FROM changes c LEFT JOIN documents d ON d.id = c.id "
            "AND (?3 IS NULL OR c.id IN (SELECT value FROM json_each(?3))) "
            "WHERE c.top = ?1 AND c.seq > ?2 ORDER BY c.seq");
        if (!stmt) {
            pollFailed();
            return false;
        }
        bindText(stmt, 1, sub.top);
        sqlite3_bind_int64(stmt, 2, sub.last);
        // `?3` is the watched ids as a JSON array, such as ["a/b","a/c"], which json_each turns
        // into rows; NULL stands for no filter. One constant SQL text thus serves any number of
        // ids and stays in the statement cache.
        if (sub.docs.empty())
            sqlite3_bind_null(stmt, 3);
        else
            bindText(stmt, 3, nlohmann::json(sub.docs).dump());
        std::vector<DocumentChange> changes;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            sub.last = sqlite3_column_int64(stmt, 0);
            // A document written as 5 and again as 8 before this look gives two changes, and both
            // carry the content and revision of 8.
            DocumentChange change;
            change.id = columnText(stmt, 1);
            // This has to come before the NULL test below: for an unwatched document the join
            // leaves `json` NULL as well, and it would be reported as deleted.
            if (!sub.docs.empty() && !sub.docs.count(change.id))
                continue;
            change.carried = true;
            if (sqlite3_column_type(stmt, 2) == SQLITE_NULL) {
                // A deleted document has no stored revision, so the number of the change row
                // stands in for it.
                change.rev = std::to_string(sub.last);
            } else {
                change.value = json::parse(columnText(stmt, 2), nullptr, false);
                change.rev = std::to_string(sqlite3_column_int64(stmt, 3));
                if (change.value.is_discarded()) {
                    change.carried = false; // the reader gets to say what is wrong
                    change.value = nullptr;
                }
            }
            changes.push_back(std::move(change));
        }
        // Ends the read transaction before the handler runs, so that a slow handler does not hold
        // an old snapshot of the database open.
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE) {
            pollFailed();
            return false;
        }
        pollFailing = false;
        // Runs on the poller thread with `subsMutex` held. The handler must not subscribe, call
        // watch() or destroy a subscription of this store: each takes the same mutex, which is not
        // recursive. The second argument is the position reached, in the form subscribe() takes as
        // `since`.
        if (!changes.empty())
            sub.handler(changes, std::to_string(sub.last));
        return true;
    }
};

namespace {

// The caller's hold on one entry of `subs`, found by id. Destroying it waits for a running
// handler, since that holds `subsMutex`, and after that the handler is not called again.
class SqliteSubscription final : public Subscription {
public:
    SqliteSubscription(SqliteStore::Impl* impl, std::uint64_t id) : m_impl(impl), m_id(id) {}
    ~SqliteSubscription() override {
        std::lock_guard lock(m_impl->subsMutex);
        m_impl->subs.erase(m_id);
    }
    void watch(const std::vector<std::string>& docIds) override {
        std::lock_guard lock(m_impl->subsMutex);
        if (auto it = m_impl->subs.find(m_id); it != m_impl->subs.end())
            it->second.docs = {docIds.begin(), docIds.end()};
    }

private:
    SqliteStore::Impl* m_impl;
    std::uint64_t m_id;
};

} // namespace

SqliteStore::SqliteStore(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// Defaulted here, where Impl is complete; destroying it stops and joins the poller.
SqliteStore::~SqliteStore() = default;

Expected<std::unique_ptr<SqliteStore>> SqliteStore::open(const std::filesystem::path& file,
                                                         SqliteOptions options) {
    using Result = Expected<std::unique_ptr<SqliteStore>>;
    auto impl = std::make_unique<Impl>();
    impl->file = file;
    impl->label = "sqlite store " + file.string();
    impl->options = std::move(options);
    if (file.has_parent_path()) {
        Status made = files::makeFolder(file.parent_path());
        if (!made)
            return Result(made);
    }
    // A name starting "file:" would be read as a URI where URIs are on.
    std::string name = file.string();
    // "file:x.db" becomes "./file:x.db", the same file by a name that cannot be a URI. Messages
    // and describe() keep the name as it was given.
    if (name.rfind("file:", 0) == 0)
        name = "./" + name;
    Status s = impl->writer.open(name, impl->label, impl->options.busyTimeoutMs);
    if (!s)
        return Result(s);
    // The first statement is where a file that is not a database shows.
    {
        // Done before begin(), as SQLite does not switch to WAL inside a transaction. A refusal is
        // no error: the statement then returns the mode still in force, so the answer itself is
        // checked. WAL lets the poller read while a write is under way.
        Statement stmt = impl->writer.prepare("PRAGMA journal_mode=WAL");
        if (!stmt)
            return Result(impl->writer.fail("set WAL mode"));
        int rc = sqlite3_step(stmt);
        std::string mode = rc == SQLITE_ROW ? columnText(stmt, 0) : "";
        sqlite3_reset(stmt);
        if (rc != SQLITE_ROW)
            return Result(impl->writer.fail("set WAL mode"));
        if (mode != "wal")
            return Result(Status::failure(impl->label + ": WAL mode refused (" + mode + ")"));
    }
    // In WAL mode this skips the sync at each commit: a power cut may lose the latest commits but
    // does not damage the file.
    s = impl->writer.run("PRAGMA synchronous=NORMAL");
    if (!s)
        return Result(s);

    bool seeded = false;
    // Tables, marker and seed share one transaction. A second process opening the same new file
    // waits here, and a failure halfway leaves the file unseeded for the next open.
    s = impl->begin();
    if (!s)
        return Result(s);
    for (const char* sql : kSchema) {
        s = impl->writer.run(sql);
        if (!s) {
            impl->rollback();
            return Result(s);
        }
    }
    if (impl->options.seed) {
        s = impl->writer.run("INSERT OR IGNORE INTO meta(key, value) VALUES('seeded', '1')");
        // OR IGNORE adds no row when the marker is there, so the count is 1 just for the first
        // open that has a seed. The marker stays when the documents are deleted later, so an
        // emptied store is not seeded again.
        if (s && sqlite3_changes(impl->writer.handle()) == 1) {
            for (const DocumentWrite& w : impl->options.seed()) {
                s = w.value.is_null() ? impl->deleteDoc(w.id) : impl->writeDoc(w.id, w.value);
                if (!s)
                    break;
            }
            seeded = s.ok();
        }
        if (!s) {
            impl->rollback();
            return Result(s);
        }
    }
    s = impl->commit();
    if (!s)
        return Result(s);

    // Opened after the commit, when the tables are there and the file is in WAL mode.
    s = impl->reader.open(name, impl->label, impl->options.busyTimeoutMs);
    if (!s)
        return Result(s);
    std::unique_ptr<SqliteStore> store(new SqliteStore(std::move(impl)));
    store->m_seeded = seeded;
    if (seeded)
        log::debug(store->m_impl->label + ": seeded with the sample content");
    return store;
}

std::string SqliteStore::describe() const {
    return "sqlite:" + m_impl->file.string();
}

Expected<Document> SqliteStore::get(const std::string& id) {
    // Reads use the writer connection too. Each write ends its transaction before it gives up this
    // mutex, so what is read here is committed.
    std::lock_guard lock(m_impl->writeMutex);
    Connection& c = m_impl->writer;
    Statement stmt = c.prepare("SELECT json, rev FROM documents WHERE id = ?1");
    if (!stmt)
        return Expected<Document>(c.fail("read"));
    bindText(stmt, 1, id);
    int rc = sqlite3_step(stmt);
    // An absent document is reported as missing, apart from a failed read, so that callers can
    // tell the two apart.
    if (rc == SQLITE_DONE)
        return Expected<Document>::missing("no document " + id);
    if (rc != SQLITE_ROW)
        return Expected<Document>(c.fail("read"));
    Document doc{id, parseStoredText(columnText(stmt, 0)),
                 std::to_string(sqlite3_column_int64(stmt, 1))};
    sqlite3_reset(stmt);
    if (doc.value.is_discarded())
        return Expected<Document>::failure(m_impl->label + ": document " + id +
                                           " does not hold JSON");
    return doc;
}

Expected<std::vector<Document>> SqliteStore::list(const std::string& prefix) {
    using Result = Expected<std::vector<Document>>;
    std::lock_guard lock(m_impl->writeMutex);
    Connection& c = m_impl->writer;
    // Ids under "p/" are exactly those in ["p/", "p0"): '0' follows '/'.
    Statement stmt =
        prefix.empty()
            ? c.prepare("SELECT id, json, rev FROM documents")
            : c.prepare(
                  "SELECT id, json, rev FROM documents WHERE id = ?1 OR (id >= ?2 AND id < ?3)");
    // With the prefix "Lobby5" the range takes "Lobby5/x" but not "Lobby50" or "Lobby5x"; the
    // document "Lobby5" itself comes in through the equality. An empty prefix lists everything.
    // The rows are not sorted by the query.
    if (stmt && !prefix.empty()) {
        bindText(stmt, 1, prefix);
        bindText(stmt, 2, prefix + "/");
        bindText(stmt, 3, prefix + "0");
    }
    if (!stmt)
        return Result(c.fail("list"));
    std::vector<Document> out;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        Document doc{columnText(stmt, 0), parseStoredText(columnText(stmt, 1)),
                     std::to_string(sqlite3_column_int64(stmt, 2))};
        // One unreadable document does not cost the caller the rest of the list, whereas get() on
        // the same id fails.
        if (doc.value.is_discarded()) {
            log::error(m_impl->label + ": document " + doc.id + " does not hold JSON; skipped");
            continue;
        }
        out.push_back(std::move(doc));
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        return Result(c.fail("list"));
    return out;
}

Expected<WriteOutcome> SqliteStore::put(const std::string& id, const json& value,
                                        const std::string& rev) {
    std::string written;
    return putTelling(id, value, rev, written);
}

Expected<WriteOutcome> SqliteStore::remove(const std::string& id, const std::string& rev) {
    std::string written;
    return removeTelling(id, rev, written);
}

Expected<WriteOutcome> SqliteStore::putTelling(const std::string& id, const json& value,
                                               const std::string& rev, std::string& written) {
    using Result = Expected<WriteOutcome>;
    // Cleared first, so it is empty after a conflict or an error and holds the new revision after
    // a write.
    written.clear();
    std::lock_guard lock(m_impl->writeMutex);
    Status s = m_impl->begin();
    if (!s)
        return Result(s);
    auto current = m_impl->currentRev(id);
    if (!current) {
        m_impl->rollback();
        return Result(current.status());
    }
    // An empty `rev` means create: it matches when there is no document. Otherwise it must name
    // the stored revision: with 7 stored, "7" is written, while "6", "" and "abc" conflict. The
    // test against 0 keeps a `rev` of "0" from matching an absent document.
    bool matches = rev.empty() ? *current == 0 : (parseSeq(rev) == *current && *current != 0);
    if (!matches) {
        m_impl->rollback();
        return WriteOutcome::Conflict;
    }
    std::int64_t seq = 0;
    s = m_impl->writeDoc(id, value, &seq);
    if (s)
        s = m_impl->commit();
    if (!s) {
        m_impl->rollback();
        return Result(s);
    }
    m_impl->pruneNowAndThen();
    // After the commit, since the poller's connection cannot see the change before it.
    m_impl->ring();
    written = std::to_string(seq);
    return WriteOutcome::Written;
}

Expected<WriteOutcome> SqliteStore::removeTelling(const std::string& id, const std::string& rev,
                                                  std::string& written) {
    using Result = Expected<WriteOutcome>;
    written.clear();
    std::lock_guard lock(m_impl->writeMutex);
    Status s = m_impl->begin();
    if (!s)
        return Result(s);
    auto current = m_impl->currentRev(id);
    if (!current) {
        m_impl->rollback();
        return Result(current.status());
    }
    // Unlike a put, a remove has no use for an empty `rev`: it parses to nothing and conflicts, as
    // does removing a document that is absent.
    if (*current == 0 || parseSeq(rev) != *current) {
        m_impl->rollback();
        return WriteOutcome::Conflict;
    }
    std::int64_t seq = 0;
    s = m_impl->deleteDoc(id, &seq);
    if (s)
        s = m_impl->commit();
    if (!s) {
        m_impl->rollback();
        return Result(s);
    }
    m_impl->ring();
    written = std::to_string(seq);
    return WriteOutcome::Written;
}

// Replaces the document at `prefix` and all below it with `writes`, all or nothing and without
// comparing revisions. An empty prefix clears nothing; the writes are then just applied.
Status SqliteStore::replace(const std::string& prefix, const std::vector<DocumentWrite>& writes) {
    std::lock_guard lock(m_impl->writeMutex);
    Connection& c = m_impl->writer;
    Status s = m_impl->begin();
    if (!s)
        return s;
    auto fail = [&](Status st) {
        m_impl->rollback();
        return st;
    };
    if (!prefix.empty()) {
        // The ids are collected before the first delete, so that the table does not change under
        // the running SELECT.
        std::vector<std::string> ids;
        Statement stmt =
            c.prepare("SELECT id FROM documents WHERE id = ?1 OR (id >= ?2 AND id < ?3)");
        if (!stmt)
            return fail(c.fail("replace"));
        bindText(stmt, 1, prefix);
        bindText(stmt, 2, prefix + "/");
        bindText(stmt, 3, prefix + "0");
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            ids.push_back(columnText(stmt, 0));
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE)
            return fail(c.fail("replace"));
        for (const std::string& id : ids) {
            s = m_impl->deleteDoc(id);
            if (!s)
                return fail(s);
        }
    }
    // A document both cleared above and written here gets two change rows. The feed reads the
    // document as it stands after the commit, so both rows show the new content, not a deletion in
    // between.
    for (const DocumentWrite& w : writes) {
        s = w.value.is_null() ? m_impl->deleteDoc(w.id) : m_impl->writeDoc(w.id, w.value);
        if (!s)
            return fail(s);
    }
    s = m_impl->commit();
    if (s) {
        m_impl->pruneNowAndThen();
        m_impl->ring();
    }
    return s;
}

// One counter serves all top keys, so the argument is not used. Taken before the documents are
// read and then passed to subscribe(), the number covers writes made in between. It is "0" before
// the first change, when SQLite has no row for the table yet.
Expected<std::string> SqliteStore::sequence(const std::string&) {
    std::lock_guard lock(m_impl->writeMutex);
    Connection& c = m_impl->writer;
    // sqlite_sequence keeps the highest number ever given, also after pruning.
    Statement stmt = c.prepare("SELECT seq FROM sqlite_sequence WHERE name = 'changes'");
    if (!stmt)
        return Expected<std::string>(c.fail("read sequence"));
    int rc = sqlite3_step(stmt);
    std::int64_t seq = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    sqlite3_reset(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return Expected<std::string>(c.fail("read sequence"));
    return std::to_string(seq);
}

Expected<std::unique_ptr<Subscription>>
SqliteStore::subscribe(const std::string& topKey, const std::string& since,
                       const std::vector<std::string>& docIds, ChangeHandler onChange) {
    using Result = Expected<std::unique_ptr<Subscription>>;
    // `since` is exclusive: from "7" the first change delivered is 8 or later. Text that is no
    // number, the empty string included, is refused before anything is registered.
    auto from = parseSeq(since);
    if (!from)
        return Result::failure(m_impl->label + ": bad change sequence");
    std::uint64_t id;
    {
        std::lock_guard lock(m_impl->subsMutex);
        id = m_impl->nextSub++;
        m_impl->subs.emplace(
            id, Impl::Sub{topKey, *from, {docIds.begin(), docIds.end()}, std::move(onChange)});
        // Changes after `since` may have been committed before this call, and the data version
        // would not move for them again.
        m_impl->pending = true;
        // Checked under `subsMutex`, so two first subscriptions cannot start two threads. Once
        // started, the poller runs until the store ends, also with no subscriptions left.
        if (!m_impl->poller.joinable()) {
            m_impl->startWatching();
            m_impl->poller = std::thread([impl = m_impl.get()] { impl->pollLoop(); });
        }
    }
    // Rung after the lock is released, so the woken poller does not run straight into it.
    m_impl->ring();
    return std::unique_ptr<Subscription>(new SqliteSubscription(m_impl.get(), id));
}

} // namespace chabaka::db
