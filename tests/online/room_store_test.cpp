// The room updates that must not lose a member's write, raced by several
// clients on one real store.
#include "TestStore.h"
#include "online/RoomRecords.h"
#include "online/RoomStore.h"
#include "platform/db/Database.h"
#include "support/TempDir.h"
#include "support/Watchdog.h"
#include "rules/ConflictMerges.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>
#include <unistd.h>

namespace chabaka::online {
namespace {

// The suite's parameter. Its name picks the store in SetUp and also ends each test's name, so it
// must be unique and hold only letters, digits and underscores, as GoogleTest asks.
struct StoreName {
    std::string name;
};

// One fresh folder and one address per test, shared by all clients the test opens. That is what
// makes them race on the same room "R" instead of each having a store of its own.
class RoomStoreTest : public ::testing::TestWithParam<StoreName> {
protected:
    // Nothing else in the fixture fills `address`, and client() reads it, so this has to come
    // before any client is opened.
    void SetUp() override { CHABAKA_ROOM_STORE(GetParam().name, dir.path(), address); }
    // Each call opens one more client under the next number: 0, 1, 2 and so on. The counter is a
    // plain integer, so call this from the test's thread only, as atOnce does before it starts its
    // threads. A failed open is recorded and gives null.
    std::unique_ptr<db::Database> client() {
        auto d = db::Database::open(test::roomClientAddress(address, clientCount++));
        EXPECT_TRUE(d.ok()) << d.error();
        if (d) // merging as the game does
            rules::installConflictMerges(**d);
        return d ? std::move(*d) : nullptr;
    }
    // Runs the operation and waits for its outcome.
    template <typename Op> RoomWriteResult now(Op op) {
        // A promise cannot be copied. Sharing it lets the handler be copied and keeps the promise
        // alive until the last copy is gone. It takes one value, so an operation must report once.
        auto done = std::make_shared<std::promise<RoomWriteResult>>();
        auto f = done->get_future();
        op([done](const RoomWriteResult& r) { done->set_value(r); });
        return f.get();
    }
    // Every client starts its operation at the same moment.
    template <typename Op> std::vector<RoomWriteResult> atOnce(int n, Op op) {
        // The clients are opened before any thread starts, so the time an open takes does not
        // spread the race out. They also outlive the threads that use them.
        std::vector<std::unique_ptr<db::Database>> clients;
        for (int i = 0; i < n; ++i)
            clients.push_back(client());
        std::vector<std::future<RoomWriteResult>> results;
        std::atomic<int> ready{0};
        // Real threads are required here: a deferred task would only run at its get() and then
        // wait for others that had not started.
        for (int i = 0; i < n; ++i)
            results.push_back(std::async(std::launch::async, [&, i] {
                // A starting gate: with n = 2 the first thread counts 1 and yields until the
                // second makes it 2, then both go on together.
                ready++;
                while (ready.load() < n)
                    std::this_thread::yield();
                return now([&](RoomWriteHandler h) {
                    op(i, clients[static_cast<std::size_t>(i)]->reference(gamePath("R")), h);
                });
            }));
        // Collected in client order, not in order of finishing, so out[i] is the outcome of client
        // i. The tests name winners by this index.
        std::vector<RoomWriteResult> out;
        for (auto& r : results)
            out.push_back(r.get());
        return out;
    }
    // The stored room once `holds` is true of it, or after 10 s as it is.
    template <typename Holds> Room settled(Holds holds) {
        // The first read comes before any waiting, so a state that already holds costs no sleep. A
        // timeout is not reported, so the caller must still check the room it gets.
        Room room = stored();
        for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             !holds(room) && std::chrono::steady_clock::now() < end;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            room = stored();
        }
        return room;
    }
    // Reads through a new client each time, so the answer does not lean on anything the racing
    // clients hold. An absent room records a failure and gives an empty Room, so use this and
    // settled() only while the room should exist.
    Room stored() {
        auto snap = client()->reference(gamePath("R")).getNow();
        EXPECT_TRUE(snap && snap->exists());
        return snap && snap->exists() ? *readRoom(snap->value()) : Room{};
    }
    // The grid {0, 3, 10} matters to the tests: the sends and finishes below name the same one to
    // count as belonging to the game being played.
    static Room freshRoom(std::string admin) {
        Room r;
        r.roomInfo = RoomInfo{"R", admin, kMaxPlayers, 1};
        r.chabaka_Proposed = Chabaka_proposed{0, 3, 10};
        r.players = {Players{admin, "05/01/2025/09:07", 0, 0}};
        return r;
    }
    void create(const Room& r) {
        auto c = client();
        ASSERT_EQ(
            now([&](RoomWriteHandler h) { createRoom(c->reference(gamePath("R")), r, h); }).outcome,
            RoomWrite::Written);
    }

    // Declared first and so destroyed last: it is still there while the folder is being removed.
    chabaka::test::Watchdog watchdog{120};
    chabaka::test::TempDir dir;
    std::string address;
    std::size_t clientCount = 0;
};

int count(const std::vector<RoomWriteResult>& rs, RoomWrite w) {
    return static_cast<int>(
        std::count_if(rs.begin(), rs.end(), [w](const auto& r) { return r.outcome == w; }));
}

TEST_P(RoomStoreTest, TwoCreationsOfOneNameAtOnceMakeOneRoom) {
    auto results = atOnce(2, [](int i, db::DatabaseReference ref, RoomWriteHandler h) {
        createRoom(ref, freshRoom("p" + std::to_string(i)), h);
    });
    ASSERT_EQ(count(results, RoomWrite::Written), 1);
    ASSERT_EQ(count(results, RoomWrite::Exists), 1);
    // Client i creates the room with admin "p" + i, so the index of the one Written result tells
    // whose record must be stored: results[1] means "p1".
    const int winner = results[0].outcome == RoomWrite::Written ? 0 : 1;
    EXPECT_EQ(stored().roomInfo.Admin, "p" + std::to_string(winner));
}

TEST_P(RoomStoreTest, JoinsAtOnceAllGetInAndAFullRoomRefusesInsideTheUpdate) {
    create(freshRoom("admin"));
    auto results = atOnce(8, [](int i, db::DatabaseReference ref, RoomWriteHandler h) {
        joinRoom(ref, Players{"j" + std::to_string(i), "05/01/2025/09:07", 0, 0}, h);
    });
    // On a cluster a join may find itself already merged in by another
    // client: in, with nothing left to write.
    EXPECT_EQ(count(results, RoomWrite::Written) + count(results, RoomWrite::Unchanged), 8) << [&] {
        // GoogleTest evaluates the message only when the check fails.
        std::string all;
        for (const auto& res : results)
            all += std::string(describe(res.outcome)) + "; ";
        return all;
    }();
    // A cluster's copies may take a moment to agree.
    Room r = settled([](const Room& room) { return room.players.size() == 9u; });
    EXPECT_EQ(r.players.size(), 9u);
    // The count is stored beside the list, so each join has to keep the two in step: the admin and
    // eight joins make 9 in both.
    EXPECT_EQ(r.roomInfo.playersCount, 9);
    // Coming back under a known name writes nothing.
    auto c = client();
    auto again = now([&](RoomWriteHandler h) {
        joinRoom(c->reference(gamePath("R")), Players{"j3", "x", 0, 0}, h);
    });
    EXPECT_EQ(again.outcome, RoomWrite::Unchanged);
    // The cast turns a negative index into a huge number, so this one check guards both ends
    // before the lookup. The list read earlier still fits, because the repeated join wrote
    // nothing.
    ASSERT_LT(static_cast<std::size_t>(again.index), r.players.size());
    EXPECT_EQ(r.players[static_cast<std::size_t>(again.index)].Name, "j3");
    // Fill it to 30, then two more at once: both refused.
    for (int i = 9; i < 30; ++i)
        now([&](RoomWriteHandler h) {
            // One client joins in turn, each join finished before the next: k9 to k29 are 21 names
            // on top of 9, which makes 30.
            joinRoom(c->reference(gamePath("R")), Players{"k" + std::to_string(i), "", 0, 0}, h);
        });
    auto late = atOnce(2, [](int i, db::DatabaseReference ref, RoomWriteHandler h) {
        joinRoom(ref, Players{"late" + std::to_string(i), "", 0, 0}, h);
    });
    EXPECT_EQ(count(late, RoomWrite::Full), 2);
    EXPECT_EQ(settled([](const Room& room) { return room.players.size() == 30u; }).players.size(),
              30u);
}

TEST_P(RoomStoreTest, TwoFinishesAtOnceRecordOneWinner) {
    Room r = freshRoom("a");
    r.players = {Players{"a", "", 10, 10}, Players{"b", "", 10, 10}, Players{"c", "", 10, 9}};
    create(r);
    auto results = atOnce(3, [](int i, db::DatabaseReference ref, RoomWriteHandler h) {
        const std::string name(1, static_cast<char>('a' + i));
        // The score sent is 0 while 10 is expected in the store, so the score has to come from the
        // member's stored entry, not from the caller.
        recordWinner(ref, Player_Winer{true, name, 0, "05/01/2025/09:08"},
                     Chabaka_proposed{0, 3, 10}, h);
    });
    ASSERT_EQ(count(results, RoomWrite::Written), 1);
    // c has 9 of 10 and may run before or after the winner is recorded. Either outcome will do, as
    // long as it is not Written.
    EXPECT_EQ(results[2].outcome == RoomWrite::Refused || results[2].outcome == RoomWrite::Stale,
              true)
        << "c's entry is not complete";
    const int first = results[0].outcome == RoomWrite::Written ? 0 : 1;
    Room after = settled([](const Room& room) { return room.player_Winer.onbe_player_finished; });
    EXPECT_EQ(after.player_Winer.WinerName, std::string(1, static_cast<char>('a' + first)));
    EXPECT_EQ(after.player_Winer.WinerScore, 10);
}

TEST_P(RoomStoreTest, TheSendWritesOnlyItsOwnEntryForTheGridBeingPlayed) {
    Room r = freshRoom("a");
    r.players = {Players{"a", "", 10, 2}, Players{"b", "", 10, 5}};
    create(r);
    auto c = client();
    auto ref = c->reference(gamePath("R"));
    const Chabaka_proposed playing{0, 3, 10};
    auto send = [&](Players p, Chabaka_proposed g) {
        return now([&](RoomWriteHandler h) { sendOwnEntry(ref, p, g, h); });
    };
    auto res = send(Players{"b", "t", 10, 7}, playing);
    EXPECT_EQ(res.outcome, RoomWrite::Written);
    // The index is the entry's place in the stored list, where b comes second.
    EXPECT_EQ(res.index, 1);
    Room s = stored();
    EXPECT_EQ(s.players[0].TotalCorrectCharacters, 2);
    EXPECT_EQ(s.players[1].TotalCorrectCharacters, 7);
    // A last write of the previous game never counts in the next one.
    EXPECT_EQ(send(Players{"b", "t", 10, 9}, Chabaka_proposed{0, 2, 10}).outcome, RoomWrite::Stale);
    EXPECT_EQ(stored().players[1].TotalCorrectCharacters, 7);
    // An entry dropped by another client's whole-record write comes back.
    Room dropped = stored();
    // b is last in the list, so this drops exactly its entry. The next send has to put it back at
    // index 1.
    dropped.players.pop_back();
    ASSERT_TRUE(c->reference(gamePath("R")).setNow(roomJson(dropped)));
    res = send(Players{"b", "t", 10, 8}, playing);
    EXPECT_EQ(res.outcome, RoomWrite::Written);
    ASSERT_EQ(stored().players.size(), 2u);
    EXPECT_EQ(stored().players[1].Name, "b");
    // A removed room is never made again.
    ASSERT_TRUE(c->reference(roomPath("R")).removeNow());
    EXPECT_EQ(send(Players{"b", "t", 10, 9}, playing).outcome, RoomWrite::Gone);
    // (A cluster's listing may come from a copy that has not had the removal yet.)
    auto exists = [&] { return c->reference(roomPath("R")).getNow()->exists(); };
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         exists() && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Had the send above made the room again, it would still be there after the wait.
    EXPECT_FALSE(exists());
}

TEST_P(RoomStoreTest, ANewGameStartsFromTheStoredRecordOnce) {
    Room r = freshRoom("a");
    r.players = {Players{"a", "t1", 10, 10}, Players{"b", "t2", 10, 6}};
    r.player_Winer = Player_Winer{true, "a", 10, "05/01/2025/09:08"};
    create(r);
    // A member's progress written after the winner's last read is kept in the names and times.
    // Each draws its own grid, as members do.
    auto results = atOnce(2, [](int i, db::DatabaseReference ref, RoomWriteHandler h) {
        // Client 0 proposes {1, 1, 12} and client 1 {1, 2, 12}, so the stored grid shows which of
        // them started the game.
        startNewGame(ref, Chabaka_proposed{1, 1 + i, 12}, h);
    });
    ASSERT_EQ(count(results, RoomWrite::Written), 1);
    EXPECT_EQ(count(results, RoomWrite::Stale), 1);
    const int first = results[0].outcome == RoomWrite::Written ? 0 : 1;
    Room s = settled([](const Room& room) { return room.chabaka_Proposed.Level_Number == 1; });
    EXPECT_EQ(s.chabaka_Proposed, (Chabaka_proposed{1, 1 + first, 12}));
    EXPECT_FALSE(s.player_Winer.onbe_player_finished);
    // The last winner's name stays, while the flag, score and time are cleared.
    EXPECT_EQ(s.player_Winer.WinerName, "a");
    EXPECT_EQ(s.player_Winer.WinerScore, 0);
    EXPECT_EQ(s.player_Winer.Time, "");
    ASSERT_EQ(s.players.size(), 2u);
    for (const Players& p : s.players) {
        EXPECT_EQ(p.TotalCharacters, 12);
        EXPECT_EQ(p.TotalCorrectCharacters, 0);
    }
    EXPECT_EQ(s.players[1].Time, "t2");
}

// Runs each test once per store, under names ending in /sqlite and /couch.
INSTANTIATE_TEST_SUITE_P(Stores, RoomStoreTest,
                         ::testing::Values(StoreName{"sqlite"}, StoreName{"couch"}),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace chabaka::online
