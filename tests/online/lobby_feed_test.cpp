// What a player's client follows: in a room, that room only, however the
// other rooms come, go and type; in the lobby, every room, its tiles redrawn
// a few times a second at most; and the lobby shown again catches up.
#include "RoomFixture.h"

#include <algorithm>

namespace chabaka::online::test {
namespace {

class LobbyFeedTest : public RoomTest {};

TEST_P(LobbyFeedTest, APlayerInARoomHearsOnlyItAndTheLobbyCatchesUpWhenShownAgain) {
    auto feeds = std::make_shared<db::test::FeedCounter::Tally>();
    Client& alice = add("alice", /*deleteWhenAlone=*/false, {2026, 3, 2}, feeds);
    Client& carol = add("carol", /*deleteWhenAlone=*/false);
    alice.openLobby();
    carol.openLobby();
    carol.createRoom("Old");
    ASSERT_TRUE(waitUntil([&] { return carol.inGrid() && alice.tile("Old"); }));
    alice.createRoom("Mine");
    ASSERT_TRUE(waitUntil([&] { return alice.inGrid(); }));
    runFor(0.5);
    alice.database->flush();
    feeds->clear();

    // While Alice plays, Carol types in her room, which is then removed, and
    // opens another one.
    carol.fillAnswers(1);
    ASSERT_TRUE(waitUntil([&] {
        auto r = stored(carol, "Old");
        return r && r->players[0].TotalCorrectCharacters == 4;
    }));
    carol.leaveRoom();
    ASSERT_TRUE(carol.database->reference(roomPath("Old")).removeNow());
    carol.createRoom("New");
    ASSERT_TRUE(waitUntil([&] { return carol.inGrid(); }));
    alice.fillAnswers(1);
    ASSERT_TRUE(waitUntil([&] {
        auto r = stored(alice, "Mine");
        return r && r->players[0].TotalCorrectCharacters == 4;
    }));
    // The feed brings changes in order: once it brought Alice's last write,
    // a row of Carol's rooms, written before, would have come too.
    auto probe = db::test::openStore(address);
    ASSERT_NE(probe, nullptr);
    ASSERT_TRUE(db::test::fedUpTo(*alice.database, *feeds, *probe, {gamePath("Mine")}));
    for (const std::string& id : feeds->all()) {
        if (id.starts_with("Lobby5")) {
            EXPECT_TRUE(id.starts_with("Lobby5/Mine/")) << "a row of another room: " << id;
        }
    }

    alice.leaveRoom();
    ASSERT_TRUE(alice.inLobby());
    ASSERT_TRUE(waitUntil([&] { return alice.tile("New") && alice.tile("Mine"); }));
    ASSERT_TRUE(waitUntil([&] { return alice.tile("Old") == nullptr; }));
    const auto& names = alice.online().lobbyManager->RoomsName;
    EXPECT_EQ(std::count(names.begin(), names.end(), "Old"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "New"), 1);
}

// A member typing as fast as the store takes it: a tile in the lobby of
// another player redraws a few times a second, and ends on the last count.
TEST_P(LobbyFeedTest, ATileRedrawsAFewTimesASecondHoweverFastTheMembersType) {
    auto feeds = std::make_shared<db::test::FeedCounter::Tally>();
    Client& alice = add("alice", /*deleteWhenAlone=*/true, {2026, 3, 2}, feeds);
    Client& carol = add("carol");
    alice.openLobby();
    carol.openLobby();
    carol.createRoom("Fast");
    ASSERT_TRUE(waitUntil([&] { return carol.inGrid() && alice.tile("Fast"); }));
    CurrentRoom* tile = alice.tile("Fast");
    auto count = carol.database->reference(gamePath("Fast") + "/players/0/TotalCorrectCharacters");
    constexpr int kPresses = 30; // over 30 frames: half a second of game time
    auto probe = db::test::openStore(address);
    ASSERT_NE(probe, nullptr);
    int redraws = 0;
    std::string shown = tile->First_score->text;
    for (int i = 1; i <= kPresses; ++i) {
        ASSERT_TRUE(count.setNow(i));
        ASSERT_TRUE(db::test::fedUpTo(*alice.database, *feeds, *probe, {gamePath("Fast")}));
        alice.step();
        if (tile->First_score->text != shown) {
            shown = tile->First_score->text;
            ++redraws;
        }
    }
    EXPECT_LE(redraws, 3) << "0.5 s at four redraws a second";
    EXPECT_GE(redraws, 1);
    ASSERT_TRUE(waitUntil([&] { return tile->First_score->text.starts_with("30 / "); }))
        << tile->First_score->text;
}

INSTANTIATE_TEST_SUITE_P(Stores, LobbyFeedTest,
                         ::testing::Values(StoreKind{"sqlite"}, StoreKind{"couch"}), storeName);

} // namespace
} // namespace chabaka::online::test
