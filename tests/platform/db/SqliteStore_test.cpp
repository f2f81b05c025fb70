/*
 * Runs the shared conformance suite on the SQLite store, then checks what matters to a store kept
 * in a file: seeding, corruption, foreign writes, locks, closing with work queued, going offline
 * and sharing between processes. Most tests open a file in a temporary directory, work through
 * Database references and judge by what reads return; several then reopen the same file to see
 * what reached it. The raw sqlite3 API plays the other process where a test needs a lock or a
 * document the store would not produce. The last pair of tests is one scenario: the parent spawns
 * this same executable, filtered to the peer test, with its parameters in the environment.
 */
#include "Conformance.h"

#include "platform/db/SqliteStore.h"
#include "support/ForwardingStore.h"
#include "support/TempDir.h"

#include <sqlite3.h>

#include <fstream>
#include <future>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace chabaka::db::test {
namespace {

// Each connect() opens the same path in the backend's own directory, so two stores from one
// backend are two connections to one file.
class SqliteBackend {
public:
    Status setUp() { return {}; }
    std::unique_ptr<Store> connect() {
        auto store = SqliteStore::open(m_dir / "cloud.sqlite");
        EXPECT_TRUE(store.ok()) << store.error();
        // EXPECT_TRUE records a failure but does not stop the function, so the result is tested
        // again before it is dereferenced; the caller gets null if opening failed.
        return store ? std::move(*store) : nullptr;
    }

private:
    chabaka::test::TempDir m_dir;
};

} // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Sqlite, DbConformance, ::testing::Types<SqliteBackend>);

namespace {

TEST(SqliteStore, NewFileIsSeededOnce) {
    chabaka::test::TempDir dir;
    // The test does not create "sub" itself: opening has to cope with a missing parent directory.
    const std::string address = "sqlite:" + (dir / "sub" / "cloud.sqlite").string();
    {
        auto db = Database::open(address);
        ASSERT_TRUE(db.ok()) << db.error();
        auto settings = (*db)->reference("Firebase_Controller").getNow();
        ASSERT_TRUE(settings.ok());
        // Exact text is compared, so key order and spacing count; the keys stand in sorted order,
        // as nlohmann::json keeps them by default.
        EXPECT_EQ(settings->rawJson(),
                  R"({"Delete_Room_if_One_Player":true,"Time_To_Delete_abandoned_Rooms":60,)"
                  R"("Time_To_Delete_winning_Rooms":60,"Version":1})");
        auto content = (*db)->reference("chabakaData").getNow();
        ASSERT_TRUE(content.ok());
        const auto sample = sampleContent();
        // The lookup of level/1 below needs a second level in the sample, so a shorter sample
        // stops the test here.
        ASSERT_GE(sample["level"].size(), 2u);
        EXPECT_EQ(content->child("level").childrenCount(), sample["level"].size());
        EXPECT_TRUE((*db)->reference("chabakaData/level/1/chabaka/2").getNow()->exists());
        // Empty arrays are not stored: "url" of a grid without pictures reads as absent.
        const auto& grids = sample["level"][0]["chabaka"];
        for (std::size_t g = 0; g < grids.size(); ++g) {
            // The default given to value() treats a grid with no "url" key like one with an empty
            // array.
            if (grids[g].value("url", nlohmann::json::array()).empty()) {
                const std::string url = "chabakaData/level/0/chabaka/" + std::to_string(g) + "/url";
                EXPECT_FALSE((*db)->reference(url).getNow()->exists()) << url;
                break;
            }
        }
        // The seed wrote Version 1. The 2 is a marker: if the second open seeded again, the last
        // check would read 1.
        ASSERT_TRUE((*db)->reference("Firebase_Controller/Version").setNow(2).ok());
    }
    auto again = Database::open(address);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ((*again)->reference("Firebase_Controller/Version").getNow()->rawJson(), "2");
}

TEST(SqliteStore, CorruptFileGivesAClearError) {
    chabaka::test::TempDir dir;
    {
        // The block closes the stream, so all 8192 bytes are in the file before it is opened. An
        // empty file would not do, since SQLite takes that for a new database.
        std::ofstream out(dir / "cloud.sqlite", std::ios::binary);
        out << std::string(8192, 'x');
    }
    auto db = Database::open("sqlite:" + (dir / "cloud.sqlite").string());
    ASSERT_FALSE(db.ok());
    EXPECT_NE(db.error().find("not a database"), std::string::npos) << db.error();
    EXPECT_NE(db.error().find("cloud.sqlite"), std::string::npos) << db.error();
}

// Another process can put anything in the shared file: a document nested a
// million levels deep is skipped with an error, the others still read.
TEST(SqliteStore, DocumentNestedTooDeeplyIsSkipped) {
    chabaka::test::TempDir dir;
    const auto file = dir / "cloud.sqlite";
    auto db = Database::open("sqlite:" + file.string());
    ASSERT_TRUE(db.ok()) << db.error();
    // The two paths must land in separate documents, so that spoiling one leaves the other
    // readable. The pattern '%x%' below matches an id of the second only, which the change count
    // of 1 confirms.
    ASSERT_TRUE((*db)->reference("t/a/b/c").setNow(1).ok());
    ASSERT_TRUE((*db)->reference("t/x/y/z").setNow(2).ok());

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // The brackets balance, so the 2,000,000 bytes are well-formed JSON and only the depth is at
    // issue.
    const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other, "UPDATE documents SET json = ?1 WHERE id LIKE '%x%'", -1,
                                 &stmt, nullptr),
              SQLITE_OK);
    // SQLITE_STATIC means SQLite keeps the pointer without copying, so `deep` must stay alive and
    // unchanged until the statement is finalized.
    sqlite3_bind_text(stmt, 1, deep.c_str(), static_cast<int>(deep.size()), SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    // Finalized before the close below: sqlite3_close refuses a connection that still has open
    // statements.
    sqlite3_finalize(stmt);
    EXPECT_EQ(sqlite3_changes(other), 1);
    sqlite3_close(other);

    auto top = (*db)->reference("t").getNow();
    ASSERT_TRUE(top.ok()) << top.error();
    EXPECT_EQ(top->rawJson(), R"({"a":{"b":{"c":1}}})");
}

TEST(SqliteStore, LockedFileFailsAfterTheTimeout) {
    chabaka::test::Watchdog watchdog(30);
    chabaka::test::TempDir dir;
    const auto file = dir / "cloud.sqlite";
    SqliteOptions options;
    // Short, so that the blocked write below gives up after about a tenth of a second.
    options.busyTimeoutMs = 100;
    auto store = SqliteStore::open(file, options);
    ASSERT_TRUE(store.ok()) << store.error();
    auto db = Database::open(std::move(*store));
    ASSERT_TRUE(db->reference("t/a").setNow(1).ok());

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // EXCLUSIVE takes the lock at once; a plain BEGIN would wait for its first statement and leave
    // the store free to write.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    Status s = db->reference("t/a").setNow(2);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.error().find("locked"), std::string::npos) << s.error();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The same Database is used again after the rollback: a timeout fails one call, not the
    // connection.
    EXPECT_TRUE(db->reference("t/a").setNow(3).ok());
    EXPECT_EQ(db->reference("t/a").getNow()->rawJson(), "3");
}

TEST(SqliteStore, CloseKeepsQueuedWritesThenFailsItsReferences) {
    chabaka::test::TempDir dir;
    auto store = SqliteStore::open(dir / "cloud.sqlite");
    ASSERT_TRUE(store.ok());
    auto db = Database::open(std::move(*store));
    // Taken before the close on purpose: the reference outlives its database, and its calls must
    // then return errors.
    auto ref = db->reference("t/a");
    // No handler and no waiting, so writes may still be queued when reset() closes the database;
    // the count of 50 after reopening shows none was dropped.
    for (int i = 1; i <= 50; ++i)
        db->reference("t/queued/" + std::to_string(i)).setValue(i);
    db.reset();
    EXPECT_FALSE(ref.setNow(1).ok());
    EXPECT_FALSE(ref.getNow().ok());
    auto again = SqliteStore::open(dir / "cloud.sqlite");
    ASSERT_TRUE(again.ok());
    auto reopened = Database::open(std::move(*again));
    EXPECT_EQ(reopened->reference("t/queued").getNow()->childrenCount(), 50u);
}

// The store under it tells when it is closed: the last thing its worker does.
class ClosingStore final : public chabaka::test::ForwardingStore {
public:
    ClosingStore(std::unique_ptr<Store> inner, std::promise<void>& closed)
        : ForwardingStore(std::move(inner)), m_closed(closed) {}
    ~ClosingStore() override {
        // The inner store is closed explicitly because the base class is destroyed only after this
        // body. Signalling first would let the test reopen the file while the old store was still
        // closing.
        closeInner();
        m_closed.set_value();
    }

private:
    std::promise<void>& m_closed;
};

// A handler that closes its own database (a screen torn down by the reply it
// got): the writes queued behind it still land, and the worker finishes on
// state of its own (AddressSanitizer reports any use after free here).
TEST(SqliteStore, ClosedFromItsOwnHandlerTheWorkerFinishesSafely) {
    chabaka::test::TempDir dir;
    auto store = SqliteStore::open(dir / "cloud.sqlite");
    ASSERT_TRUE(store.ok());
    std::promise<void> closed;
    auto closedF = closed.get_future();
    auto db = Database::open(std::make_unique<ClosingStore>(std::move(*store), closed));
    std::promise<void> queued;
    auto queuedF = queued.get_future();
    db->reference("t/a").setValue(1, [&](const Status&) {
        // Holds the handler until all 20 writes are queued behind it, so the close really has
        // pending work. It also relies on the handler running on another thread; on the test's own
        // it would wait forever.
        queuedF.wait(); // the test has stopped touching `db`
        db.reset();
    });
    for (int i = 1; i <= 20; ++i)
        db->reference("t/queued/" + std::to_string(i)).setValue(i);
    queued.set_value();
    ASSERT_EQ(closedF.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // The worker's last steps after the store is gone, if it still had any.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto again = SqliteStore::open(dir / "cloud.sqlite");
    ASSERT_TRUE(again.ok());
    auto reopened = Database::open(std::move(*again));
    EXPECT_EQ(reopened->reference("t/queued").getNow()->childrenCount(), 20u);
}

TEST(SqliteStore, OfflineFailsEveryCallAndWritesNothing) {
    chabaka::test::TempDir dir;
    auto store = SqliteStore::open(dir / "cloud.sqlite");
    ASSERT_TRUE(store.ok());
    auto db = Database::open(std::move(*store));
    db->setOffline(true);
    EXPECT_FALSE(db->reference("t/a").setNow(1).ok());
    auto read = db->reference("t/a").getNow();
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error().find("offline"), std::string::npos);
    std::atomic<int> fired{0};
    db->reference("t/a").addValueListener([&](const DataSnapshot&) { ++fired; });
    // Lets queued work finish before the count is read; otherwise a zero could just mean that the
    // listener had not run yet.
    db->flush();
    db->setOffline(false);
    EXPECT_EQ(fired.load(), 0);
    // Back online the value is still absent, so the refused write was not kept for later.
    EXPECT_EQ(db->reference("t/a").getNow()->rawJson(), "null");
}

// ---- three processes on one file ----

// Run as a child: write our own entry, then wait until the listener has
// seen every peer's entry.
TEST(SqlitePeer, Run) {
    const char* file = std::getenv("CHABAKA_DB_PEER_FILE");
    const char* me = std::getenv("CHABAKA_DB_PEER_INDEX");
    const char* count = std::getenv("CHABAKA_DB_PEER_COUNT");
    if (!file || !me || !count)
        GTEST_SKIP() << "only run as a child of SqliteStore.ThreeProcessesSeeEachOther";
    chabaka::test::Watchdog watchdog(20);
    const std::size_t peers = std::stoul(count);
    // `events` and `seen` are declared before `db` because the listener captures them by
    // reference: locals are destroyed in reverse order, so the database goes first.
    Events events;
    std::atomic<std::size_t> seen{0};
    auto store = SqliteStore::open(file);
    ASSERT_TRUE(store.ok()) << store.error();
    auto db = Database::open(std::move(*store));
    db->reference("race/Game/players").addValueListener([&](const DataSnapshot& s) {
        seen = s.childrenCount();
        events.push(s.rawJson());
    });
    // Waits for the listener's first value, so it is known to be running before this peer adds its
    // entry.
    ASSERT_TRUE(events.waitFor(1));
    ASSERT_TRUE(
        db->reference(std::string("race/Game/players/") + me).setNow(json{{"Name", me}}).ok());
    // Shorter than the watchdog's 20 seconds, so a missing peer shows up as a failed count.
    // Entries are never removed, so a peer that starts last still gets to 3 and no common start is
    // needed.
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (seen < peers && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    EXPECT_EQ(seen.load(), peers);
}

TEST(SqliteStore, ThreeProcessesSeeEachOther) {
    chabaka::test::Watchdog watchdog(60);
    chabaka::test::TempDir dir;
    const std::string file = (dir / "cloud.sqlite").string();
    ASSERT_TRUE(SqliteStore::open(file).ok()); // schema in place before the race
    constexpr int kPeers = 3;
    std::vector<pid_t> children;
    for (int i = 0; i < kPeers; ++i) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        env.push_back("CHABAKA_DB_PEER_FILE=" + file);
        env.push_back("CHABAKA_DB_PEER_INDEX=" + std::to_string(i));
        env.push_back("CHABAKA_DB_PEER_COUNT=" + std::to_string(kPeers));
        // Built only once `env` is complete: these are pointers into its strings, and a later
        // push_back could move them.
        std::vector<char*> envp;
        for (auto& s : env)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        // On Linux this path leads to the running executable, so the children run the same build
        // as the parent.
        std::string exe = "/proc/self/exe", filter = "--gtest_filter=SqlitePeer.Run";
        char* argv[] = {exe.data(), filter.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
        children.push_back(pid);
    }
    // Waiting starts only after all children are spawned, since each needs the others' entries to
    // finish. A child killed by a signal counts as failed too, because WIFEXITED is then false.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "peer failed: " << status;
    }
    auto store = SqliteStore::open(file);
    ASSERT_TRUE(store.ok());
    auto db = Database::open(std::move(*store));
    EXPECT_EQ(db->reference("race/Game/players").getNow()->childrenCount(), 3u);
}

} // namespace
} // namespace chabaka::db::test
