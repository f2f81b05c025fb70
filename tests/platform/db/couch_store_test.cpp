// The CouchDB store on its own: documents, revisions, listing, replace,
// change feeds, and ids that must stay inside their database.
#include "platform/db/CouchStore.h"
#include "platform/db/Database.h"
#include "platform/device/Log.h"
#include "platform/net/Http.h"

#include "platform/net/LocalServer.h"
#include "platform/net/PouchServer.h"
#include "support/CouchNodes.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace chabaka;
using namespace chabaka::db;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// A fresh prefix per test so runs and tests never see each other's data.
std::string uniquePrefix() {
    return test::freshCouchPrefix("t");
}

// Each call makes a new prefix, so two stores opened here share no data. On failure the result is
// null, which the tests assert before using it.
std::unique_ptr<Store> openStore(const std::string& url, CouchOptions options = {}) {
    auto store = makeCouchStore(url + "/" + uniquePrefix(), {}, options);
    EXPECT_TRUE(store.ok()) << store.error();
    return store.ok() ? std::move(*store) : nullptr;
}

// Reduces a listing to its ids, so comparisons ignore order, values and revisions; an id listed
// twice would count once.
std::set<std::string> ids(const std::vector<Document>& docs) {
    std::set<std::string> out;
    for (const auto& d : docs)
        out.insert(d.id);
    return out;
}

// Collects change-feed ids and waits for one with a deadline.
struct Changes {
    // Guards seen, which the handler appends to while the test waits on it or reads it.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> seen;
    // The handler captures this object, so it has to outlive the subscription. The tests declare
    // it before the subscription, which is therefore destroyed first.
    ChangeHandler handler() {
        return [this](const std::vector<DocumentChange>& changes, const std::string&) {
            std::lock_guard lock(mutex);
            for (const auto& c : changes)
                seen.push_back(c.id);
            cv.notify_all();
        };
    }
    // Looks through everything collected so far, so a change that arrived before the call counts
    // too. Returns false once the limit has passed.
    bool waitFor(const std::string& id, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, limit,
                           [&] { return std::find(seen.begin(), seen.end(), id) != seen.end(); });
    }
};

// Threads of this process.
int threadCount() {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                          std::filesystem::directory_iterator()));
}

// This process's TCP connections to `port` on loopback.
int connectionsTo(int port) {
    std::set<std::string> sockets;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        if (!error && target.starts_with("socket:["))
            sockets.insert(target.substr(8, target.size() - 9));
    }
    int count = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            const auto colon = remote.rfind(':');
            if (colon != std::string::npos && state == "01" && sockets.count(inode) &&
                std::stoi(remote.substr(colon + 1), nullptr, 16) == port)
                ++count;
        }
    }
    return count;
}

int portOf(const std::string& url) {
    const auto colon = url.rfind(':');
    return std::stoi(url.substr(colon + 1));
}

} // namespace

TEST(CouchStore, RefusesBadAddresses) {
    // In turn: a foreign scheme, another store's scheme, an empty host, a capital letter, a
    // leading digit and a query string. None of these needs a server to be refused.
    for (const char* address : {"ftp://h/x", "sqlite:/tmp/x", "http:///prefix", "http://h/Upper",
                                "http://h/9digit", "http://h/p?x=1"})
        EXPECT_FALSE(makeCouchStore(address, {}).ok()) << address;
    auto store = makeCouchStore("https://u:pw@h:5984/base/chabaka_", {});
    ASSERT_TRUE(store.ok()) << store.error();
    // The login in the address must not appear in the description, which may end up in messages.
    EXPECT_EQ((*store)->describe(), "https://h:5984/base/chabaka_");
}

TEST(CouchStore, DocumentsWithRevisions) {
    CHABAKA_NEED_COUCHDB(url);
    // On a cluster, a copy that has not yet had a write a moment old takes a
    // write of the older revision (202); the database's conformance tests
    // hold how that is settled.
    if (test::couchKind() == test::CouchKind::Cluster)
        GTEST_SKIP() << "a stale revision is refused by one server, not by every copy of a cluster";
    test::Watchdog dog(60);
    auto store = openStore(url);
    ASSERT_TRUE(store);

    EXPECT_TRUE(store->get("Lobby5/r1/Game").isMissing());
    ASSERT_EQ(*store->put("Lobby5/r1/Game", json{{"a", 1}}, ""), WriteOutcome::Written);
    // "must not exist" loses against a stored document
    EXPECT_EQ(*store->put("Lobby5/r1/Game", json{{"a", 2}}, ""), WriteOutcome::Conflict);
    auto doc = store->get("Lobby5/r1/Game");
    ASSERT_TRUE(doc.ok()) << doc.error();
    EXPECT_EQ(doc->value, json({{"a", 1}}));
    ASSERT_EQ(*store->put("Lobby5/r1/Game", json{{"a", 3}}, doc->rev), WriteOutcome::Written);
    // the old revision is stale now
    EXPECT_EQ(*store->put("Lobby5/r1/Game", json{{"a", 4}}, doc->rev), WriteOutcome::Conflict);
    EXPECT_EQ(*store->remove("Lobby5/r1/Game", doc->rev), WriteOutcome::Conflict);
    doc = store->get("Lobby5/r1/Game");
    EXPECT_EQ(doc->value, json({{"a", 3}}));
    ASSERT_EQ(*store->remove("Lobby5/r1/Game", doc->rev), WriteOutcome::Written);
    EXPECT_TRUE(store->get("Lobby5/r1/Game").isMissing());
    EXPECT_EQ(*store->remove("Lobby5/r1/Game", doc->rev), WriteOutcome::Conflict);
    // a deleted document may be written again from scratch
    EXPECT_EQ(*store->put("Lobby5/r1/Game", json{{"a", 5}}, ""), WriteOutcome::Written);

    // scalars at depth 1 and 2 are documents of their own
    ASSERT_EQ(*store->put("Version", json(7), ""), WriteOutcome::Written);
    ASSERT_EQ(*store->put("Firebase_Controller/Version", json("1.2"), ""), WriteOutcome::Written);
    EXPECT_EQ(store->get("Version")->value, json(7));
    EXPECT_EQ(store->get("Firebase_Controller/Version")->value, json("1.2"));
}

TEST(CouchStore, ListsByPrefixAcrossDatabases) {
    CHABAKA_NEED_COUCHDB(url);
    test::Watchdog dog(60);
    auto store = openStore(url);
    ASSERT_TRUE(store);
    // Near misses for the prefix "a/b": "a/bb/c" and "a/b-x/c" begin with the same text but are
    // other nodes. In ASCII "-" sorts before "/" and "0" right after it, so a badly chosen key
    // range would let neighbours in. Each value is the document's own id, which the last check
    // uses.
    for (const char* id : {"a/b/c", "a/b/d", "a/b-x/c", "a/bb/c", "a/b", "ab/b/c", "a0", "z"})
        ASSERT_EQ(*store->put(id, json(id), ""), WriteOutcome::Written) << id;

    // A listing holds the node itself and what lies below it.
    EXPECT_EQ(ids(*store->list("a/b")), (std::set<std::string>{"a/b", "a/b/c", "a/b/d"}));
    EXPECT_EQ(ids(*store->list("a/b/c")), (std::set<std::string>{"a/b/c"}));
    EXPECT_EQ(ids(*store->list("a")),
              (std::set<std::string>{"a/b", "a/b/c", "a/b/d", "a/b-x/c", "a/bb/c"}));
    EXPECT_EQ(ids(*store->list("")), (std::set<std::string>{"a/b", "a/b/c", "a/b/d", "a/b-x/c",
                                                            "a/bb/c", "ab/b/c", "a0", "z"}));
    // An unknown prefix gives an empty list and not an error.
    EXPECT_TRUE(store->list("nothing/here")->empty());
    const auto one = store->list("a/b/d");
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ(one->front().value, json("a/b/d"));
}

// The rooms lie in buckets: a room's documents together in its own, the
// node listed and followed whole over every bucket, in key order, and a
// room database left from before the buckets no longer listed.
TEST(CouchStore, RoomsSpreadOverBucketsReadAsOneNode) {
    CHABAKA_NEED_COUCHDB(url);
    test::Watchdog dog(60);
    const std::string prefix = uniquePrefix();
    auto made = makeCouchStore(url + "/" + prefix, {});
    ASSERT_TRUE(made) << made.error();
    Store& store = **made;
    auto since = store.sequence("Lobby5");
    ASSERT_TRUE(since) << since.error();
    Changes changes;
    auto sub = store.subscribe("Lobby5", *since, {}, changes.handler());
    ASSERT_TRUE(sub) << sub.error();

    std::set<int> buckets;
    std::vector<std::string> written;
    for (int r = 0; r < 12; ++r) {
        const std::string room = "R" + std::to_string(r);
        buckets.insert(couchBucketOf(room));
        for (const char* doc : {"/Game", "/Chat"}) {
            written.push_back("Lobby5/" + room + doc);
            ASSERT_EQ(*store.put(written.back(), json(r), ""), WriteOutcome::Written);
        }
    }
    ASSERT_GT(buckets.size(), 5u);
    std::sort(written.begin(), written.end());
    for (const std::string& id : written)
        EXPECT_TRUE(changes.waitFor(id)) << id;

    // A room's documents sit in its bucket's database, under the path below the node.
    net::Request get;
    get.url = url + "/" + couchBucketName(prefix, "Lobby5", couchBucketOf("R7")) + "/R7%2FChat";
    auto raw = net::perform(get);
    ASSERT_TRUE(raw) << raw.error();
    EXPECT_EQ(raw->status, 200) << raw->text();

    // The database the rooms lay in before: left behind, never read.
    net::Request old;
    old.method = "PUT";
    old.url = url + "/" + couchDatabaseName(prefix, "Lobby5");
    ASSERT_TRUE(net::perform(old));
    old.url += "/Stale%2FGame";
    old.headers = {"Content-Type: application/json"};
    old.body = R"({"value":1})";
    ASSERT_TRUE(net::perform(old));

    auto listed = store.list("Lobby5");
    ASSERT_TRUE(listed) << listed.error();
    std::vector<std::string> order;
    for (const auto& d : *listed)
        order.push_back(d.id);
    EXPECT_EQ(order, written);
    auto all = store.list("");
    ASSERT_TRUE(all) << all.error();
    EXPECT_EQ(ids(*all), std::set<std::string>(written.begin(), written.end()));
    ASSERT_TRUE(store.replace("Lobby5", {{"Lobby5/R1/Game", json(9)}}));
    EXPECT_EQ(ids(*store.list("Lobby5")), std::set<std::string>{"Lobby5/R1/Game"});
    sub->reset();
}

// However many buckets hold the rooms, a client following them all (the
// lobby) holds a thread and a connection for it, not one per bucket; narrowed
// to one room and widened again, it catches up with what the other buckets
// took meanwhile.
TEST(CouchStore, FollowingEveryRoomTakesOneConnectionWhateverTheBuckets) {
    CHABAKA_NEED_COUCHDB(url);
    test::Watchdog dog(120);
    auto store = openStore(url);
    ASSERT_TRUE(store);
    std::vector<std::string> rooms;
    std::set<int> buckets;
    for (int r = 0; r < 12; ++r) {
        rooms.push_back("R" + std::to_string(r));
        buckets.insert(couchBucketOf(rooms.back()));
        ASSERT_EQ(*store->put("Lobby5/" + rooms.back() + "/Game", json(0), ""),
                  WriteOutcome::Written);
    }
    ASSERT_GT(buckets.size(), 5u);
    auto since = store->sequence("Lobby5");
    ASSERT_TRUE(since) << since.error();
    const int threads = threadCount(), connections = connectionsTo(portOf(url));

    Changes changes;
    auto sub = store->subscribe("Lobby5", *since, {}, changes.handler());
    ASSERT_TRUE(sub) << sub.error();
    for (const std::string& room : rooms)
        ASSERT_EQ(*store->put("Lobby5/" + room + "/Chat", json(1), ""), WriteOutcome::Written);
    for (const std::string& room : rooms)
        EXPECT_TRUE(changes.waitFor("Lobby5/" + room + "/Chat", 60s)) << room;
    EXPECT_LE(threadCount() - threads, 1);
    EXPECT_LE(connectionsTo(portOf(url)) - connections, 1);

    (*sub)->watch({"Lobby5/R0/Game"});
    for (const std::string& room : rooms)
        ASSERT_EQ(*store->put("Lobby5/" + room + "/Game", json(2),
                              store->get("Lobby5/" + room + "/Game")->rev),
                  WriteOutcome::Written);
    (*sub)->watch({});
    for (const std::string& room : rooms)
        EXPECT_TRUE(changes.waitFor("Lobby5/" + room + "/Game", 60s)) << room;
    sub->reset();
}

TEST(CouchStore, ReplaceDeletesThePrefixThenWrites) {
    CHABAKA_NEED_COUCHDB(url);
    test::Watchdog dog(60);
    auto store = openStore(url);
    ASSERT_TRUE(store);
    // "chabakaDataX" starts with the text of the prefix used below but is a different node, so it
    // has to survive.
    for (const char* id : {"chabakaData/level/0", "chabakaData/level/1", "chabakaData/name",
                           "chabakaDataX/level/0", "other/x/y"})
        ASSERT_EQ(*store->put(id, json(1), ""), WriteOutcome::Written);

    // What lies under the prefix and is not listed goes: level/0 and name. level/1 is overwritten
    // without its revision being given, and the null entry stores nothing.
    ASSERT_TRUE(store
                    ->replace("chabakaData", {{"chabakaData/level/1", json{{"n", 2}}},
                                              {"chabakaData/level/5", json(5)},
                                              {"chabakaData/level/5", json(6)},
                                              {"chabakaData/gone", nullptr}})
                    .ok());
    EXPECT_EQ(ids(*store->list("chabakaData")),
              (std::set<std::string>{"chabakaData/level/1", "chabakaData/level/5"}));
    EXPECT_EQ(store->get("chabakaData/level/1")->value, json({{"n", 2}}));
    EXPECT_EQ(store->get("chabakaData/level/5")->value, json(6)); // the later write of an id wins
    EXPECT_TRUE(store->get("chabakaDataX/level/0").ok());
    EXPECT_TRUE(store->get("other/x/y").ok());

    // The whole tree: an empty prefix deletes nothing by itself.
    ASSERT_TRUE(store->replace("", {{"new/a/b", json(1)}, {"other/x/y", nullptr}}).ok());
    // With the empty prefix only the null entry deletes, so other/x/y is gone, new/a/b has been
    // added and the rest is as before.
    EXPECT_EQ(ids(*store->list("")),
              (std::set<std::string>{"chabakaData/level/1", "chabakaData/level/5",
                                     "chabakaDataX/level/0", "new/a/b"}));
}

// On a cluster a listing comes from one copy of each shard, which may not
// have a write yet; the store that wrote lists it at once all the same.
TEST(CouchStore, AStoreListsItsOwnWritesAtOnce) {
    CHABAKA_NEED_COUCHDB(url);
    test::Watchdog dog(120);
    auto store = openStore(url);
    ASSERT_TRUE(store);
    std::set<std::string> expected;
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        const std::string id = "Lobby5/r" + std::to_string(i) + "/Game";
        std::string rev;
        // 202 while a new database's copies are still being made.
        ASSERT_NE(*store->putTelling(id, json{{"n", 1}}, "", rev), WriteOutcome::Conflict);
        expected.insert(id);
        EXPECT_EQ(ids(*store->list("Lobby5")), expected);
        const std::string first = rev;
        ASSERT_NE(*store->putTelling(id, json{{"n", 2}}, first, rev), WriteOutcome::Conflict);
        auto listed = *store->list("Lobby5/r" + std::to_string(i));
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].value, json({{"n", 2}}));
        if (i % 2 == 0) {
            ASSERT_NE(*store->remove(id, rev), WriteOutcome::Conflict);
            expected.erase(id);
            EXPECT_EQ(ids(*store->list("Lobby5")), expected);
        }
    }
    ASSERT_TRUE(store->replace("Lobby5", {{"Lobby5/new/Game", json(1)}}).ok());
    EXPECT_EQ(ids(*store->list("")), (std::set<std::string>{"Lobby5/new/Game"}));
}

TEST(CouchStore, OddIdsStayInsideTheirDatabase) {
    CHABAKA_NEED_COUCHDB(url);
    test::Watchdog dog(120);
    auto store = openStore(url);
    ASSERT_TRUE(store);
    // 768 is the longest key that isValidKey accepts.
    const std::string longKey(768, 'k');
    const std::string longArabic = [] {
        std::string s;
        // Each letter takes two bytes, so the loop ends at 384 letters, which fill the 768 bytes
        // exactly.
        while (s.size() + 2 <= 768)
            s += "\xd8\xb4"; // ش
        return s;
    }();
    // Keys that could break a request or change its target if sent unescaped: URL delimiters, a
    // "%2F" that would decode to a slash, names with the leading underscore that CouchDB reserves,
    // and ".." which URL handling may collapse. Quotes, spaces and text outside ASCII are here as
    // well.
    const std::vector<std::string> keys = {"quo\"te",
                                           "per%2Fcent",
                                           "%",
                                           "a?b&c=d",
                                           "sp ace",
                                           "plus+",
                                           "back\\slash",
                                           "_all_docs",
                                           "_design",
                                           "_changes",
                                           "\xd8\xb4\xd8\xa8\xd9\x83\xd8\xa9",
                                           "\xe4\xb8\xad\xf0\x9f\x98\x80",
                                           "'single'",
                                           "..",
                                           "a..b",
                                           longKey,
                                           longArabic};
    // Every odd key as a top-level node, as a child, and as a grandchild.
    std::set<std::string> written;
    for (const auto& k : keys) {
        // As the first segment a key also has to work in choosing the database, not just in the
        // document id, so it is tried at each depth and in all three places at once.
        for (const std::string& id : {k, "top/" + k, "top/mid/" + k, k + "/" + k + "/" + k}) {
            auto put = store->put(id, json{{"id", id}}, "");
            ASSERT_TRUE(put.ok()) << put.error();
            ASSERT_EQ(*put, WriteOutcome::Written) << id;
            written.insert(id);
        }
    }
    // Read back only after everything is written. Each value names its own id, so two ids that
    // ended up on one document would be noticed.
    for (const auto& id : written) {
        auto doc = store->get(id);
        ASSERT_TRUE(doc.ok()) << id << ": " << doc.error();
        EXPECT_EQ(doc->value, json({{"id", id}})) << id;
    }
    EXPECT_EQ(ids(*store->list("")), written);
    // The prefix listing of one node holds nothing of its neighbours.
    for (const auto& k : keys) {
        std::set<std::string> expected;
        for (const auto& id : written)
            if (id == "top/" + k || id.rfind("top/" + k + "/", 0) == 0)
                expected.insert(id);
        // No key is stored below another one under "top", so each expected set holds a single id;
        // anything more comes from a neighbour.
        EXPECT_EQ(ids(*store->list("top/" + k)), expected) << k;
    }
    // Removing one odd node leaves every other one.
    const auto doc = store->get("top/..");
    // If ".." were resolved as a path step, this removal would hit something other than the one
    // document.
    ASSERT_EQ(*store->remove("top/..", doc->rev), WriteOutcome::Written);
    written.erase("top/..");
    EXPECT_EQ(ids(*store->list("")), written);
}

TEST(CouchStore, ChangeFeedStartsAtTheSequence) {
    CHABAKA_NEED_COUCHDB(url);
    test::Watchdog dog(60);
    auto store = openStore(url);
    ASSERT_TRUE(store);
    ASSERT_EQ(*store->put("Lobby5/before/Game", json(1), ""), WriteOutcome::Written);
    // The position divides the writes: "before" is already behind it and must not be reported,
    // "between" comes after it and must be, though no feed is open yet.
    auto since = store->sequence("Lobby5");
    ASSERT_TRUE(since.ok()) << since.error();
    // Written after the position was taken but before the feed opens.
    ASSERT_EQ(*store->put("Lobby5/between/Game", json(1), ""), WriteOutcome::Written);
    // Belongs to another top-level node, so it must not show up in this feed.
    ASSERT_EQ(*store->put("Other/x/y", json(1), ""), WriteOutcome::Written);

    Changes changes;
    // An empty set of ids means the whole node is followed; the position taken above closes the
    // gap between reading and subscribing.
    auto sub = store->subscribe("Lobby5", *since, {}, changes.handler());
    ASSERT_TRUE(sub.ok()) << sub.error();
    EXPECT_TRUE(changes.waitFor("Lobby5/between/Game"));
    ASSERT_EQ(*store->put("Lobby5/_after/Chat", json(1), ""), WriteOutcome::Written);
    // The node itself can be a document holding a scalar, and the feed has to report that one too.
    ASSERT_EQ(*store->put("Lobby5", json("scalar"), ""), WriteOutcome::Written);
    EXPECT_TRUE(changes.waitFor("Lobby5/_after/Chat"));
    EXPECT_TRUE(changes.waitFor("Lobby5"));
    // Ended before the mutex is taken, so a handler call still under way is not blocked by this
    // test.
    sub->reset();
    std::lock_guard lock(changes.mutex);
    for (const auto& id : changes.seen) {
        EXPECT_NE(id, "Lobby5/before/Game");
        // rfind from position 0 is a test for a prefix.
        EXPECT_EQ(id.rfind("Lobby5", 0), 0u) << id;
    }
}

TEST(CouchStore, AFeedOnANewNodeSeesItsFirstWrite) {
    CHABAKA_NEED_COUCHDB(url);
    test::Watchdog dog(60);
    auto store = openStore(url);
    ASSERT_TRUE(store);
    // Nothing has been written to this node yet; asking for its position must succeed all the
    // same.
    auto since = store->sequence("Fresh");
    ASSERT_TRUE(since.ok()) << since.error();
    Changes changes;
    auto sub = store->subscribe("Fresh", *since, {}, changes.handler());
    ASSERT_TRUE(sub.ok());
    // Written after subscribing, so the feed has to survive the node's change from empty to
    // existing.
    ASSERT_EQ(*store->put("Fresh/a/b", json(1), ""), WriteOutcome::Written);
    EXPECT_TRUE(changes.waitFor("Fresh/a/b"));
}

// Named documents only, ids that need the store's escaping included; an id
// of another top-level node is refused.
TEST(CouchStore, ChangeFeedFollowsOnlyTheNamedDocuments) {
    CHABAKA_NEED_COUCHDB(url);
    test::Watchdog dog(60);
    auto store = openStore(url);
    ASSERT_TRUE(store);
    auto since = store->sequence("L");
    ASSERT_TRUE(since.ok()) << since.error();
    // One foreign id is enough to refuse the whole subscription, even beside a valid one.
    EXPECT_FALSE(store->subscribe("L", *since, {"L/a/Game", "M/a/Game"}, {}).ok());

    Changes changes;
    // Covers an id with a leading underscore, an ordinary one and the node's own document.
    auto sub = store->subscribe("L", *since, {"L/_a/Game", "L/b/Game", "L"}, changes.handler());
    ASSERT_TRUE(sub.ok()) << sub.error();
    for (const char* id : {"L/c/Game", "L/b/Chat", "L/_a/Game", "L/a/Game", "L/b/Game"})
        ASSERT_EQ(*store->put(id, json(1), ""), WriteOutcome::Written) << id;
    // A deletion is a change as well, so it must be held back for a document that is not watched.
    ASSERT_EQ(*store->remove("L/a/Game", store->get("L/a/Game")->rev), WriteOutcome::Written);
    // The empty prefix limits this to the two entries: one unwatched deletion and the write to
    // "L", which serves as the end marker to wait for.
    ASSERT_TRUE(store->replace("", {{"L/c/Game", json()}, {"L", json(2)}}).ok());
    // In commit order: anything unwatched would have come before these.
    EXPECT_TRUE(changes.waitFor("L"));
    sub->reset();
    std::lock_guard lock(changes.mutex);
    // Exact equality catches both a missed document and an unwanted one.
    EXPECT_EQ(std::set<std::string>(changes.seen.begin(), changes.seen.end()),
              (std::set<std::string>{"L/_a/Game", "L/b/Game", "L"}));
}

TEST(CouchStore, ServerDownFailsFastAndNeverLeaksTheLogin) {
    test::Watchdog dog(90);
    // Empties the captured log so that the checks at the end see only lines from this test.
    log::clearCaptured();
    CouchOptions options;
    // Short limits, because seven calls have to fail against each of three servers.
    options.connectTimeout = 500ms;
    options.requestTimeout = 500ms;
    options.heartbeat = 200ms;
    options.retryMin = 50ms;
    // Returning no value makes this server accept a request and leave it unanswered, so only the
    // client's timeout ends the call.
    chabaka::test::LocalServer silent(
        [](const std::string&) { return std::optional<std::string>{}; });
    chabaka::test::LocalServer refusing([](const std::string&) -> std::optional<std::string> {
        return chabaka::test::LocalServer::status(
            401, R"({"error":"unauthorized","reason":"Name or password is incorrect."})");
    });
    // Nothing listens on port 1; one server never answers; one refuses the login.
    for (const std::string& hostPort :
         {std::string("127.0.0.1:1"), "127.0.0.1:" + std::to_string(silent.port()),
          "127.0.0.1:" + std::to_string(refusing.port())}) {
        SCOPED_TRACE(hostPort);
        auto made =
            makeCouchStore("http://carol:hunter2-secret@" + hostPort + "/chabaka_", {}, options);
        // Making a store succeeds even when no server can serve it; the failures belong to the
        // calls that follow.
        ASSERT_TRUE(made.ok()) << made.error();
        auto& store = *made;
        // Gathers the error text of each kind of call; an empty text would mean that the call had
        // not failed.
        std::vector<std::string> errors;
        errors.push_back(store->get("a/b/c").error());
        errors.push_back(store->list("a").error());
        errors.push_back(store->list("").error());
        errors.push_back(store->put("a/b/c", json(1), "").error());
        errors.push_back(store->remove("a/b/c", "1-x").error());
        errors.push_back(store->replace("a", {{"a/b/c", json(1)}}).error());
        errors.push_back(store->sequence("a").error());
        // Counted before the feed opens, so only its own requests are measured. At the shortest
        // pause of 50 ms, 300 ms leave room for about six retries; eight or more would mean that
        // it hardly pauses. For the other two servers the difference stays 0.
        const auto before = refusing.requests().size();
        {
            Changes changes;
            auto sub = store->subscribe("a", "0", {}, changes.handler());
            std::this_thread::sleep_for(300ms);
        } // ends at once, also while a request hangs
        // A refused feed backs off instead of asking again and again.
        EXPECT_LT(refusing.requests().size() - before, 8u);
        // The description is held to the same rule as the errors: not empty, and without user name
        // or password.
        errors.push_back(store->describe());
        for (const auto& e : errors) {
            EXPECT_FALSE(e.empty());
            EXPECT_EQ(e.find("hunter2"), std::string::npos) << e;
            EXPECT_EQ(e.find("carol"), std::string::npos) << e;
        }
    }
    // Credentials from the configuration, through the client API.
    Credentials login{"dave", "pa55-secret-word"};
    // Here the login is passed beside the address and not inside it. It has its own password, so a
    // hit in the log shows which of the two ways let it out.
    auto db = Database::open("http://127.0.0.1:1/chabaka_", login);
    // Either result of the open is accepted, since the server cannot be reached.
    if (db.ok()) {
        // The server is unreachable: only what reaches the log matters here.
        (void)(*db)->reference("a/b/c").setNow(json(1));
        (void)(*db)->reference("a/b").getNow();
        (*db)->reference("a").addValueListener([](const DataSnapshot&) {});
        (*db)->flush();
        // Closed before the log is read, so that lines written during shutdown are checked too.
        db->reset();
    }
    for (const auto& line : log::captured()) {
        EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
        EXPECT_EQ(line.find("pa55-secret-word"), std::string::npos) << line;
    }
    // Shows that the feed's failure did reach the log, so the loop above had real lines to search.
    EXPECT_TRUE(log::contains("change feed of a lost"));
}

// A server that answers in the right shapes with the wrong types (numbers
// for texts, texts for flags, rows that are no objects): every call ends as
// an error or a plain result, never a crash, and a read whose revision is
// not a text is an error of that read.
TEST(CouchStore, RepliesOfTheWrongTypesAreErrorsNotCrashes) {
    test::Watchdog dog(60);
    auto json200 = [](const std::string& body) {
        return test::LocalServer::ok(body, "application/json");
    };
    test::LocalServer server([&](const std::string& request) -> std::optional<std::string> {
        const std::string line = request.substr(0, request.find("\r\n"));
        if (line.find("_changes?feed=continuous") != std::string::npos)
            return json200("{\"seq\":1,\"id\":5}\n"
                           "{\"seq\":2,\"id\":\"a\",\"doc\":{\"_rev\":3,\"_deleted\":\"yes\"}}\n"
                           "{\"seq\":3,\"id\":\"b\",\"deleted\":1,\"doc\":{\"_rev\":\"1-x\"}}\n"
                           "[1,2]\n");
        if (line.find("_changes") != std::string::npos)
            return json200(
                R"({"results":[{"id":7},{"id":"x","deleted":"no","doc":)"
                R"({"_rev":1,"value":2,"_deleted":1,"top":9}},3,)"
                R"({"seq":[],"id":"b","deleted":1,"doc":{"_rev":"1-x"}}],"last_seq":{}})");
        if (line.find("_bulk_docs") != std::string::npos)
            return json200(R"([{"id":3,"error":4,"reason":[]},"x"])");
        if (line.find("_all_docs") != std::string::npos)
            return json200(R"({"rows":[5,{"key":1,"value":{"rev":2}},{"id":[],"doc":[],)"
                           R"("value":{"rev":"1-a","deleted":"yes"},"key":"k"}]})");
        if (line.find("_all_dbs") != std::string::npos)
            return json200(R"([1,null,{"a":2}])");
        if (line.rfind("GET", 0) == 0 && line.find("/doc") == std::string::npos)
            return json200(R"({"update_seq":{"x":[1]},"error":1})");
        if (line.rfind("GET", 0) == 0)
            return json200(R"({"_rev":5,"value":{"a":1}})");
        if (line.rfind("PUT", 0) == 0 && line.find("/doc") != std::string::npos)
            return test::LocalServer::status(201, R"({"ok":true,"rev":9})");
        return test::LocalServer::status(500, R"({"error":5,"reason":{"no":1}})");
    });
    auto store = makeCouchStore(server.url("/lie_"), {});
    ASSERT_TRUE(store.ok()) << store.error();
    Store& s = **store;

    auto read = s.get("Lobby5/doc");
    ASSERT_FALSE(read.ok());
    EXPECT_FALSE(read.isMissing());
    EXPECT_NE(read.error().find("_rev"), std::string::npos) << read.error();

    std::string written = "untouched";
    auto put = s.putTelling("Lobby5/doc", json{{"a", 1}}, "", written);
    ASSERT_TRUE(put.ok()) << put.error();
    EXPECT_EQ(written, ""); // a number is no revision

    EXPECT_FALSE(s.remove("Lobby5/doc", "1-a").ok());
    auto listed = s.list("Lobby5/x");
    ASSERT_TRUE(listed.ok()) << listed.error();
    EXPECT_TRUE(listed->empty());
    EXPECT_TRUE(s.list("").ok());
    EXPECT_FALSE(s.replace("Lobby5/x", {{"Lobby5/x/y", json{{"v", 1}}}}).ok());
    EXPECT_TRUE(s.sequence("Lobby5").ok());

    // Every room (the lobby's sweep), and one room's documents (a feed).
    for (const std::vector<std::string>& watched :
         {std::vector<std::string>{}, std::vector<std::string>{"Lobby5/b/Game"}}) {
        Changes changes;
        auto sub = s.subscribe("Lobby5", "0", watched, changes.handler());
        ASSERT_TRUE(sub.ok()) << sub.error();
        EXPECT_TRUE(changes.waitFor("Lobby5/b")) << watched.size();
        sub->reset();
    }
}

// A cluster's copy catching up reports the leaves another copy reports
// too. The merge of a room whose newest revision holds everything removes
// only the older one: counted twice, the kept revision went with it, and
// with it every revision of the room.
TEST(CouchStore, ALeafTwoCopiesReportIsMergedOnceAndTheKeptOneStays) {
    test::Watchdog dog(60);
    const std::string kept = R"({"_id":"R/Game","_rev":"5-b","value":{"p":{"a":2,"b":1}}})";
    const std::string older = R"({"_id":"R/Game","_rev":"5-a","value":{"p":{"a":1}}})";
    std::mutex mutex;
    std::vector<std::string> removals;
    test::LocalServer server([&](const std::string& request) -> std::optional<std::string> {
        const std::string line = request.substr(0, request.find("\r\n"));
        if (line.find("open_revs=all") != std::string::npos)
            return test::LocalServer::ok("[{\"ok\":" + kept + "},{\"ok\":" + kept +
                                             "},{\"ok\":" + older + "},{\"ok\":" + older + "}]",
                                         "application/json");
        if (line.find("_bulk_docs") != std::string::npos) {
            std::lock_guard lock(mutex);
            removals.push_back(request.substr(request.find("\r\n\r\n") + 4));
            const json body = json::parse(removals.back(), nullptr, false);
            json answer = json::array();
            for (const auto& doc : body.value("docs", json::array()))
                answer.push_back({{"ok", true}, {"id", doc["_id"]}, {"rev", "6-t"}});
            return test::LocalServer::status(201, answer.dump());
        }
        if (line.rfind("GET", 0) == 0 && line.find("R%2FGame") != std::string::npos)
            return test::LocalServer::ok(
                R"({"_id":"R/Game","_rev":"5-b","value":{"p":{"a":2,"b":1}},"_conflicts":["5-a"]})",
                "application/json");
        return test::LocalServer::status(404, R"({"error":"not_found"})");
    });
    auto store = makeCouchStore(server.url("/lie_"), {});
    ASSERT_TRUE(store.ok()) << store.error();
    auto db = Database::open(std::move(*store));
    // Each player's furthest count.
    db->setConflictMerge("Lobby5/*/Game", [](const auto& a, const auto& b) {
        json out = a;
        for (const auto& [k, v] : b["p"].items())
            out["p"][k] = std::max(v.template get<int>(), a["p"].value(k, 0));
        return out;
    });
    auto read = db->reference("Lobby5/R/Game/p").getNow();
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->value(), json({{"a", 2}, {"b", 1}}));

    // The merge is made a moment later.
    for (int t = 0; t < 200; ++t) {
        {
            std::lock_guard lock(mutex);
            if (!removals.empty())
                break;
        }
        std::this_thread::sleep_for(50ms);
    }
    std::lock_guard lock(mutex);
    ASSERT_EQ(removals.size(), 1u);
    const json body = json::parse(removals[0]);
    ASSERT_EQ(body["docs"].size(), 1u) << removals[0];
    EXPECT_EQ(body["docs"][0]["_rev"], "5-a");
}

namespace {

// One document larger than any read may take (a hostile one, of 33 MB)
// among small ones: the feed goes on past it, and a listing leaves out only
// it.
TEST(CouchOversized, ADocumentTooLargeToReadHidesNoOther) {
    CHABAKA_NEED_COUCHDB(url);
    chabaka::test::Watchdog watchdog(240);
    const std::string address = url + "/" + uniquePrefix();
    auto first = Database::open(address, {});
    ASSERT_TRUE(first) << first.error();
    auto& db = **first;
    for (const std::string room : {"A", "B"})
        ASSERT_TRUE(db.reference("Lobby5/" + room + "/Game").setNow({{"n", room}}));

    std::mutex mutex;
    std::set<std::string> added;
    auto lobby = db.reference("Lobby5");
    const ListenerId id = lobby.addChildAddedListener([&](const DataSnapshot& c) {
        std::lock_guard lock(mutex);
        added.insert(c.key());
    });
    // A raw write: the tree's own client would not send such a document.
    net::Request put;
    put.method = "PUT";
    // Into the bucket of room A, there since A was written (a cluster may not
    // yet know a database made a moment ago).
    std::string huge;
    for (int n = 0; huge.empty(); ++n)
        if (couchBucketOf("Huge" + std::to_string(n)) == couchBucketOf("A"))
            huge = "Huge" + std::to_string(n);
    put.url =
        url + "/" +
        couchBucketName(address.substr(address.rfind('/') + 1), "Lobby5", couchBucketOf(huge)) +
        "/" + huge + "%2FChat";
    put.headers = {"Content-Type: application/json"};
    put.body = json{{"value", {{"Messages", {{"0", std::string(33u << 20, 'x')}}}}}}.dump();
    put.totalTimeout = 120s;
    auto made = net::perform(put);
    ASSERT_TRUE(made) << made.error();
    // CouchDB keeps such a document out itself (max_document_size, 8 MB by
    // default); pouchdb-server stores it.
    ASSERT_TRUE(made->status == 201 || made->status == 413) << made->text().substr(0, 200);
    ASSERT_TRUE(db.reference("Lobby5/C/Game").setNow({{"n", "C"}}));
    for (int i = 0; i < 600; ++i) {
        {
            std::lock_guard lock(mutex);
            if (added.count("C"))
                break;
        }
        std::this_thread::sleep_for(100ms);
    }
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(added.count("A") && added.count("B") && added.count("C"))
            << "the feed stopped at the large document";
    }
    lobby.removeListener(id);

    // A client that comes later lists the rooms and reads each of them.
    auto later = Database::open(address, {});
    ASSERT_TRUE(later) << later.error();
    auto all = (*later)->reference("Lobby5").getNow();
    ASSERT_TRUE(all) << all.error();
    for (const std::string room : {"A", "B", "C"})
        EXPECT_EQ(all->child(room).child("Game").value(), json({{"n", room}})) << room;
    EXPECT_FALSE(all->child(huge).exists());
}

} // namespace
