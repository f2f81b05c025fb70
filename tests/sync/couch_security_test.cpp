// A secured CouchDB peer: two devices signed up as users of their own, the
// operator's rules on the server. The game's own writes pass; a second
// device's writes into what is not its own are refused and change nothing.
#include "app/Admin.h"
#include "core/JsonText.h"
#include "online/RoomRecords.h"
#include "online/RoomStore.h"
#include "platform/db/CouchSecurity.h"
#include "platform/db/Database.h"
#include "platform/device/Files.h"
#include "platform/device/Log.h"
#include "platform/filestore/FileStore.h"
#include "platform/net/Http.h"
#include "platform/net/PouchServer.h"
#include "social/ErrorReport.h"
#include "support/CouchNodes.h"
#include "support/TempDir.h"
#include "support/Watchdog.h"
#include "sync/ServerRules.h"
#include "sync/Services.h"

#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace chabaka {
namespace {

using nlohmann::json;
using namespace online;

// Two identifiers of 40 characters, as long as the device id of the startup tests. Being
// different, they give each device its own login and its own progress node.
const std::string kIdA(40, 'a');
const std::string kIdB(40, 'b');
// Put in front of the database names. The address and the server rules must use the same prefix,
// or the rules would be set on other databases than those the tests write to.
constexpr const char* kPrefix = "sec_";

// Turns 16 random bytes into 32 hex digits, high half first: the byte 0x3f becomes "3f".
std::string randomHex() {
    unsigned char bytes[16];
    EXPECT_EQ(RAND_bytes(bytes, sizeof bytes), 1);
    std::string out;
    for (unsigned char c : bytes)
        out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15];
    return out;
}

// One secured peer for the whole suite: starting it costs seconds.
class CouchSecurityTest : public ::testing::Test {
protected:
    // A failed ASSERT only leaves this function, so a failure to secure the server is also kept in
    // s_setupError, for SetUp to report in each test.
    static void SetUpTestSuite() {
        s_dir = new test::TempDir();
        s_password = randomHex();
        ::setenv("CHABAKA_COUCHDB_ADMIN_PASSWORD", s_password.c_str(), 1);
        s_server = new test::PouchServer();
        // The admin password is in the environment only while the peer starts; afterwards the
        // tests pass it explicitly.
        s_startError = s_server->start(*s_dir / "peer", 0, true);
        ::unsetenv("CHABAKA_COUCHDB_ADMIN_PASSWORD");
        // No assertion here: whether a peer that did not start is a failure or a skip is decided
        // in SetUp.
        if (!s_startError.empty())
            return;
        auto address =
            db::parseCouchAddress(s_server->url() + "/" + kPrefix, {"admin", s_password});
        ASSERT_TRUE(address) << address.error();
        std::vector<std::string> said;
        Status secured = db::secureCouchServer(*address, sync::serverRules(kPrefix),
                                               [&](const std::string& l) { said.push_back(l); });
        if (!secured)
            s_setupError = "secure: " + secured.error();
        ASSERT_TRUE(secured) << secured.error();
        // One "secured " line is expected for each rule, so a rule passed over in silence is
        // noticed. The cast matches the signed result of count_if.
        ASSERT_EQ(std::count_if(said.begin(), said.end(),
                                [](const std::string& l) { return l.starts_with("secured "); }),
                  static_cast<long>(sync::serverRules(kPrefix).size()));
        // Running it again only puts the rules again.
        ASSERT_TRUE(db::secureCouchServer(*address, sync::serverRules(kPrefix), [](auto&) {}));
    }
    static void TearDownTestSuite() {
        // The server goes first because its data lies inside the folder that is removed next.
        delete s_server;
        delete s_dir;
        s_server = nullptr;
        s_dir = nullptr;
    }

    // A peer that started but could not be secured fails everywhere. One that did not start fails
    // in CI but only skips the test on a developer's machine.
    void SetUp() override {
        if (!s_setupError.empty())
            FAIL() << s_setupError;
        if (!s_startError.empty()) {
            if (test::inCi())
                FAIL() << "no secured CouchDB peer: " << s_startError;
            GTEST_SKIP() << "no secured CouchDB peer: " << s_startError;
        }
        // Fresh connections for each test, but the login files stay in the suite's folder, so both
        // devices keep the same accounts throughout.
        a = device(kIdA);
        b = device(kIdB);
        ASSERT_TRUE(a && b);
    }

    std::string address() const { return s_server->url() + "/" + kPrefix; }

    std::unique_ptr<db::Database> open(const db::Credentials& login) const {
        auto d = db::Database::open(address(), login);
        // EXPECT rather than ASSERT, since ASSERT can only be used in a function returning void.
        // On failure the caller gets nullptr and has to check for it.
        EXPECT_TRUE(d) << d.error();
        return d ? std::move(*d) : nullptr;
    }
    // Opens the login file kept under the device's id, creating the login the first time, and
    // connects with it. The credentials also stay in `logins` for tests that need the file store
    // or plain requests under the same identity.
    std::unique_ptr<db::Database> device(const std::string& id) {
        auto account = db::DeviceAccount::open(*s_dir / id / "server_login.json", id);
        EXPECT_TRUE(account) << account.error();
        if (!account)
            return nullptr;
        logins[id] = (*account)->credentials();
        return open(logins[id]);
    }
    std::unique_ptr<db::Database> admin() const { return open({"admin", s_password}); }

    // Reads as admin over a new connection, so the answer is what the server holds, whatever
    // devices a and b may see or keep. A node that does not exist comes back as JSON null.
    json read(const std::string& path) const {
        auto snap = admin()->reference(path).getNow();
        EXPECT_TRUE(snap) << snap.error();
        return snap ? json::parse(snap->rawJson()) : json();
    }

    // Makes a callback operation blocking: `op` receives a handler that fulfils a promise, and
    // get() waits for it. The promise is shared because the handler may be copied, which a bare
    // promise does not allow. The handler must be called exactly once: a second call would throw,
    // and with none the wait ends only through the watchdog.
    template <typename Op> RoomWriteResult now(Op op) {
        auto done = std::make_shared<std::promise<RoomWriteResult>>();
        auto f = done->get_future();
        op([done](const RoomWriteResult& r) { done->set_value(r); });
        return f.get();
    }

    // A room whose admin is also its first and only player, with a score of zero.
    static Room freshRoom(const std::string& name, const std::string& admin) {
        Room r;
        r.roomInfo = RoomInfo{name, admin, kMaxPlayers, 1};
        r.chabaka_Proposed = Chabaka_proposed{0, 3, 10};
        r.players = {Players{admin, "05/01/2025/09:07", 0, 0}};
        return r;
    }

    static test::TempDir* s_dir;
    static test::PouchServer* s_server;
    static std::string s_password;
    static std::string s_startError;
    static std::string s_setupError;

    std::map<std::string, db::Credentials> logins;
    std::unique_ptr<db::Database> a, b;
    // Made anew for each test, so the 120 seconds do not include the start of the peer.
    test::Watchdog watchdog{120};
};

test::TempDir* CouchSecurityTest::s_dir = nullptr;
test::PouchServer* CouchSecurityTest::s_server = nullptr;
std::string CouchSecurityTest::s_password;
std::string CouchSecurityTest::s_startError;
std::string CouchSecurityTest::s_setupError;

TEST_F(CouchSecurityTest, DeviceLoginIsPrivateAndKeptAcrossStarts) {
    const auto file = *s_dir / kIdA / "server_login.json";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file-type bits. What remains must be read and write for the owner and
    // nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string password = logins[kIdA].password;
    EXPECT_GE(password.size(), 32u);
    EXPECT_NE(password, logins[kIdB].password);

    // A second start reads the same login and is let in without a new sign-up.
    auto again = db::DeviceAccount::open(file, kIdA);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)->credentials().password, password);
    auto d = open((*again)->credentials());
    // Writing to the device's own node shows that the server accepts the reread login, not just
    // that the file parses.
    ASSERT_TRUE(d->reference("New_Data_Saved/" + kIdA + "/x").setNow(1));
    // The first request of a new device signs it up; the password never reaches the log.
    EXPECT_FALSE(log::contains(password));

    // A damaged file, or one of another device, is kept aside for a new login.
    const auto other = *s_dir / "other" / "server_login.json";
    // The first text is not JSON at all; the second is a well-formed login under a name other than
    // this device's.
    for (const std::string text : {"{not json", R"({"name":"someone","password":"x"})"}) {
        std::filesystem::create_directories(other.parent_path());
        // In the second round this also overwrites the good login that the first round left
        // behind.
        ASSERT_TRUE(files::writeText(other, text));
        auto fresh = db::DeviceAccount::open(other, kIdB);
        ASSERT_TRUE(fresh) << fresh.error();
        EXPECT_EQ((*fresh)->credentials().user, kIdB);
        auto kept = files::readText(other.string() + ".bad");
        EXPECT_TRUE(kept && *kept == text);
        // Removed so that the next round cannot mistake this round's kept file for its own.
        std::filesystem::remove(other.string() + ".bad");
    }
}

TEST_F(CouchSecurityTest, TheGamesOwnWritesPass) {
    // Progress: the whole copy, then one grid.
    const json progress = {{"levelInfos", {{{"chabakaInfos", {{{"Level", 1}}, {{"Level", 2}}}}}}}};
    ASSERT_TRUE(a->reference("New_Data_Saved/" + kIdA).setNow(progress));
    // Replaces one grid inside the copy just written: the object with Level 2 gives way to one
    // holding only L.
    ASSERT_TRUE(
        a->reference("New_Data_Saved/" + kIdA + "/levelInfos/0/chabakaInfos/1").setNow({{"L", 9}}));
    EXPECT_EQ(read("New_Data_Saved/" + kIdA + "/levelInfos/0/chabakaInfos/1"), json({{"L", 9}}));

    // An error report, through the game's own upload.
    auto report = social::makeError({"a@example.com", 0, 2, "3", "wrong", "q", "ans"});
    sync::Services services;
    services.database = a.get();
    ASSERT_TRUE(social::uploadError(services, "Alice", report));
    const std::string child = social::errorChildName("Alice", report);
    // The upload is not waited for by its caller, so the node is polled: up to 200 tries with 20
    // ms between them, about 4 seconds plus the reads.
    for (int i = 0; i < 200 && read("Error/" + child).is_null(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(read("Error/" + child + "/Email"), "a@example.com");

    // A room's whole life: create, join, send, winner, new game, chat, removal.
    auto gameA = a->reference(gamePath("Life"));
    // The same room node through the second login, so creating and joining are done by different
    // users of the server.
    auto gameB = b->reference(gamePath("Life"));
    Room room = freshRoom("Life", "Alice");
    EXPECT_EQ(now([&](auto h) { createRoom(gameA, room, h); }).outcome, RoomWrite::Written);
    EXPECT_EQ(now([&](auto h) {
                  joinRoom(gameB, Players{"Bob", "05/01/2025/09:08", 0, 0}, h);
              }).outcome,
              RoomWrite::Written);
    const Players done{"Bob", "05/01/2025/09:09", 10, 10};
    // The entry and the winner are both sent with the proposal the room was created with, so they
    // come before startNewGame puts another in its place.
    EXPECT_EQ(now([&](auto h) { sendOwnEntry(gameB, done, room.chabaka_Proposed, h); }).outcome,
              RoomWrite::Written);
    EXPECT_EQ(now([&](auto h) {
                  recordWinner(gameB, Player_Winer{true, "Bob", 0, "05/01/2025/09:09"},
                               room.chabaka_Proposed, h);
              }).outcome,
              RoomWrite::Written);
    EXPECT_EQ(now([&](auto h) {
                  startNewGame(gameA, Chabaka_proposed{1, 4, 12}, h);
              }).outcome,
              RoomWrite::Written);
    // `now` handles only room write results; a chat message reports a plain Status, so the same
    // promise pattern is spelled out here.
    auto sent = std::make_shared<std::promise<Status>>();
    appendChatMessage(a->reference(chatPath("Life")), "Alice: hi",
                      [sent](const Status& s) { sent->set_value(s); });
    EXPECT_TRUE(sent->get_future().get());
    EXPECT_EQ(read(chatPath("Life") + "/Messages/0"), "Alice: hi");
    // Any player may clear a finished or abandoned room.
    ASSERT_TRUE(b->reference(roomPath("Life")).removeNow());
    EXPECT_TRUE(read(roomPath("Life")).is_null());

    // The avatar under the device's own identifier.
    auto files = filestore::FileStore::open(address(), logins[kIdA]);
    ASSERT_TRUE(files);
    EXPECT_TRUE((*files)->putNow(kIdA, {1, 2, 3}, "Image/png"));
}

// The first device and the operator plant data, the admin takes a snapshot, the second device
// tries each write, and a final snapshot must equal the first. Checking the errors alone would
// miss a write that is refused but still changes something.
TEST_F(CouchSecurityTest, HostileWritesOfASecondDeviceAreRefused) {
    // What the first device and the operator put there.
    const json progress = {{"levelInfos", {{"L", {{"Score", 5}}}}}};
    ASSERT_TRUE(a->reference("New_Data_Saved/" + kIdA).setNow(progress));
    ASSERT_TRUE(a->reference("Error/Alice_0_1_2")
                    .setNow({{"Email", "a@example.com"}, {"Erreur", "0_1_2"}, {"text", "typo"}}));
    ASSERT_TRUE(a->reference(gamePath("Kept")).setNow(roomJson(freshRoom("Kept", "Alice"))));
    auto op = admin();
    ASSERT_TRUE(op->reference("chabakaData/level/0").setNow({{"chabaka", {{"x", 1}}}}));
    ASSERT_TRUE(op->reference("Firebase_Controller").setNow({{"Version", 3}}));
    auto files = filestore::FileStore::open(address(), logins[kIdA]);
    ASSERT_TRUE(files && (*files)->putNow(kIdA, {1, 2, 3}, "Image/png"));
    const json before = {read("New_Data_Saved"), read("Error"), read("Lobby5"), read("chabakaData"),
                         read("Firebase_Controller")};

    // The loop includes kMaxPlayers itself, so the object holds one player more than a room may
    // have.
    json players = json::object();
    for (int i = 0; i <= kMaxPlayers; ++i)
        players[std::to_string(i)] = {{"Name", "P" + std::to_string(i)}};
    struct Case {
        const char* what;
        std::function<Status(db::Database&)> write;
    };
    const std::string progressA = "New_Data_Saved/" + kIdA;
    // Each write runs on the second device's connection. The progress cases fail on ownership and
    // the content and settings cases on rank. The room and chat cases are different: this device
    // may write to rooms, so there it is the shape of the data that must be turned down.
    const std::vector<Case> cases = {
        {"overwrite another's progress", [&](auto& d) { return d.reference(progressA).setNow(1); }},
        {"one grid of another's progress",
         [&](auto& d) {
             return d.reference(progressA + "/levelInfos/0").setNow({{"Score", 0}});
         }},
        {"remove another's progress", [&](auto& d) { return d.reference(progressA).removeNow(); }},
        {"remove every player's progress",
         [&](auto& d) { return d.reference("New_Data_Saved").removeNow(); }},
        {"change the content",
         [&](auto& d) { return d.reference("chabakaData/level/0/chabaka").setNow(0); }},
        {"add to the content",
         [&](auto& d) {
             return d.reference("chabakaData/level/7").setNow({{"a", 1}});
         }},
        {"change the settings",
         [&](auto& d) { return d.reference("Firebase_Controller/Version").setNow(99); }},
        {"delete an error report",
         [&](auto& d) { return d.reference("Error/Alice_0_1_2").removeNow(); }},
        {"change an error report",
         [&](auto& d) { return d.reference("Error/Alice_0_1_2/text").setNow("spam"); }},
        {"an error report of another shape",
         [&](auto& d) { return d.reference("Error/Bob_0_1_2/evil").setNow("x"); }},
        {"a room field of the wrong type",
         [&](auto& d) { return d.reference(gamePath("Kept") + "/roomInfo/Name").setNow(5); }},
        {"a room field that does not exist",
         [&](auto& d) { return d.reference(gamePath("Kept") + "/evil").setNow("x"); }},
        {"a room with too many players",
         [&](auto& d) { return d.reference(gamePath("Kept") + "/players").setNow(players); }},
        {"a room node that is not Game or Chat",
         [&](auto& d) {
             return d.reference(roomPath("Kept") + "/Other").setNow({{"a", 1}});
         }},
        {"a chat message that is no text",
         [&](auto& d) {
             return d.reference(chatPath("Kept")).setNow({{"Messages", {{{"x", 1}}}}});
         }},
        {"a top-level node of its own", [&](auto& d) { return d.reference("Hack/x/y").setNow(1); }},
    };
    // Refused by the server's rules, not lost on the way.
    auto refused = [](const Status& s) {
        // The error has to name the refusal. A timeout or a lost connection also gives a failed
        // Status, but it would prove nothing about the rules.
        return !s && (s.error().find("forbidden") != std::string::npos ||
                      s.error().find("unauthorized") != std::string::npos);
    };
    for (const auto& c : cases) {
        const Status s = c.write(*b);
        // EXPECT lets the remaining cases run after a failure, and the message names the case and
        // says whether the write got through.
        EXPECT_TRUE(refused(s)) << c.what << ": " << (s ? "written" : s.error());
    }

    // Without any login, even a room write of the right shape is refused.
    auto anonymous = open({});
    // Built by the same helpers as the room "Kept", which the server accepted, so the missing
    // login is the only reason left for a refusal.
    EXPECT_TRUE(
        refused(anonymous->reference(gamePath("Anon")).setNow(roomJson(freshRoom("Anon", "X")))));

    // The avatar of another device, and whole databases.
    auto filesB = filestore::FileStore::open(address(), logins[kIdB]);
    ASSERT_TRUE(filesB);
    EXPECT_FALSE((*filesB)->putNow(kIdA, {9}, "Image/png"));
    for (const std::string top : {"New_Data_Saved", "chabakaData", "Lobby5"}) {
        net::Request del;
        del.method = "DELETE";
        del.url = s_server->url() + "/" + db::couchDatabaseName(kPrefix, top);
        // Deleting a whole database is sent as a plain HTTP request under the second device's
        // login. A transport error stops the test, so the 401 below is the server's own answer.
        auto r = db::performWithLogin(del, logins[kIdB], s_server->url() + "/");
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r->status, 401) << top;
    }

    const json after = {read("New_Data_Saved"), read("Error"), read("Lobby5"), read("chabakaData"),
                        read("Firebase_Controller")};
    // Compares all five top-level nodes, so damage outside the targeted paths would show as well.
    EXPECT_EQ(after, before);
    EXPECT_EQ(read(progressA), progress);
}

TEST_F(CouchSecurityTest, ATakenNameWithAnotherPasswordIsNotLetIn) {
    // Someone signed up under this device's name first: the device's writes
    // fail with a reason in the log instead of landing under another login.
    const std::string id(40, 'c');
    // Same identifier but another folder, so this account gets a login file, and with it a
    // password, of its own.
    auto squatter = db::DeviceAccount::open(*s_dir / "squatter" / "login.json", id);
    ASSERT_TRUE(squatter);
    // Must happen before the device makes its first request, because the name belongs to whoever
    // signs up first.
    ASSERT_TRUE((*squatter)->signUp(s_server->url() + "/"));
    // Tests of this suite share one server and another one writes this node too, so the value
    // expected below is set here.
    ASSERT_TRUE(admin()->reference("Firebase_Controller/Version").setNow(4));
    auto d = device(id);
    // This write is the device's first request, where its own sign-up meets the name already
    // taken.
    EXPECT_FALSE(d->reference("New_Data_Saved/" + id).setNow(1));
    EXPECT_TRUE(log::contains("the name is taken on the server"));
    // What anyone may read is still read: the player is not stuck on the loader.
    auto settings = d->reference("Firebase_Controller/Version").getNow();
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->value(), 4);
}

TEST_F(CouchSecurityTest, SecureCommandTakesAnAdminLoginOnACouchServer) {
    struct Case {
        std::string db, user, password;
        int exit;
        std::string says;
    };
    const std::string sqlite = "sqlite:" + (*s_dir / "cloud.sqlite").string();
    // The exit codes fall into three groups: 2 when the address or an absent login rules the
    // command out, 1 when the server does not accept the login as an admin's, and 0 when the rules
    // were put.
    const std::vector<Case> cases = {
        {sqlite, "admin", s_password, 2, "embedded store is a local file"},
        {address(), "", "", 2, "needs a server admin's login"},
        {address(), kIdA, logins[kIdA].password, 1, "not a server admin"},
        {address(), "admin", "wrong", 1, "not a server admin"},
        {address(), "admin", s_password, 0, "secured Lobby5"},
    };
    for (const auto& c : cases) {
        // The home and XDG folders point into the suite's folder, which keeps the command away
        // from the real user's settings. The login is passed through the environment, not as an
        // argument.
        Environment env = {{"HOME", s_dir->path().string()},
                           {"XDG_CONFIG_HOME", (*s_dir / "config").string()},
                           {"XDG_DATA_HOME", (*s_dir / "share").string()},
                           {"CHABAKA_DB_USER", c.user},
                           {"CHABAKA_DB_PASSWORD", c.password}};
        std::ostringstream out, err;
        EXPECT_EQ(admin::run({"--db", c.db, "secure"}, env, out, err), c.exit) << c.says;
        // Both streams are joined, so the check does not depend on which of them carries the
        // message.
        EXPECT_NE((out.str() + err.str()).find(c.says), std::string::npos)
            << out.str() << err.str();
        // An empty string is found at position 0 of any text, so the check that the password is
        // not printed makes sense only when there is one.
        if (!c.password.empty()) {
            EXPECT_EQ((out.str() + err.str()).find(c.password), std::string::npos);
        }
    }
}

// A server in admin party (the unsecured test peer): a fresh device's login
// is unknown there, so it signs itself up on its first request and is a plain
// user from then on; its first write creates a database. The peer must live
// through that, and the device play on it.
TEST(CouchAdminParty, AFreshDeviceSignsUpAndPlays) {
    // Only the PouchDB peer can run without an admin, so with any other kind of server the test is
    // skipped.
    if (test::couchKind() != test::CouchKind::Pouchdb)
        GTEST_SKIP() << "CouchDB 3 has no admin party";
    CHABAKA_NEED_COUCHDB(url);
    test::Watchdog dog(60);
    test::TempDir dir;
    const std::string id(40, 'd');
    // The process id in the prefix gives each run its own databases, so the device's first write
    // really has to create one.
    const std::string address = url + "/party" + std::to_string(::getpid()) + "_";
    auto account = db::DeviceAccount::open(dir / "server_login.json", id);
    ASSERT_TRUE(account) << account.error();
    auto device = db::Database::open(address, (*account)->credentials());
    ASSERT_TRUE(device) << device.error();
    const json progress = {{"Characters", "abc"}, {"stars", 3}};
    // Sign-up, creation of the database and the write itself all hang on this one call.
    ASSERT_TRUE((*device)->reference("New_Data_Saved/" + id).setNow(progress));

    // A second connection, opened without credentials, reads the node back, which shows that the
    // data reached the server and is not just held by the device's own connection.
    auto other = db::Database::open(address);
    ASSERT_TRUE(other) << other.error();
    auto read = (*other)->reference("New_Data_Saved/" + id).getNow();
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(json::parse(read->rawJson()), progress);
}

} // namespace
} // namespace chabaka
