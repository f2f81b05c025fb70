// Rooms that another client writes badly: a peer that writes whole room
// records from its own copy (as a client of the plain record shapes does),
// or writes what no game would. Real game clients on a real store.
#include "RoomFixture.h"

#include "core/Json.h"
#include "platform/ui/Layout.h"

#include <cstdio>

namespace chabaka::online::test {

namespace {

class FairRoomTest : public RoomTest {
protected:
    // The peer: raw JSON into the room, as another client would write it.
    void peerWrites(Client& via, const std::string& path, const nlohmann::ordered_json& value) {
        const Status s = via.database->reference(path).setNow(value);
        ASSERT_TRUE(s) << s.error();
    }
    static Player_Winer winner(const std::string& name, int score) {
        return Player_Winer{true, name, score, roomTimeStamp(std::chrono::system_clock::now())};
    }
};

} // namespace

TEST_P(FairRoomTest, AWinnerWhoIsNoCompleteMemberIsIgnoredAndTheFirstRealFinisherWins) {
    Client& alice = add("alice");
    Client& bob = add("bob");
    everyoneIn("Fair");
    alice.fillAnswers(1);
    ASSERT_TRUE(waitUntil([&] {
        auto r = stored(bob, "Fair");
        return r && r->players[0].TotalCorrectCharacters == 4;
    }));
    // No member of that name; a member 4 letters short of 10.
    for (const Player_Winer& fake : {winner("mallory", 10), winner("alice", 10)}) {
        peerWrites(bob, gamePath("Fair") + "/player_Winer", chabaka::toJson(fake));
        runFor(0.5);
        EXPECT_TRUE(alice.inGrid() && bob.inGrid()) << fake.WinerName;
        EXPECT_FALSE(alice.winnerPanel() || alice.loserPanel() || bob.winnerPanel() ||
                     bob.loserPanel())
            << fake.WinerName;
    }
    // The race goes on: Bob completes the grid and wins over the fake record.
    bob.fillAnswers(3);
    ASSERT_TRUE(waitUntil([&] { return bob.winnerPanel() && alice.loserPanel(); }));
    auto room = stored(alice, "Fair");
    EXPECT_EQ(room->player_Winer.WinerName, "bob");
    EXPECT_EQ(room->player_Winer.WinerScore, 10);
    EXPECT_EQ(alice.online().winner->Text_Losser_Panel->text, "Mr: bob");
}

TEST_P(FairRoomTest, AFinishErasedByAStaleWholeRecordIsWrittenBackAtOnce) {
    Client& alice = add("alice");
    Client& bob = add("bob");
    everyoneIn("Erase");
    ASSERT_TRUE(waitUntil([&] {
        auto r = stored(alice, "Erase");
        return r && r->players.size() == 2 && r->players[1].TotalCharacters == 10;
    }));
    const Room stale = *stored(alice, "Erase"); // the peer's copy, from before the finish
    bob.fillAnswers(3);
    ASSERT_TRUE(waitUntil([&] { return bob.winnerPanel() && alice.loserPanel(); }));

    // The peer writes its copy back: Bob's count at 0, no winner. Nobody
    // presses a key; Bob's game writes its entry and its finish back.
    peerWrites(alice, gamePath("Erase"), roomJson(stale));
    ASSERT_TRUE(waitUntil(
        [&] {
            auto r = stored(alice, "Erase");
            return r && r->player_Winer.onbe_player_finished &&
                   r->players[1].TotalCorrectCharacters == 10;
        },
        5))
        << "the finish stays erased";
    auto room = stored(alice, "Erase");
    EXPECT_EQ(room->player_Winer.WinerName, "bob");
    runFor(0.3);
    // Neither takes the erasure for a new game.
    EXPECT_TRUE(bob.winnerPanel());
    EXPECT_TRUE(alice.loserPanel());
    EXPECT_FALSE(alice.shows(alice.online().winner->Losser_Replay_Button));
    EXPECT_FALSE(bob.shows(bob.online().winner->Winer_Replay_Button));
}

// The removal reaches an idle member through the room's feed, with no wait of
// the game's own; how fast a feed delivers is the room benchmarks' figure.
TEST_P(FairRoomTest, ARemovedRoomTakesIdleMembersBackToTheLobby) {
    Client& alice = add("alice");
    Client& bob = add("bob");
    everyoneIn("Idle");
    bob.tap(bob.online().onlineMenu->child("Chat")); // reading, not typing
    runFor(0.2);
    ASSERT_TRUE(alice.database->reference(roomPath("Idle")).removeNow());
    // Bob's message is read when he is back: it goes after a while, and
    // Alice, on a slow machine, may come back well after him.
    ASSERT_TRUE(waitUntil([&] { return bob.inLobby(); }));
    EXPECT_FALSE(bob.room().node().activeSelf());
    EXPECT_FALSE(bob.shows(bob.online().chatPanel));
    EXPECT_TRUE(bob.shows(&bob.online().message->node()));
    EXPECT_TRUE(waitUntil([&] { return alice.inLobby(); }));
    runFor(0.3);
    EXPECT_FALSE(stored(alice, "Idle")) << "nothing written back into the removed room";
}

TEST_P(FairRoomTest, ARoomRecordThatDoesNotReadIsMendedFromWhatReads) {
    Client& alice = add("alice");
    Client& bob = add("bob");
    everyoneIn("Broken");
    alice.fillAnswers(1);
    ASSERT_TRUE(waitUntil([&] {
        auto r = stored(bob, "Broken");
        return r && r->players[0].TotalCorrectCharacters == 4;
    }));
    // A player list given as a text: the record no longer reads.
    peerWrites(alice, gamePath("Broken") + "/players", "nobody");
    // Each member puts its own entry back; the rest of the room is kept.
    ASSERT_TRUE(waitUntil(
        [&] {
            auto r = stored(alice, "Broken");
            return r && r->players.size() == 2;
        },
        5))
        << "the record stays unreadable";
    const Room room = *stored(alice, "Broken");
    EXPECT_EQ(room.roomInfo.Name, "Broken");
    EXPECT_EQ(room.chabaka_Proposed.Total, 10);
    EXPECT_EQ(indexOfPlayer(room, "alice") >= 0
                  ? room.players[static_cast<std::size_t>(indexOfPlayer(room, "alice"))]
                        .TotalCorrectCharacters
                  : -1,
              4);
    EXPECT_GE(indexOfPlayer(room, "bob"), 0);
    // Writes go on as before.
    bob.fillAnswers(1);
    ASSERT_TRUE(waitUntil([&] {
        auto r = stored(alice, "Broken");
        const int b = r ? indexOfPlayer(*r, "bob") : -1;
        return b >= 0 && r->players[static_cast<std::size_t>(b)].TotalCorrectCharacters == 4;
    }));
}

TEST_P(FairRoomTest, ALobbyOfManyRoomsHasTilesOnlyForWhatIsInView) {
    Client& zed = add("zed");
    constexpr int kRooms = 400;
    nlohmann::ordered_json lobby = nlohmann::ordered_json::object();
    for (int i = 0; i < kRooms; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "R%04d", i);
        Room r;
        r.roomInfo = RoomInfo{name, "p", kMaxPlayers, 1};
        r.chabaka_Proposed = Chabaka_proposed{0, 1, 10};
        r.players = {Players{"p", "05/01/2025/09:07", 10, 0}};
        lobby[name]["Game"] = roomJson(r);
    }
    ASSERT_TRUE(zed.database->reference(kLobbyNode).setNow(lobby));
    zed.openLobby();
    LoobyManager& manager = *zed.online().lobbyManager;
    ASSERT_TRUE(waitUntil(
        [&] {
            return manager.room.size() == static_cast<std::size_t>(kRooms) &&
                   manager.reloadsPending() == 0 && !manager.roomInstintiated.empty();
        },
        30));
    runFor(0.1);
    EXPECT_LT(manager.roomInstintiated.size(), 30u);
    EXPECT_TRUE(zed.tile("R0000") && zed.tile("R0003"));
    EXPECT_FALSE(zed.tile("R0399"));
    // The list is as long as every room's tile would make it.
    ui::layoutNow(*zed.online().tiles);
    const Rect whole = zed.online().tiles->worldRect();
    EXPECT_GT(std::abs(whole.max.y - whole.min.y), manager.tileStride * (kRooms - 1));

    // Scrolled to the end: the last rooms get their tiles, the first lose theirs.
    zed.online().tiles->rect().anchoredPosition.y = manager.tileStride * kRooms;
    runFor(0.1);
    EXPECT_TRUE(zed.tile("R0399"));
    EXPECT_FALSE(zed.tile("R0000"));
    EXPECT_LT(manager.roomInstintiated.size(), 30u);
    // The tile on screen is a live one: a change of its room shows.
    Room changed = *stored(zed, "R0399");
    changed.players[0].TotalCorrectCharacters = 7;
    ASSERT_TRUE(zed.database->reference(gamePath("R0399")).setNow(roomJson(changed)));
    ASSERT_TRUE(waitUntil([&] {
        CurrentRoom* t = zed.tile("R0399");
        return t && t->First_score->text == "7 / 10";
    }));
}

INSTANTIATE_TEST_SUITE_P(Stores, FairRoomTest,
                         ::testing::Values(StoreKind{"sqlite"}, StoreKind{"couch"}), storeName);

} // namespace chabaka::online::test
