// A secured CouchDB peer: two devices signed up as users of their own, the
// operator's rules on the server. The game's own writes pass; a second
// device's writes into what is not its own are refused and change nothing.
#include "app/Admin.h"
#include "core/JsonText.h"
#include "online/ChatRecords.h"
#include "online/RoomRecords.h"
#include "online/RoomStore.h"
#include "platform/db/CouchSecurity.h"
#include "platform/db/Database.h"
#include "platform/device/Files.h"
#include "platform/device/Log.h"
#include "platform/filestore/FileStore.h"
#include "platform/net/Http.h"
#include "platform/net/PouchServer.h"
#include "platform/net/WebClient.h"
#include "rules/ConflictMerges.h"
#include "rules/ServerRules.h"
#include "social/ErrorReport.h"
#include "support/CouchNodes.h"
#include "support/TempDir.h"
#include "support/Watchdog.h"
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

// Device identifiers are used as login names, as path parts and in a player's Device field. Each
// repeats one letter, so they are easy to tell apart in failure output.
const std::string kIdA(40, 'a');
const std::string kIdB(40, 'b');
const std::string kIdC(40, 'c');
// Starts the name of each database of this suite. It goes into the address and into the rules, and
// both must agree or the rules would land on other databases.
constexpr const char* kPrefix = "sec_";

// Makes 32 hex digits from 16 random bytes, high half first: the byte 0xA7 gives 10 and 7, so
// "a7".
std::string randomHex() {
    unsigned char bytes[16];
    EXPECT_EQ(RAND_bytes(bytes, sizeof bytes), 1);
    std::string out;
    for (unsigned char c : bytes)
        out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15];
    return out;
}

// Goes through the game's own serializer, so a hostile write starts from the form the game itself
// stores and can then be edited field by field.
json roomOf(const Room& r) {
    return json::parse(roomJson(r).dump());
}

// Won rooms go after an hour, abandoned ones after an hour, and a room's
// only member may remove it when leaving.
Firebase_Controller roomSettings() {
    // The limits are in minutes. Rooms dated two hours back are past them, and rooms won during
    // the test are well within them.
    Firebase_Controller s;
    s.Time_To_Delete_winning_Rooms = 60;
    s.Time_To_Delete_abandoned_Rooms = 60;
    s.Delete_Room_if_One_Player = true;
    return s;
}

// One secured peer for the whole suite: starting it costs seconds.
class CouchSecurityTest : public ::testing::Test {
protected:
    // Reasons for a failed start or a failed securing are kept in statics, because SetUp() of each
    // test has to decide from them whether to skip or fail.
    static void SetUpTestSuite() {
        s_dir = new test::TempDir();
        s_password = randomHex();
        ::setenv("CHABAKA_COUCHDB_ADMIN_PASSWORD", s_password.c_str(), 1);
        s_server = new test::PouchServer();
        // The peer gets its admin password through the environment. The variable is set just
        // around this call, so processes started later by the tests do not inherit it.
        s_startError = s_server->start(*s_dir / "peer", 0, true);
        ::unsetenv("CHABAKA_COUCHDB_ADMIN_PASSWORD");
        if (!s_startError.empty())
            return;
        // The prefix is the last part of the URL, so the parsed address carries it along with the
        // server and the admin login that securing needs.
        auto address =
            db::parseCouchAddress(s_server->url() + "/" + kPrefix, {"admin", s_password});
        ASSERT_TRUE(address) << address.error();
        std::vector<std::string> said;
        Status secured =
            db::secureCouchServer(*address, rules::serverRules(kPrefix, roomSettings()),
                                  [&](const std::string& l) { said.push_back(l); });
        if (!secured)
            s_setupError = "secure: " + secured.error();
        ASSERT_TRUE(secured) << secured.error();
        // One line for each database (each bucket of the rooms among them).
        long databases = 0;
        // A rule without a database of its own covers a top node that may be spread over several
        // databases, so those are counted. A rule that names its database adds one.
        for (const auto& rule : rules::serverRules(kPrefix, roomSettings()))
            databases += rule.database.empty()
                             ? static_cast<long>(db::couchDatabasesOf(kPrefix, rule.top).size())
                             : 1;
        ASSERT_EQ(std::count_if(said.begin(), said.end(),
                                [](const std::string& l) { return l.starts_with("secured "); }),
                  databases);
        // Running it again only puts the rules again.
        ASSERT_TRUE(db::secureCouchServer(*address, rules::serverRules(kPrefix, roomSettings()),
                                          [](auto&) {}));
    }
    static void TearDownTestSuite() {
        // The server goes first, since its files lie inside the directory that is removed next.
        delete s_server;
        delete s_dir;
        s_server = nullptr;
        s_dir = nullptr;
    }

    void SetUp() override {
        // A peer that started but could not be secured is a failure everywhere. A peer that did
        // not start fails in CI and is a skip elsewhere.
        if (!s_setupError.empty())
            FAIL() << s_setupError;
        if (!s_startError.empty()) {
            if (test::inCi())
                FAIL() << "no secured CouchDB peer: " << s_startError;
            GTEST_SKIP() << "no secured CouchDB peer: " << s_startError;
        }
        // The connections are new for each test, but the login files stay in the suite's
        // directory, so both devices keep their passwords. Data on the server also outlives a
        // test, which is why the tests use different room names.
        a = device(kIdA);
        b = device(kIdB);
        ASSERT_TRUE(a && b);
    }

    std::string address() const { return s_server->url() + "/" + kPrefix; }

    // Gives null after recording the failure, so SetUp() can stop before a test uses the pointer.
    std::unique_ptr<db::Database> open(const db::Credentials& login) const {
        auto d = db::Database::open(address(), login);
        EXPECT_TRUE(d) << d.error();
        if (!d)
            return nullptr;
        rules::installConflictMerges(**d); // as the game does
        return std::move(*d);
    }
    std::unique_ptr<db::Database> device(const std::string& id) {
        auto account = db::DeviceAccount::open(*s_dir / id / "server_login.json", id);
        EXPECT_TRUE(account) << account.error();
        if (!account)
            return nullptr;
        // Raw requests take their login from this map. device() must have run for an identifier
        // first, or operator[] hands out an empty login.
        logins[id] = (*account)->credentials();
        return open(logins[id]);
    }
    // Each call opens a new connection, so what read() returns does not come from anything that a
    // or b hold in memory.
    std::unique_ptr<db::Database> admin() const { return open({"admin", s_password}); }
    // chabaka-admin with the server admin's login; what it printed.
    std::string operatorRuns(std::vector<std::string> command) const {
        // The home and XDG folders point into the suite's directory, which keeps the command away
        // from the configuration and data of whoever runs the tests.
        Environment env = {{"HOME", s_dir->path().string()},
                           {"XDG_CONFIG_HOME", (*s_dir / "config").string()},
                           {"XDG_DATA_HOME", (*s_dir / "share").string()},
                           {"CHABAKA_DB_USER", "admin"},
                           {"CHABAKA_DB_PASSWORD", s_password}};
        // The address goes in front of the command: "rooms resolve" becomes "--db", the address,
        // "rooms", "resolve".
        command.insert(command.begin(), {"--db", address()});
        std::ostringstream out, err;
        EXPECT_EQ(admin::run(command, env, out, err), 0) << err.str();
        return out.str() + err.str();
    }

    // Whether this server keeps progress and reports in per-user databases
    // (a real CouchDB; the peer has none).
    static bool perUser() { return test::couchKind() != test::CouchKind::Pouchdb; }
    // The operator's raw look into a database: does it hold `text` at all?
    bool databaseHolds(const std::string& db, const std::string& text) const {
        // Goes around the game's client, so it sees one database as it is stored rather than a
        // node put together from several. A failed request gives false, as absent text does.
        net::Request r;
        r.url = s_server->url() + "/" + db + "/_all_docs?include_docs=true";
        r.user = "admin";
        r.password = s_password;
        auto a = net::perform(r);
        return a && a->status == 200 && a->text().find(text) != std::string::npos;
    }

    // Reads as the operator, whom the device limits do not hold back. A node that is gone comes
    // back as a JSON null, which goneSoon() relies on; a failed read also gives null, but records
    // a failure.
    json read(const std::string& path) const {
        auto snap = admin()->reference(path).getNow();
        EXPECT_TRUE(snap) << snap.error();
        return snap ? json::parse(snap->rawJson()) : json();
    }

    // Turns an asynchronous room write into a blocking one: the operation gets a handler, and the
    // result it reports is returned. The handler must be called once, since a second set_value
    // throws.
    template <typename Op> RoomWriteResult now(Op op) {
        // Shared because a handler may be copied, for example into a std::function, while a
        // promise can only be moved.
        auto done = std::make_shared<std::promise<RoomWriteResult>>();
        auto f = done->get_future();
        op([done](const RoomWriteResult& r) { done->set_value(r); });
        return f.get();
    }

    // The identifier is the second parameter but the last field of Players. The letters default to
    // 0 of 0, as for someone who has just joined.
    static Players entry(const std::string& name, const std::string& id, int total = 0,
                         int correct = 0) {
        return Players{name, roomTimeStamp(std::chrono::system_clock::now()), total, correct, id};
    }
    // A room as its creator first writes it: one member, a playersCount of 1 to match, and a grid
    // with 10 characters in total. The 10 is what a player's correct count must reach before a
    // win.
    static Room freshRoom(const std::string& name, const std::string& admin,
                          const std::string& id) {
        Room r;
        r.roomInfo = RoomInfo{name, admin, kMaxPlayers, 1};
        r.chabaka_Proposed = Chabaka_proposed{0, 3, 10};
        r.players = {entry(admin, id)};
        return r;
    }
    // A room that Alice (alone in it) won at `when`, through the game's writes.
    void makeWonRoom(const std::string& name, const std::string& when) {
        // Three separate writes, in this order. The rules refuse a winner whose letters are
        // incomplete, and they also refuse completing and winning in one write, so the full count
        // of 10 must be stored first.
        auto game = a->reference(gamePath(name));
        const Room r = freshRoom(name, "Alice", kIdA);
        ASSERT_EQ(now([&](auto h) { createRoom(game, r, h); }).outcome, RoomWrite::Written);
        ASSERT_EQ(now([&](auto h) {
                      sendOwnEntry(game, entry("Alice", kIdA, 10, 10), r.chabaka_Proposed, h);
                  }).outcome,
                  RoomWrite::Written);
        ASSERT_EQ(
            now([&](auto h) {
                recordWinner(game, Player_Winer{true, "Alice", 0, when}, r.chabaka_Proposed, h);
            }).outcome,
            RoomWrite::Written);
    }
    // Two hours is past the 60 minutes of roomSettings(), so any device may remove the room.
    void makeOldWonRoom(const std::string& name) {
        makeWonRoom(name, roomTimeStamp(std::chrono::system_clock::now() - std::chrono::hours(2)));
    }

    static test::TempDir* s_dir;
    static test::PouchServer* s_server;
    static std::string s_password;
    // Empty when that step went well. SetUp() tells the two apart: a start error may lead to a
    // skip, a setup error may not.
    static std::string s_startError;
    static std::string s_setupError;

    // Filled by device(), keyed by device identifier.
    std::map<std::string, db::Credentials> logins;
    std::unique_ptr<db::Database> a, b;
    // A fixture member, so each test gets its own. It covers waits without a time limit, such as
    // the future in now().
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
    // Owner read and write, nothing for group or others. The mask drops the file type bits that
    // st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string password = logins[kIdA].password;
    EXPECT_GE(password.size(), 32u);
    EXPECT_NE(password, logins[kIdB].password);

    // A second start reads the same login and is let in without a new sign-up.
    auto again = db::DeviceAccount::open(file, kIdA);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)->credentials().password, password);
    // Opening proves little by itself; the write that follows shows that the server accepts the
    // login read from the file.
    auto d = open((*again)->credentials());
    const Status wrote = d->reference("New_Data_Saved/" + kIdA + "/x").setNow(1);
    ASSERT_TRUE(wrote) << wrote.error();
    // The first request of a new device signs it up; the password never reaches the log.
    EXPECT_FALSE(log::contains(password));

    // A damaged file, or one of another device, is kept aside for a new login.
    const auto other = *s_dir / "other" / "server_login.json";
    for (const std::string text : {"{not json", R"({"name":"someone","password":"x"})"}) {
        std::filesystem::create_directories(other.parent_path());
        ASSERT_TRUE(files::writeText(other, text));
        auto fresh = db::DeviceAccount::open(other, kIdB);
        ASSERT_TRUE(fresh) << fresh.error();
        EXPECT_EQ((*fresh)->credentials().user, kIdB);
        // The old content must survive unchanged under the .bad name, so nothing is lost when a
        // new login takes its place.
        auto kept = files::readText(other.string() + ".bad");
        EXPECT_TRUE(kept && *kept == text);
        // Removed so that the next round checks the copy it made itself and not this one.
        std::filesystem::remove(other.string() + ".bad");
    }
}

TEST_F(CouchSecurityTest, TheGamesOwnWritesPass) {
    // Progress: the whole copy, then one grid.
    const json progress = {{"levelInfos", {{{"chabakaInfos", {{{"Level", 1}}, {{"Level", 2}}}}}}}};
    ASSERT_TRUE(a->reference("New_Data_Saved/" + kIdA).setNow(progress));
    // Writes below a copy that already exists: element 1 changes from Level 2 to L 9, and the rest
    // of the copy has to stay.
    ASSERT_TRUE(
        a->reference("New_Data_Saved/" + kIdA + "/levelInfos/0/chabakaInfos/1").setNow({{"L", 9}}));
    EXPECT_EQ(read("New_Data_Saved/" + kIdA + "/levelInfos/0/chabakaInfos/1"), json({{"L", 9}}));
    // The device reads its own copy back, whole, as the loader and recovery do.
    auto whole = a->reference("New_Data_Saved/" + kIdA).getNow();
    ASSERT_TRUE(whole) << whole.error();
    // Read through the device's own login, unlike the check above, which uses the operator's.
    EXPECT_EQ(json::parse(whole->rawJson())["levelInfos"][0]["chabakaInfos"][1], json({{"L", 9}}));
    if (perUser()) {
        EXPECT_TRUE(databaseHolds(db::couchUserDatabase(kIdA), "levelInfos"));
    }

    // An error report, through the game's own upload: the report names the
    // device, and its e-mail address is kept in the device's user document.
    auto report = social::makeError({"a@example.com", 0, 2, "3", "wrong", "q", "ans"});
    net::WebClient web;
    sync::Services services;
    services.database = a.get();
    services.web = &web;
    services.deviceId = kIdA;
    auto own = db::parseCouchAddress(address(), logins[kIdA]);
    ASSERT_TRUE(own);
    // The address is copied into the closure, since the upload goes on in the background after
    // uploadError returns and must not depend on a local of this test.
    services.keepPrivate = [own = *own](const std::string& path, const std::string& value) {
        return db::keepInOwnUser(own, path, value);
    };
    ASSERT_TRUE(social::uploadError(services, "Alice", report));
    const std::string child = social::errorChildName("Alice", report);
    auto operators = db::parseCouchAddress(address(), {"admin", s_password});
    ASSERT_TRUE(operators);
    // Null until the address has arrived in Alice's user document, which the loop below uses as
    // its sign to keep waiting.
    auto kept = [&] {
        auto k = db::keptInUser(*operators, kIdA, "Error/" + child + "/Email");
        return k ? *k : json();
    };
    // Operators read the reports as the whole node (each device's own among them).
    auto reportOf = [&] {
        const json all = read("Error");
        return all.is_object() ? all.value(child, json()) : json();
    };
    // The report and the address are stored by separate writes in the background. The loop ends
    // when both are there, or after 200 pauses of 20 ms, about 4 seconds plus the requests; the
    // checks below then fail on what is missing.
    for (int i = 0; i < 200 && (reportOf().is_null() || kept().is_null()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(kept(), "a@example.com");
    const json stored = reportOf();
    EXPECT_EQ(stored.value("Device", ""), kIdA);
    // A missing Email and an empty one both pass here; the address must not be in the part that is
    // stored with the report.
    EXPECT_EQ(stored.value("Email", ""), "");
    EXPECT_EQ(stored.value("Erreur", ""), "0_2_3");
    // The operator's list brings the two halves together again: the clue from the report and the
    // address from the user document.
    const std::string listed = operatorRuns({"errors", "list"});
    EXPECT_NE(listed.find(child + "\tclue=0_2_3\temail=a@example.com\t"), std::string::npos)
        << listed;

    // A room's whole life: create, join, sends, winner, new game, chat, leaving.
    auto gameA = a->reference(gamePath("Life"));
    auto gameB = b->reference(gamePath("Life"));
    const Room room = freshRoom("Life", "Alice", kIdA);
    EXPECT_EQ(now([&](auto h) { createRoom(gameA, room, h); }).outcome, RoomWrite::Written);
    EXPECT_EQ(now([&](auto h) { joinRoom(gameB, entry("Bob", kIdB), h); }).outcome,
              RoomWrite::Written);
    // Being away leaves Bob's entry in the room, which is why the second join finds him there and
    // reports Unchanged.
    EXPECT_EQ(now([&](auto h) { markAway(gameB, "Bob", h); }).outcome, RoomWrite::Written);
    EXPECT_EQ(now([&](auto h) { joinRoom(gameB, entry("Bob", kIdB), h); }).outcome,
              RoomWrite::Unchanged);
    // Bob goes through 0, 4 and 10 of 10 letters and Alice through 0, 2 and 5. The first round
    // shows that a count of 0 is a valid write, and the last one completes Bob's grid.
    for (int count : {0, 4, 10}) {
        EXPECT_EQ(now([&](auto h) {
                      sendOwnEntry(gameB, entry("Bob", kIdB, 10, count), room.chabaka_Proposed, h);
                  }).outcome,
                  RoomWrite::Written)
            << count;
        EXPECT_EQ(now([&](auto h) {
                      sendOwnEntry(gameA, entry("Alice", kIdA, 10, count / 2),
                                   room.chabaka_Proposed, h);
                  }).outcome,
                  RoomWrite::Written)
            << count;
    }
    // Accepted because Bob's 10 of 10 is already stored.
    EXPECT_EQ(now([&](auto h) {
                  recordWinner(gameB, Player_Winer{true, "Bob", 0, "05/01/2025/09:09"},
                               room.chabaka_Proposed, h);
              }).outcome,
              RoomWrite::Written);
    // A loser still typing after the finish.
    EXPECT_EQ(now([&](auto h) {
                  sendOwnEntry(gameA, entry("Alice", kIdA, 10, 6), room.chabaka_Proposed, h);
              }).outcome,
              RoomWrite::Written);
    // Bob sends this because the win is his; a device that did not win is refused the same write.
    EXPECT_EQ(now([&](auto h) {
                  startNewGame(gameB, Chabaka_proposed{1, 4, 12}, h);
              }).outcome,
              RoomWrite::Written);
    // A new game keeps both members in their order, Alice at index 0, and still names the last
    // winner.
    const Room renewed = *readRoom(read(gamePath("Life")));
    EXPECT_EQ(renewed.players.size(), 2u);
    EXPECT_EQ(renewed.players[0].Device, kIdA);
    EXPECT_EQ(renewed.player_Winer.WinerName, "Bob");
    // Each message is awaited before the next is sent, so the expected order is fixed. Alice sends
    // twice, which shows that one sender may have several messages in the history.
    for (const auto& [sender, id] : {std::pair{"Alice", kIdA}, {"Bob", kIdB}, {"Alice", kIdA}}) {
        auto& d = id == kIdA ? *a : *b;
        auto sent = std::make_shared<std::promise<Status>>();
        appendChatMessage(d.reference(chatPath("Life")), std::string(sender) + "_hi",
                          ChatSender{sender, id}, [sent](const Status& s) { sent->set_value(s); });
        const Status s = sent->get_future().get();
        EXPECT_TRUE(s) << s.error();
    }
    EXPECT_EQ(readChat(read(chatPath("Life"))).Messages.get(),
              (std::vector<std::string>{"Alice_hi", "Bob_hi", "Alice_hi"}));

    // A room whose only member leaves is removed by that member (the setting
    // is on); an old won room by anyone who cleans up.
    ASSERT_EQ(now([&](auto h) {
                  createRoom(a->reference(gamePath("Solo")), freshRoom("Solo", "Alice", kIdA), h);
              }).outcome,
              RoomWrite::Written);
    // The path is that of the room, above its Game and Chat nodes, so one removal takes both.
    EXPECT_TRUE(a->reference(roomPath("Solo")).removeNow());
    makeOldWonRoom("Over");
    // Its chat, as Alice's last message left it two hours ago.
    ASSERT_TRUE(admin()
                    ->reference(chatPath("Over"))
                    .setNow({{"Messages", {"Alice_bye"}},
                             {"Devices", {kIdA}},
                             {"Names", {{kIdA, "Alice"}}},
                             {"Time", roomTimeStamp(std::chrono::system_clock::now() -
                                                    std::chrono::hours(2))}}));
    // Bob is not in this room and may remove it because of its age alone. Game and chat must both
    // be old; the operator wrote the chat, since the rules refuse a device's message dated an hour
    // back.
    const Status cleaned = b->reference(roomPath("Over")).removeNow();
    EXPECT_TRUE(cleaned) << cleaned.error();
    // Read through another node of a cluster: once its copies have the removal.
    auto goneSoon = [&](const std::string& path) {
        // The sleep is the whole loop body: it looks again every 50 ms until the node is gone or 5
        // seconds have passed, and the read after it decides.
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
             !read(path).is_null() && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return read(path).is_null();
    };
    EXPECT_TRUE(goneSoon(roomPath("Solo")));
    EXPECT_TRUE(goneSoon(roomPath("Over")));

    // The avatar under the device's own identifier.
    auto files = filestore::FileStore::open(address(), logins[kIdA]);
    ASSERT_TRUE(files);
    // The object's name must be the identifier of the login that uploads it; the hostile test
    // shows the refusal for another name.
    EXPECT_TRUE((*files)->putNow(kIdA, {1, 2, 3}, "Image/png"));
}

// The server lost the device's account (its users database restored from an
// old copy, an operator's clean-up): the next write that is refused for the
// login signs the device up again and goes through, without a restart.
TEST_F(CouchSecurityTest, ALoginLostOnTheServerIsRenewedWithoutARestart) {
    auto game = a->reference(gamePath("Renewed"));
    ASSERT_EQ(
        now([&](auto h) { createRoom(game, freshRoom("Renewed", "Alice", kIdA), h); }).outcome,
        RoomWrite::Written);
    // The account goes, as an admin removes it.
    const std::string user =
        s_server->url() + "/_users/" + net::urlEncode("org.couchdb.user:" + kIdA);
    // Read first because CouchDB deletes a document only when the request names its current
    // revision.
    net::Request get;
    get.url = user;
    get.user = "admin";
    get.password = s_password;
    auto doc = net::perform(get);
    ASSERT_TRUE(doc && doc->status == 200);
    // Copied from the read, so it carries the same admin login.
    net::Request del = get;
    del.method = "DELETE";
    del.url = user + "?rev=" + net::urlEncode(json::parse(doc->text()).value("_rev", ""));
    auto gone = net::perform(del);
    ASSERT_TRUE(gone && gone->status == 200) << (gone ? gone->text() : gone.error());

    const Players me{"Alice", "05/01/2025/09:09", 10, 3, kIdA};
    // Uses the connection opened before the account was deleted. The renewed login has to carry
    // the same name, because the entry names kIdA as its device and the rules compare the two.
    const RoomWriteResult sent = now([&](auto h) {
        sendOwnEntry(game, me, freshRoom("Renewed", "Alice", kIdA).chabaka_Proposed, h);
    });
    EXPECT_EQ(sent.outcome, RoomWrite::Written) << sent.error;
    // Read back as the operator, which shows that the count reached the server and was not just
    // reported as written.
    EXPECT_EQ(read(gamePath("Renewed") + "/players/0/TotalCorrectCharacters"), 3);
}

TEST_F(CouchSecurityTest, HostileWritesOfASecondDeviceAreRefused) {
    // What the first device, a third member and the operator put there.
    const json progress = {{"levelInfos", {{"L", {{"Score", 5}}}}}};
    ASSERT_TRUE(a->reference("New_Data_Saved/" + kIdA).setNow(progress));
    ASSERT_TRUE(a->reference("Error/Alice_0_1_2")
                    .setNow({{"Device", kIdA}, {"Erreur", "0_1_2"}, {"text", "typo"}}));
    // Puts the address into Alice's user document, where the reads near the end of this test look
    // for it.
    ASSERT_TRUE(db::keepInOwnUser(*db::parseCouchAddress(address(), logins[kIdA]),
                                  "Error/Alice_0_1_2/Email", "a@example.com"));
    // A third member makes it possible to test dropping someone other than the writer and the
    // creator.
    auto c = device(kIdC);
    const Room kept = freshRoom("Kept", "Alice", kIdA);
    ASSERT_EQ(now([&](auto h) { createRoom(a->reference(gamePath("Kept")), kept, h); }).outcome,
              RoomWrite::Written);
    // The order of joining fixes the indexes that the cases below use: Alice is 0, Bob 1 and Carol
    // 2.
    for (auto [d, name, id] : {std::tuple{b.get(), "Bob", kIdB}, {c.get(), "Carol", kIdC}})
        ASSERT_EQ(now([&](auto h) {
                      joinRoom(d->reference(gamePath("Kept")), entry(name, id), h);
                  }).outcome,
                  RoomWrite::Written);
    ASSERT_EQ(now([&](auto h) {
                  sendOwnEntry(a->reference(gamePath("Kept")), entry("Alice", kIdA, 10, 7),
                               kept.chabaka_Proposed, h);
              }).outcome,
              RoomWrite::Written);
    // Bob stays at 1 letter of 10, so a claim to have won cannot be valid.
    ASSERT_EQ(now([&](auto h) {
                  sendOwnEntry(b->reference(gamePath("Kept")), entry("Bob", kIdB, 10, 1),
                               kept.chabaka_Proposed, h);
              }).outcome,
              RoomWrite::Written);
    auto said = std::make_shared<std::promise<Status>>();
    appendChatMessage(a->reference(chatPath("Kept")), "Alice_hello", ChatSender{"Alice", kIdA},
                      [said](const Status& s) { said->set_value(s); });
    ASSERT_TRUE(said->get_future().get());
    ASSERT_EQ(now([&](auto h) {
                  createRoom(a->reference(gamePath("Alone")), freshRoom("Alone", "Alice", kIdA), h);
              }).outcome,
              RoomWrite::Written);
    // Won just now, so the hour after which anyone may remove it has not passed.
    makeWonRoom("Won", roomTimeStamp(std::chrono::system_clock::now()));
    // Content and settings come from the operator because the rules refuse them from a device.
    auto op = admin();
    ASSERT_TRUE(op->reference("chabakaData/level/0").setNow({{"chabaka", {{"x", 1}}}}));
    ASSERT_TRUE(op->reference("Firebase_Controller").setNow({{"Version", 3}}));
    auto files = filestore::FileStore::open(address(), logins[kIdA]);
    ASSERT_TRUE(files && (*files)->putNow(kIdA, {1, 2, 3}, "Image/png"));
    // The state that must survive, as an array of five nodes. The copy at the end uses the same
    // order, and index 1, the reports, is treated separately there.
    const json before = {read("New_Data_Saved"), read("Error"), read("Lobby5"), read("chabakaData"),
                         read("Firebase_Controller")};

    // The hostile device writes raw JSON with its own login.
    const std::string gameKept = gamePath("Kept");
    // Read after the last allowed write to the room, so each edited copy differs from the stored
    // room just by the change under test.
    const json stored = read(gameKept);
    auto edited = [&](const std::function<void(json&)>& change) {
        json v = stored;
        change(v);
        return v;
    };
    // Path and value are captured by copy, since the cases run long after the temporary strings
    // they were built from are gone.
    auto set = [](std::string path, json value) {
        return [path, value](db::Database& d) { return d.reference(path).setNow(value); };
    };
    // The loop includes kMaxPlayers itself, so this is one player more than a room may have.
    json players = json::object();
    for (int i = 0; i <= kMaxPlayers; ++i)
        players[std::to_string(i)] = {{"Name", "P" + std::to_string(i)}};
    // Index 1 is the writer's own entry. These cases can therefore fail only on the value, not on
    // whose entry it is.
    auto bobsOwn = [&](const std::string& field, json v) {
        return set(gameKept + "/players/1/" + field, v);
    };
    // Starts from a room that Bob could create, with his own device and a matching name, and
    // spoils one thing in it. Without the change the write would have the accepted shape.
    auto newRoom = [&](const std::string& name, const std::function<void(json&)>& change) {
        json v = roomOf(freshRoom(name, "Bob", kIdB));
        change(v);
        return set(gamePath(name), v);
    };
    const std::string nowStamp = roomTimeStamp(std::chrono::system_clock::now());
    // Replaces the whole chat. The time defaults to the current one, so a case about names or
    // history is not refused for its date instead; the two cases about dates pass their own.
    auto chatOf = [&](json messages, json devices, json names, std::string time = "") {
        return set(chatPath("Kept"), {{"Messages", messages},
                                      {"Devices", devices},
                                      {"Names", names},
                                      {"Time", time.empty() ? nowStamp : time}});
    };
    // Runs parallel to the messages: entry 0 sent message 0 and entry 1 sent message 1.
    const json chatDevices = {kIdA, kIdB};
    // One write that the second device attempts, with the text that names it in a failure message.
    struct Case {
        const char* what;
        std::function<Status(db::Database&)> write;
        // With per-user databases this lands in the writer's own database,
        // which no one else reads: nothing of another's changes.
        bool ownPlace = false;
    };
    const std::string progressA = "New_Data_Saved/" + kIdA;
    const std::vector<Case> cases = {
        {"overwrite another's progress", set(progressA, 1)},
        {"one grid of another's progress", set(progressA + "/levelInfos/0", {{"Score", 0}})},
        {"remove another's progress", [&](auto& d) { return d.reference(progressA).removeNow(); }},
        {"remove every player's progress",
         [&](auto& d) { return d.reference("New_Data_Saved").removeNow(); }},
        {"change the content", set("chabakaData/level/0/chabaka", 0)},
        {"add to the content", set("chabakaData/level/7", {{"a", 1}})},
        {"change the settings", set("Firebase_Controller/Version", 99)},
        {"delete an error report",
         [&](auto& d) { return d.reference("Error/Alice_0_1_2").removeNow(); }, true},
        {"change an error report", set("Error/Alice_0_1_2/text", "spam"), true},
        {"an error report of another shape", set("Error/Bob_0_1_2/evil", "x"), true},
        {"an error report with an e-mail address every device reads",
         set("Error/Bob_0_1_3/Email", "b@example.com"), true},
        {"an error report in another device's name", set("Error/Bob_0_1_4/Device", kIdA), true},
        {"a top-level node of its own", set("Hack/x/y", 1)},
        // Inside a room it is a member of.
        {"another member's count set to 0", set(gameKept + "/players/0/TotalCorrectCharacters", 0)},
        {"another member renamed", set(gameKept + "/players/0/Name", "Loser")},
        {"another member's entry taken over", set(gameKept + "/players/0/Device", kIdB)},
        {"every other member removed",
         set(gameKept, edited([&](json& v) { v["players"] = json::array({v["players"][1]}); }))},
        {"a member dropped from the end",
         set(gameKept, edited([&](json& v) { v["players"].erase(2); }))},
        {"itself the winner with 1 letter of 10",
         set(gameKept + "/player_Winer", {{"onbe_player_finished", true},
                                          {"WinerName", "Bob"},
                                          {"WinerScore", 1},
                                          {"Time", "05/01/2025/09:09"}})},
        {"another member declared the winner",
         set(gameKept + "/player_Winer/onbe_player_finished", true)},
        {"complete and the winner in one write",
         set(gameKept, edited([&](json& v) {
                 // The game stores a full count first and the winner in a later write. Here both
                 // changes arrive together, so the stored count is still 1 when the rules compare
                 // old and new.
                 v["players"][1]["TotalCorrectCharacters"] = 10;
                 v["player_Winer"] = {{"onbe_player_finished", true},
                                      {"WinerName", "Bob"},
                                      {"WinerScore", 10},
                                      {"Time", "05/01/2025/09:09"}};
             }))},
        {"its own count of -5", bobsOwn("TotalCorrectCharacters", -5)},
        {"its own count above the total", bobsOwn("TotalCorrectCharacters", 11)},
        {"its own count given as text", bobsOwn("TotalCorrectCharacters", "10")},
        {"a player name of 5 MB", bobsOwn("Name", std::string(5 << 20, 'x'))},
        {"a player name of 65 characters", bobsOwn("Name", std::string(65, 'x'))},
        {"the grid changed without a win",
         set(gameKept + "/chabaka_Proposed",
             {{"Level_Number", 0}, {"Chabaka_Number", 9}, {"Total", 20}})},
        {"playersCount lowered", set(gameKept + "/roomInfo/playersCount", 0)},
        {"the creator changed", set(gameKept + "/roomInfo/Admin", "Bob")},
        {"a second member appended in another device's name",
         set(gameKept, edited([&](json& v) {
                 // Bob adds an entry that carries Alice's device. playersCount goes from 3 to 4 to
                 // match the longer list, which leaves the borrowed identifier as the thing that
                 // is wrong.
                 v["players"].push_back(roomOf(freshRoom("x", "Dave", kIdA))["players"][0]);
                 v["roomInfo"]["playersCount"] = 4;
             }))},
        {"a room with too many players", set(gameKept + "/players", players)},
        {"a room field of the wrong type", set(gameKept + "/roomInfo/Name", 5)},
        {"a room field that does not exist", set(gameKept + "/evil", "x")},
        {"a room node that is not Game or Chat", set(roomPath("Kept") + "/Other", {{"a", 1}})},
        // Rooms it does not own.
        {"a new game by a member who did not win",
         set(gamePath("Won"),
             [&] {
                 // Builds what starting a new game would write: the finish flag, time and score
                 // are cleared and the winner's name stays. Bob neither won this room nor is a
                 // member of it.
                 json v = read(gamePath("Won"));
                 v["player_Winer"]["onbe_player_finished"] = false;
                 v["player_Winer"]["Time"] = "";
                 v["player_Winer"]["WinerScore"] = 0;
                 return v;
             }())},
        {"a room it is not in deleted",
         [&](auto& d) { return d.reference(roomPath("Alone")).removeNow(); }},
        {"a room won a moment ago deleted",
         [&](auto& d) { return d.reference(gamePath("Won")).removeNow(); }},
        {"a room created in another device's name",
         set(gamePath("Fake"), roomOf(freshRoom("Fake", "Alice", kIdA)))},
        {"a room created already won",
         newRoom("Prewon", [](json& v) { v["player_Winer"]["onbe_player_finished"] = true; })},
        {"a room created with two members", newRoom("Crowd",
                                                    [](json& v) {
                                                        // The copy keeps Bob's own device, so the second
                                                        // entry is not a borrowed identity; the case is
                                                        // about creating a room with more than its creator
                                                        // in it.
                                                        v["players"].push_back(v["players"][0]);
                                                        v["players"][1]["Name"] = "Zed";
                                                    })},
        {"a room whose name is not its key",
         newRoom("Alias", [](json& v) { v["roomInfo"]["Name"] = "Kept"; })},
        // The chat.
        {"a message in another player's name",
         chatOf({"Alice_hello", "Alice_give up"}, chatDevices, {{kIdA, "Alice"}, {kIdB, "Alice"}})},
        {"a message naming another device",
         chatOf({"Alice_hello", "Bob_x"}, {kIdA, kIdA}, {{kIdA, "Alice"}, {kIdB, "Bob"}})},
        {"the history rewritten",
         chatOf({"Alice_bye", "Bob_x"}, chatDevices, {{kIdA, "Alice"}, {kIdB, "Bob"}})},
        {"the history removed", chatOf({"Bob_x"}, {kIdB}, {{kIdA, "Alice"}, {kIdB, "Bob"}})},
        {"another device's chat name changed",
         chatOf({"Alice_hello", "Bob_x"}, chatDevices, {{kIdA, "Zed"}, {kIdB, "Bob"}})},
        {"a message of 401 characters", chatOf({"Alice_hello", "Bob_" + std::string(397, 'x')},
                                               chatDevices, {{kIdA, "Alice"}, {kIdB, "Bob"}})},
        {"a chat message that is no text", set(chatPath("Kept"), {{"Messages", {{{"x", 1}}}}})},
        {"a message dated a day ahead, to keep the chat from the clean-up",
         chatOf({"Alice_hello", "Bob_x"}, chatDevices, {{kIdA, "Alice"}, {kIdB, "Bob"}},
                roomTimeStamp(std::chrono::system_clock::now() + std::chrono::hours(24)))},
        {"a message dated an hour back, to let the chat be removed",
         chatOf({"Alice_hello", "Bob_x"}, chatDevices, {{kIdA, "Alice"}, {kIdB, "Bob"}},
                roomTimeStamp(std::chrono::system_clock::now() - std::chrono::hours(1)))},
        {"a message without its time",
         set(chatPath("Kept"), {{"Messages", {"Alice_hello", "Bob_x"}},
                                {"Devices", chatDevices},
                                {"Names", {{kIdA, "Alice"}, {kIdB, "Bob"}}}})},
        {"a chat with another's message of a moment ago removed",
         [&](auto& d) { return d.reference(chatPath("Kept")).removeNow(); }},
    };
    // Refused by the server's rules, not lost on the way.
    auto refused = [](const Status& s) {
        // The error must carry one of the server's two refusal words. A lost connection or a
        // timeout is an error too, but does not count as a refusal.
        return !s && (s.error().find("forbidden") != std::string::npos ||
                      s.error().find("unauthorized") != std::string::npos);
    };
    ASSERT_GE(cases.size(), 20u);
    // All cases run against the same server state one after another. A write that slipped through
    // would also disturb later cases, so the first failure in the output is the one to look at.
    for (const auto& c : cases) {
        const Status s = c.write(*b);
        // With per-user databases the result of the ownPlace cases is left open. They are still
        // covered by the comparison at the end, which shows whether Alice's data changed.
        if (!c.ownPlace || !perUser()) {
            EXPECT_TRUE(refused(s)) << c.what << ": " << (s ? "written" : s.error());
        }
    }
    if (perUser()) {
        // The operators see who sent each report by the database it is in.
        const json reports = read("Error");
        EXPECT_EQ(reports.value("Bob_0_1_4", json::object()).value("Device", ""), kIdB)
            << reports.dump();
    }

    // Without any login, even a room write of the right shape is refused.
    auto anonymous = open({});
    EXPECT_TRUE(
        refused(anonymous->reference(gamePath("Anon")).setNow(roomOf(freshRoom("Anon", "X", "")))));

    // Raw requests: many rooms in one _bulk_docs, each in another's name, and
    // a chat of a megabyte; the avatar of another device; whole databases.
    const std::string lobby =
        s_server->url() + "/" + db::couchBucketName(kPrefix, "Lobby5", db::couchBucketOf("Kept"));
    // Collects 200 rooms and one chat, 201 documents in one request. The server judges each
    // document by itself and answers with a row for each, so the rows must match in number and all
    // be refused.
    json bulk = {{"docs", json::array()}};
    for (int i = 0; i < 200; ++i) {
        const std::string name = "Bulk" + std::to_string(i);
        bulk["docs"].push_back(
            {{"_id", name + "/Game"}, {"value", roomOf(freshRoom(name, "Alice", kIdA))}});
    }
    net::Request get;
    get.url = lobby + "/" + net::urlEncode("Kept/Chat");
    // The chat exists, so the write must name its current revision. Without it the server would
    // report a conflict, and the rule would not be what stopped it.
    auto current = db::performWithLogin(get, logins[kIdB], s_server->url() + "/");
    ASSERT_TRUE(current && current->status == 200);
    // This is the raw stored form, in which lists are objects with the keys "0", "1" and so on.
    // The second message is just over a megabyte, 1 << 20 letters after the name.
    bulk["docs"].push_back(
        {{"_id", "Kept/Chat"},
         {"_rev", json::parse(current->text())["_rev"]},
         {"value",
          {{"Messages", {{"0", "Alice_hello"}, {"1", "Bob_" + std::string(1 << 20, 'x')}}},
           {"Devices", {{"0", kIdA}, {"1", kIdB}}},
           {"Names", {{kIdA, "Alice"}, {kIdB, "Bob"}}}}}});
    net::Request post;
    post.method = "POST";
    post.url = lobby + "/_bulk_docs";
    post.headers = {"Content-Type: application/json", "Accept: application/json"};
    post.body = bulk.dump();
    auto posted = db::performWithLogin(post, logins[kIdB], s_server->url() + "/");
    ASSERT_TRUE(posted) << posted.error();
    // Parsing without exceptions: an answer that is not JSON fails the next check, which prints
    // the start of it.
    const json rows = json::parse(posted->text(), nullptr, false);
    ASSERT_TRUE(rows.is_array()) << posted->text().substr(0, 300);
    EXPECT_EQ(rows.size(), bulk["docs"].size());
    for (const auto& row : rows)
        EXPECT_EQ(row.value("error", ""), "forbidden") << row.dump();

    auto filesB = filestore::FileStore::open(address(), logins[kIdB]);
    ASSERT_TRUE(filesB);
    // Bob's login with Alice's identifier as the object name.
    EXPECT_FALSE((*filesB)->putNow(kIdA, {9}, "Image/png"));
    for (const std::string top : {"New_Data_Saved", "chabakaData", "Lobby5"}) {
        net::Request del;
        del.method = "DELETE";
        // One database stands for its top node. Lobby5 is spread over buckets, and front() takes
        // the first.
        del.url = s_server->url() + "/" + db::couchDatabasesOf(kPrefix, top).front();
        auto r = db::performWithLogin(del, logins[kIdB], s_server->url() + "/");
        ASSERT_TRUE(r) << r.error();
        EXPECT_TRUE(r->status == 401 || r->status == 403) << top << ": " << r->status;
    }

    // Reads: the e-mail address of Alice's report, in her user document, is
    // not shown to another device nor to anyone without a login.
    for (const bool withLogin : {true, false}) {
        net::Request peek;
        peek.url = s_server->url() + "/_users/" + net::urlEncode("org.couchdb.user:" + kIdA);
        auto r = withLogin ? db::performWithLogin(peek, logins[kIdB], s_server->url() + "/")
                           : net::perform(peek);
        ASSERT_TRUE(r) << r.error();
        // CouchDB says 404; the peer fails with 500.
        EXPECT_TRUE(r->status >= 400)
            << withLogin << ": " << r->status << " " << r->text().substr(0, 300);
        // The body of a refusal is searched as well, since an error answer must not carry the
        // address either.
        EXPECT_EQ(r->text().find("a@example.com"), std::string::npos) << withLogin;
        net::Request list = peek;
        list.url = s_server->url() + "/_users/_all_docs?include_docs=true";
        auto all = withLogin ? db::performWithLogin(list, logins[kIdB], s_server->url() + "/")
                             : net::perform(list);
        ASSERT_TRUE(all) << all.error();
        // No status is required of the listing: it may be refused or answered, as long as the
        // address is not in it.
        EXPECT_EQ(all->text().find("a@example.com"), std::string::npos) << withLogin;
        net::Request reports = peek;
        reports.url = s_server->url() + "/" + db::couchDatabaseName(kPrefix, "Error") +
                      "/_all_docs?include_docs=true";
        // Asked without a login in both rounds. The report itself may be visible here, but not the
        // address that belongs to it.
        auto shown = net::perform(reports);
        ASSERT_TRUE(shown) << shown.error();
        EXPECT_EQ(shown->text().find("a@example.com"), std::string::npos);
    }

    // Reads of progress and reports, raw and through the game's client, with
    // the second device's login and without any: none shows Alice's.
    if (perUser()) {
        // Alice's own database is tried as a listing, as a change feed and by the exact document
        // names, so knowing the names must not help either. The shared databases and the list of
        // all databases follow.
        const std::string own = db::couchUserDatabase(kIdA);
        const std::string reportId = db::couchPrivateDocId(kPrefix, "Error", "Alice_0_1_2/text");
        const std::vector<std::string> raw = {
            own + "/_all_docs?include_docs=true",
            own + "/_changes?include_docs=true",
            own + "/" + net::urlEncode(db::couchPrivateDocId(kPrefix, "New_Data_Saved", kIdA)),
            own + "/" + net::urlEncode(reportId),
            db::couchDatabaseName(kPrefix, "New_Data_Saved") + "/_all_docs?include_docs=true",
            db::couchDatabaseName(kPrefix, "Error") + "/_all_docs?include_docs=true",
            "_all_dbs",
        };
        // Left empty for the round without a login.
        db::Credentials none;
        for (const db::Credentials* login : {&logins[kIdB], &none}) {
            for (const std::string& path : raw) {
                net::Request peek;
                peek.url = s_server->url() + "/" + path;
                auto r = db::performWithLogin(peek, *login, s_server->url() + "/");
                ASSERT_TRUE(r) << r.error();
                // A 404 would fail this check too: the answer has to be a refusal, not a hint
                // about what exists.
                EXPECT_TRUE(r->status == 401 || r->status == 403)
                    << path << " by " << login->user << ": " << r->status;
                // "typo" stands in Alice's report and "Score" in her progress, both written at the
                // start of this test, so either word in an answer means that her data was shown.
                EXPECT_EQ(r->text().find("typo"), std::string::npos) << path;
                EXPECT_EQ(r->text().find("Score"), std::string::npos) << path;
            }
            auto client = open(*login);
            for (const std::string& path : std::vector<std::string>{progressA, "New_Data_Saved",
                                                                    "Error", "Error/Alice_0_1_2"}) {
                auto got = client->reference(path).getNow();
                // A refused read, a missing node and an empty one all count as showing nothing, so
                // the client may answer in any of these ways.
                const std::string shown = got && got->exists() ? got->rawJson() : "";
                EXPECT_EQ(shown.find("typo"), std::string::npos) << path << " by " << login->user;
                EXPECT_EQ(shown.find("Score"), std::string::npos) << path << " by " << login->user;
            }
        }
    }

    // Must list the nodes in the same order as the first copy, because the two arrays are compared
    // element by element.
    json after = {read("New_Data_Saved"), read("Error"), read("Lobby5"), read("chabakaData"),
                  read("Firebase_Controller")};
    // Drops the reports that are new since the first copy, such as Bob_0_1_4. Alice_0_1_2 was
    // there before, so it stays and a change to it would still show.
    if (perUser()) // the second device's own reports aside
        for (auto it = after[1].begin(); it != after[1].end();)
            it = before[1].contains(it.key()) ? std::next(it) : after[1].erase(it);
    EXPECT_EQ(after, before);
    // Also compared with the literal, because two copies that both came back null would be equal
    // to each other.
    EXPECT_EQ(read(progressA), progress);
}

// Two copies of a room that took one write each (a cluster's race, made here
// with the operator's login): the member whose entry the store's pick lacks
// brings it in through the rules; no device may remove a revision, and the
// operator's `rooms resolve` removes the losing one, keeping both entries.
TEST_F(CouchSecurityTest, ConflictingCopiesOfARoomAreMergedThroughTheRules) {
    if (test::couchKind() == test::CouchKind::Pouchdb)
        GTEST_SKIP() << "the peer keeps no conflicting revisions";
    const Room room = freshRoom("Split", "Alice", kIdA);
    ASSERT_EQ(now([&](auto h) { createRoom(a->reference(gamePath("Split")), room, h); }).outcome,
              RoomWrite::Written);
    ASSERT_EQ(now([&](auto h) {
                  joinRoom(b->reference(gamePath("Split")), entry("Bob", kIdB), h);
              }).outcome,
              RoomWrite::Written);
    // The room's name decides which bucket it is stored in, so raw requests must work out the same
    // bucket as the game's client does.
    const std::string bucket =
        s_server->url() + "/" + db::couchBucketName(kPrefix, "Lobby5", db::couchBucketOf("Split"));
    // The document's name contains a slash. Unencoded, CouchDB would read the second part as the
    // name of an attachment.
    const std::string doc = bucket + "/" + net::urlEncode("Split/Game");
    // Sends a raw request with the admin login and parses the answer. A null body is for reads; a
    // failed request is recorded and gives null.
    auto call = [&](const std::string& method, const std::string& url, const json* body) {
        net::Request r;
        r.method = method;
        r.url = url;
        r.user = "admin";
        r.password = s_password;
        r.headers = {"Accept: application/json", "Content-Type: application/json"};
        if (body)
            r.body = body->dump();
        auto got = net::perform(r);
        EXPECT_TRUE(got) << got.error();
        return got ? json::parse(got->text(), nullptr, false) : json();
    };
    const json stored = call("GET", doc, nullptr);
    const std::string rev = stored.value("_rev", "");
    // A revision is a number, a dash and a hash. For a revision starting with "2-" this gives 2,
    // and the copies below become generation 3.
    const int generation = std::stoi(rev.substr(0, rev.find('-')));
    // Builds a sibling revision: both copies name the stored revision as their parent and have the
    // same generation, so neither follows from the other. The mark, repeated 32 times, serves as
    // the hash.
    auto copy = [&](std::size_t member, int count, char mark) {
        json value = stored["value"];
        json& players = value["players"];
        // The list may be stored as an array or as an object with number keys, so the member is
        // looked up in whichever form is there.
        json& p = players.is_array() ? players[member] : players[std::to_string(member)];
        p["TotalCharacters"] = 10;
        p["TotalCorrectCharacters"] = count;
        return json{{"_id", "Split/Game"},
                    {"_rev", std::to_string(generation + 1) + "-" + std::string(32, mark)},
                    {"_revisions",
                     {{"start", generation + 1},
                      {"ids", {std::string(32, mark), rev.substr(rev.find('-') + 1)}}}},
                    {"value", value}};
    };
    // Alice's 5 letters in one copy, Bob's 4 in the other, which CouchDB shows.
    const json race = {{"new_edits", false}, {"docs", {copy(0, 5, 'a'), copy(1, 4, 'b')}}};
    // With new_edits false the server stores the given revisions as they are and keeps both. A
    // normal write would refuse the second one as a conflict. At equal generation the greater hash
    // is shown, so the "b" copy, which is Bob's, wins.
    call("POST", bucket + "/_bulk_docs", &race);
    // Alice's count comes first and Bob's second; at() throws if a member has been lost.
    auto counts = [&](const json& d) {
        const Room r = *readRoom(d.value("value", json()));
        return std::pair{r.players.at(0).TotalCorrectCharacters,
                         r.players.at(1).TotalCorrectCharacters};
    };
    auto conflicts = [&] {
        // Counts the revisions that lost. CouchDB leaves the field out when there are none, which
        // gives the empty default and a size of 0.
        return call("GET", doc + "?conflicts=true", nullptr)
            .value("_conflicts", json::array())
            .size();
    };
    ASSERT_EQ(conflicts(), 1u);
    // Bob's copy is the one shown, and in it Alice still has the 0 she created the room with.
    ASSERT_EQ(counts(call("GET", doc, nullptr)), (std::pair{0, 4}));

    // Bob's device reads the room first: its merge would write Alice's entry,
    // which the rules refuse. That is logged once for these revisions, with
    // what to run, however often the device sees the conflict again.
    auto refusals = [] {
        // Counts matching lines and does not just ask whether one exists, because the test must
        // notice a second one.
        const auto lines = log::captured();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("revisions of Lobby5/Split/Game not merged") != std::string::npos;
        });
    };
    // Taken before the first read, so lines logged earlier do not matter.
    const auto before = refusals();
    for (int look = 0; look < 3; ++look) {
        auto seen = b->reference(gamePath("Split")).getNow();
        ASSERT_TRUE(seen && seen->exists());
        // The value handed to the caller is already merged: Alice has 5 here although the stored
        // document still says 0. The refusal concerns writing that merge back.
        EXPECT_EQ(readRoom(seen->value())->players.at(0).TotalCorrectCharacters, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(3500)); // past the merge's wait
        // Waits for writes still under way, so that a refusal is in the log before it is counted.
        b->flush();
        EXPECT_EQ(refusals(), before + 1) << look;
    }
    EXPECT_TRUE(log::contains("chabaka-admin rooms resolve"));
    // Alice's device merges her entry in.
    auto seen = a->reference(gamePath("Split")).getNow();
    ASSERT_TRUE(seen && seen->exists());
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    a->flush();
    // Alice's entry is her own to write, so the same merge that was refused for Bob goes through
    // from her device.
    EXPECT_EQ(counts(call("GET", doc, nullptr)), (std::pair{5, 4}));
    EXPECT_EQ(conflicts(), 1u) << "a device removes no revision";

    operatorRuns({"rooms", "resolve"});
    EXPECT_EQ(conflicts(), 0u);
    // Removing the losing revision changes no count, since Alice's 5 letters were merged into the
    // shown copy before.
    EXPECT_EQ(counts(call("GET", doc, nullptr)), (std::pair{5, 4}));
}

TEST_F(CouchSecurityTest, ATakenNameWithAnotherPasswordIsNotLetIn) {
    // Someone signed up under this device's name first: the device's writes
    // fail with a reason in the log instead of landing under another login.
    const std::string id(40, 'd');
    // Another folder means another login file, so this account has the same name but a password of
    // its own.
    auto squatter = db::DeviceAccount::open(*s_dir / "squatter" / "login.json", id);
    ASSERT_TRUE(squatter);
    // Signing up is done at the root of the server, without the database prefix, because user
    // accounts belong to the server as a whole.
    ASSERT_TRUE((*squatter)->signUp(s_server->url() + "/"));
    ASSERT_TRUE(admin()->reference("Firebase_Controller/Version").setNow(4));
    // Opens its own login file for the same identifier, with a password that the server does not
    // know for this name.
    auto d = device(id);
    EXPECT_FALSE(d->reference("New_Data_Saved/" + id).setNow(1));
    EXPECT_TRUE(log::contains("the name is taken on the server"));
    // What anyone may read is still read: the player is not stuck on the loader.
    auto settings = d->reference("Firebase_Controller/Version").getNow();
    ASSERT_TRUE(settings) << settings.error();
    // This is the value the operator stored above, read by a device whose login does not work.
    EXPECT_EQ(settings->value(), 4);
}

// A player brings the data folder to a new device: the account names the old
// identifier, and the old device's login comes along in server_login.json.
// The new device reads the copy kept under the old identifier with it, and
// keeps writing under its own; a device without that login reads nothing.
TEST_F(CouchSecurityTest, TheOldCopyIsReadOnANewDeviceWithTheLoginBroughtAlong) {
    const json progress = {{"levelInfos", {{{"chabakaInfos", {{{"Level", 7}}}}}}}};
    ASSERT_TRUE(a->reference("New_Data_Saved/" + kIdA).setNow(progress));
    const std::string newId(40, 'e');
    const auto folder = *s_dir / "moved";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(*s_dir / kIdA / "server_login.json", folder / "server_login.json",
                               std::filesystem::copy_options::overwrite_existing);
    // The file names kIdA while the device is newId. The device gets a login of its own, and the
    // old one is kept beside it.
    auto moved = db::DeviceAccount::open(folder / "server_login.json", newId);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ((*moved)->credentials().user, newId);
    // A second start still has the old login.
    moved = db::DeviceAccount::open(folder / "server_login.json", newId);
    ASSERT_TRUE(moved) << moved.error();
    // Earlier logins are kept by device identifier. The account was just opened again from the
    // file, so finding the old one shows that it was saved and not merely held in memory.
    EXPECT_EQ((*moved)->credentials().earlier.count(kIdA), 1u);
    auto d = open((*moved)->credentials());
    // The path belongs to the old identifier, so the client has to use the earlier login for it
    // although the connection was opened as newId.
    auto old = d->reference("New_Data_Saved/" + kIdA).getNow();
    ASSERT_TRUE(old) << old.error();
    ASSERT_TRUE(old->exists());
    EXPECT_EQ(json::parse(old->rawJson()), progress);
    // The same connection writes under its own identifier with the new login, so both logins are
    // in use side by side.
    ASSERT_TRUE(d->reference("New_Data_Saved/" + newId).setNow(progress));
    EXPECT_EQ(read("New_Data_Saved/" + newId), progress);
    if (perUser()) {
        auto other = b->reference("New_Data_Saved/" + kIdA).getNow();
        EXPECT_TRUE(!other || !other->exists());
    }
    EXPECT_FALSE(log::contains(logins[kIdA].password));
}

// Copies written before `secure` turned per-user databases on move into each
// signed-up device's own database, where the device finds them.
TEST_F(CouchSecurityTest, SecureMovesEarlierCopiesIntoEachDevicesOwnDatabase) {
    if (!perUser())
        GTEST_SKIP() << "the peer has no per-user databases";
    ASSERT_TRUE(a->reference("New_Data_Saved/" + kIdA + "/x").setNow(1)); // signed up
    const std::string shared = db::couchDatabaseName(kPrefix, "New_Data_Saved");
    net::Request put;
    put.method = "PUT";
    // Stored by a raw request, because the game's client would put it into the device's own
    // database. The name is the device identifier, a slash and "earlier".
    put.url = s_server->url() + "/" + shared + "/" + net::urlEncode(kIdA + "/earlier");
    put.user = "admin";
    put.password = s_password;
    put.headers = {"Content-Type: application/json"};
    // The value holds element "0" with Old set to 3, so the game's path to it continues from the
    // document's name: earlier/0/Old.
    put.body = json{{"value", {{"0", {{"Old", 3}}}}}}.dump();
    auto made = net::perform(put);
    ASSERT_TRUE(made && made->status == 201) << (made ? made->text() : made.error());
    const std::string said = operatorRuns({"secure"});
    // Exactly one, as a copy in the shared database exists for Alice alone; progress written after
    // securing is already in the devices' own databases.
    EXPECT_NE(said.find("moved the progress of 1 devices"), std::string::npos) << said;
    EXPECT_NE(said.find("read by server admins only"), std::string::npos) << said;
    auto moved = a->reference("New_Data_Saved/" + kIdA + "/earlier/0/Old").getNow();
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(moved->value(), 3);
    // The copy must be gone from the shared database: a move, not a second copy.
    EXPECT_FALSE(databaseHolds(shared, "Old"));
}

TEST_F(CouchSecurityTest, SecureCommandTakesAnAdminLoginOnACouchServer) {
    // One run of the command: where it connects and as whom, the exit code, and a piece of text
    // expected in its output or errors.
    struct Case {
        std::string db, user, password;
        int exit;
        std::string says;
    };
    const std::string sqlite = "sqlite:" + (*s_dir / "cloud.sqlite").string();
    // The exit code tells the kinds of failure apart: 2 when the command cannot be run this way at
    // all, for a local file or without a login, and 1 when the server does not accept the login as
    // an admin.
    const std::vector<Case> cases = {
        {sqlite, "admin", s_password, 2, "embedded store is a local file"},
        {address(), "", "", 2, "needs a server admin's login"},
        {address(), kIdA, logins[kIdA].password, 1, "not a server admin"},
        {address(), "admin", "wrong", 1, "not a server admin"},
        {address(), "admin", s_password, 0, "secured Lobby5"},
    };
    for (const auto& c : cases) {
        Environment env = {{"HOME", s_dir->path().string()},
                           {"XDG_CONFIG_HOME", (*s_dir / "config").string()},
                           {"XDG_DATA_HOME", (*s_dir / "share").string()},
                           {"CHABAKA_DB_USER", c.user},
                           {"CHABAKA_DB_PASSWORD", c.password}};
        std::ostringstream out, err;
        EXPECT_EQ(admin::run({"--db", c.db, "secure"}, env, out, err), c.exit) << c.says;
        EXPECT_NE((out.str() + err.str()).find(c.says), std::string::npos)
            << out.str() << err.str();
        // An empty password would be found in any text, so the check applies just to cases that
        // have one. It holds for failed runs too: no message may repeat the password.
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
    if (test::couchKind() != test::CouchKind::Pouchdb)
        GTEST_SKIP() << "CouchDB 3 has no admin party";
    CHABAKA_NEED_COUCHDB(url);
    test::Watchdog dog(60);
    test::TempDir dir;
    const std::string id(40, 'd');
    // A new prefix gives this run databases of its own, so the first write finds none and has to
    // create one.
    const std::string address = url + "/" + test::freshCouchPrefix("party");
    auto account = db::DeviceAccount::open(dir / "server_login.json", id);
    ASSERT_TRUE(account) << account.error();
    auto device = db::Database::open(address, (*account)->credentials());
    ASSERT_TRUE(device) << device.error();
    const json progress = {{"Characters", "abc"}, {"stars", 3}};
    ASSERT_TRUE((*device)->reference("New_Data_Saved/" + id).setNow(progress));

    // Opened without a login, which is enough to read on a server in admin party. It is a separate
    // connection, so the progress must come from the server.
    auto other = db::Database::open(address);
    ASSERT_TRUE(other) << other.error();
    auto read = (*other)->reference("New_Data_Saved/" + id).getNow();
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(json::parse(read->rawJson()), progress);
}

} // namespace
} // namespace chabaka
