// Rooms as players meet them: real game clients on one real store.
#include "RoomFixture.h"

#include "ui/StatusLine.h"

#include "online/ChatRecords.h"
#include "online/Creat_Chat.h"
#include "platform/net/PouchServer.h"

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "platform/engine/Node.h"
#include "social/GoogleAds.h"

namespace chabaka::online::test {

TEST_P(RoomTest, TwoPlayersRaceTheFirstFinisherWinsAndANewGameIsReplayed) {
    Client& alice = add("alice");
    Client& bob = add("bob");
    everyoneIn("Race");

    auto room = stored(alice, "Race");
    ASSERT_TRUE(room);
    EXPECT_EQ(room->roomInfo.Admin, "alice");
    EXPECT_EQ(room->roomInfo.MaxPlayers, 30);
    EXPECT_EQ(room->roomInfo.playersCount, 2);
    ASSERT_EQ(room->players.size(), 2u);
    EXPECT_EQ(room->chabaka_Proposed.Total, 10);
    // Both members entered the grid the room drew.
    EXPECT_EQ(alice.state->chabaka_Proposed, room->chabaka_Proposed);
    EXPECT_EQ(bob.state->chabaka_Proposed, room->chabaka_Proposed);

    // Alice's first answer reaches Bob's scoreboard.
    alice.fillAnswers(1);
    bob.tap(bob.online().onlineMenu->child("Scores"));
    ASSERT_TRUE(waitUntil([&] {
        auto rows = bob.scoreRows();
        return rows.size() == 2 && rows[0] == "1 alice 4/10";
    })) << (bob.scoreRows().empty() ? "" : bob.scoreRows()[0]);
    EXPECT_EQ(bob.scoreRows()[1], "2 bob 0/10");
    bob.tap(bob.online().onlineMenu->child("Scores")); // closed again: it covers the grid

    // Bob fills the whole grid first: he wins for everyone.
    bob.fillAnswers(3);
    ASSERT_TRUE(waitUntil([&] { return bob.winnerPanel() && alice.loserPanel(); }));
    room = stored(alice, "Race");
    EXPECT_TRUE(room->player_Winer.onbe_player_finished);
    EXPECT_EQ(room->player_Winer.WinerName, "bob");
    EXPECT_EQ(room->player_Winer.WinerScore, 10);
    EXPECT_EQ(alice.online().winner->Text_Losser_Panel->text, "Mr: bob");
    EXPECT_FALSE(alice.winnerPanel());
    // The loser panel covers Alice's grid: she cannot finish after Bob.
    EXPECT_EQ(ui::hitTest(*alice.engine,
                          alice.scene->grid.grid->AllTextQuestionOrmek.at(0)->node().worldCenter())
                  .node->path()
                  .rfind("Game/GridScreen/Grid/LoserPanel", 0),
              0u);

    // The win panel's choreography ends with the new-game control.
    Node* reset = bob.online().winner->Winer_Reset_Button;
    ASSERT_TRUE(waitUntil([&] { return bob.shows(reset); }));
    const Chabaka_proposed before = room->chabaka_Proposed;
    bob.tap(reset);
    ASSERT_TRUE(waitUntil([&] {
        auto r = stored(alice, "Race");
        return r && !r->player_Winer.onbe_player_finished;
    }));
    room = stored(alice, "Race");
    EXPECT_FALSE(room->chabaka_Proposed == before);
    EXPECT_EQ(room->player_Winer.WinerName, "bob"); // kept
    EXPECT_EQ(room->player_Winer.WinerScore, 0);
    for (const Players& p : room->players) {
        EXPECT_EQ(p.TotalCharacters, room->chabaka_Proposed.Total);
        EXPECT_EQ(p.TotalCorrectCharacters, 0);
    }

    // Both are offered the replay, still showing the last winner.
    Node* aliceReplay = alice.online().winner->Losser_Replay_Button;
    Node* bobReplay = bob.online().winner->Winer_Replay_Button;
    ASSERT_TRUE(waitUntil([&] { return alice.shows(aliceReplay) && bob.shows(bobReplay); }));
    EXPECT_FALSE(bob.shows(reset));
    EXPECT_EQ(alice.online().winner->Text_Losser_Panel->text, "Mr: bob");

    // Alice replays at once (no advert ready); Bob after a rewarded video.
    alice.tap(aliceReplay);
    ASSERT_TRUE(waitUntil([&] { return alice.inGrid(); }));
    EXPECT_FALSE(alice.loserPanel());
    EXPECT_EQ(alice.state->chabaka_Proposed, room->chabaka_Proposed);
    ASSERT_NE(alice.state->Current_ChabakaInfo, nullptr);
    EXPECT_EQ(alice.state->Current_ChabakaInfo->TotalCorrectCharacters, 0);

    bob.ads.videoReady = true;
    bob.tap(bobReplay);
    EXPECT_EQ(bob.ads.videos, 1);
    EXPECT_TRUE(bob.winnerPanel()); // waiting for the advert
    ASSERT_TRUE(bob.ads.pending);
    {
        auto play = bob.play();
        bob.ads.pending(true);
    }
    ASSERT_TRUE(waitUntil([&] { return bob.inGrid(); }));
    EXPECT_FALSE(bob.winnerPanel());

    // The new game counts from zero: Alice's first answer is her 4 again.
    alice.fillAnswers(1);
    ASSERT_TRUE(waitUntil([&] {
        auto r = stored(bob, "Race");
        return r && r->players[0].TotalCorrectCharacters == 4;
    }));
}

TEST_P(RoomTest, ThreeMembersScoreboardOrderAndStars) {
    Client& a = add("ann");
    Client& b = add("ben");
    Client& c = add("cat");
    everyoneIn("Trio");
    // Scores run against the joining order: ben has 8, cat 4 and ann 0, though ann came first. A
    // board left in joining order would fail.
    b.fillAnswers(2);
    c.fillAnswers(1);
    a.tap(a.online().onlineMenu->child("Scores"));
    EXPECT_TRUE(a.shows(a.online().scorePanel));
    // Waits on the two rows that depend on answers sent by other clients. Ann has answered
    // nothing, so her row is checked once, afterwards.
    ASSERT_TRUE(waitUntil([&] {
        auto rows = a.scoreRows();
        return rows.size() == 3 && rows[0] == "1 ben 8/10" && rows[1] == "2 cat 4/10";
    }));
    EXPECT_EQ(a.scoreRows()[2], "3 ann 0/10");
    (void)c;
}

TEST_P(RoomTest, LeavingAloneRemovesTheRoomOnlyWhenTheSettingSaysSo) {
    Client& alice = add("alice", /*deleteWhenAlone=*/true);
    Client& carl = add("carl", /*deleteWhenAlone=*/false);
    alice.openLobby();
    carl.openLobby();
    alice.createRoom("Solo");
    carl.createRoom("Kept");
    ASSERT_TRUE(waitUntil([&] { return alice.inGrid() && carl.inGrid(); }));

    carl.leaveRoom();
    EXPECT_TRUE(carl.inLobby());
    alice.leaveRoom();
    EXPECT_TRUE(alice.inLobby());
    EXPECT_FALSE(alice.room().node().activeSelf());
    ASSERT_TRUE(waitUntil([&] { return !stored(alice, "Solo"); }));
    runFor(0.3);
    EXPECT_TRUE(stored(alice, "Kept")) << "the setting is off for carl";
    // Its tile goes with the next reload.
    ASSERT_TRUE(waitUntil([&] { return carl.tile("Solo") == nullptr && carl.tile("Kept"); }));
}

TEST_P(RoomTest, TwoMembersLeavingKeepTheRoomAndComingBackWritesNothing) {
    Client& alice = add("alice");
    Client& bob = add("bob");
    everyoneIn("Pair");
    bob.leaveRoom();
    alice.leaveRoom();
    runFor(0.5);
    auto room = stored(alice, "Pair");
    ASSERT_TRUE(room) << "two entries: leaving never removes the room";
    ASSERT_TRUE(waitUntil([&] { return bob.tile("Pair") != nullptr; }));
    bob.join("Pair");
    ASSERT_TRUE(waitUntil([&] { return bob.inGrid(); }));
    EXPECT_EQ(stored(alice, "Pair")->roomInfo.playersCount, 2);
    EXPECT_EQ(stored(alice, "Pair")->players.size(), 2u); // back in his own entry
}

TEST_P(RoomTest, AMemberOfARemovedRoomIsTakenBackToTheLobby) {
    Client& alice = add("alice");
    Client& bob = add("bob");
    everyoneIn("Gone");
    ASSERT_TRUE(alice.database->reference(roomPath("Gone")).removeNow());
    // Bob's next save finds the room gone: back to the lobby, nothing recreated.
    runFor(0.3);
    // (A send still on its way may have found the room gone already, or may
    // find it while Bob types: his keys go with the grid.)
    try {
        if (bob.inGrid())
            bob.fillAnswers(1);
    } catch (const std::runtime_error& e) {
        EXPECT_FALSE(bob.inGrid()) << "typing failed in a grid still shown: " << e.what();
    }
    ASSERT_TRUE(waitUntil([&] { return bob.inLobby(); }));
    EXPECT_FALSE(bob.room().node().activeSelf());
    // The lobby, shown again, catches up with the room removed meanwhile.
    ASSERT_TRUE(waitUntil([&] { return bob.tile("Gone") == nullptr; }));
    runFor(0.3);
    EXPECT_FALSE(stored(alice, "Gone"));
}

TEST_P(RoomTest, AFullRoomIsRefused) {
    Client& zed = add("zed");
    Room full;
    full.roomInfo = RoomInfo{"Full", "p0", 30, 30};
    full.chabaka_Proposed = Chabaka_proposed{0, 1, 10};
    for (int i = 0; i < 30; ++i)
        full.players.push_back(Players{"p" + std::to_string(i), "05/01/2025/09:07", 10, 0});
    ASSERT_TRUE(zed.database->reference(gamePath("Full")).setNow(roomJson(full)));
    zed.openLobby();
    ASSERT_TRUE(waitUntil([&] { return zed.tile("Full") != nullptr; }));
    CurrentRoom* tile = zed.tile("Full");
    runFor(0.2);
    EXPECT_TRUE(zed.shows(tile->Locker));
    EXPECT_FALSE(tile->Join->interactable());
    tile->JoinToRoom(); // even a press that gets through
    runFor(0.3);
    EXPECT_TRUE(zed.inLobby());
    EXPECT_EQ(stored(zed, "Full")->players.size(), 30u);
}

TEST_P(RoomTest, RoomNamesAreCheckedAndReshaped) {
    Client& alice = add("alice", /*deleteWhenAlone=*/false);
    alice.openLobby();
    struct Case {
        std::string typed, notice;
    };
    for (const Case& c : {Case{"", "Name!!!"}, Case{"a.b", "Name!!!"}, Case{"x/y", "Name!!!"}}) {
        alice.createRoom(c.typed);
        EXPECT_EQ(alice.fieldText(), c.notice) << c.typed;
        EXPECT_FALSE(alice.online().form->button->interactable());
        runFor(2.9);
        EXPECT_EQ(alice.fieldText(), c.notice) << "still shown before 3 s";
        runFor(0.2);
        EXPECT_EQ(alice.fieldText(), "");
        EXPECT_EQ(alice.online().form->Placeholder->text, "Room Name...");
        EXPECT_TRUE(alice.online().form->button->interactable());
    }
    alice.createRoom("hello world");
    ASSERT_TRUE(waitUntil([&] { return alice.inGrid(); }));
    EXPECT_TRUE(stored(alice, "Hello world"));
    alice.leaveRoom();
    ASSERT_TRUE(waitUntil([&] { return alice.tile("Hello world") != nullptr; }));
    alice.createRoom("HELLO WORLD");
    EXPECT_EQ(alice.fieldText(), "Exist!!!");
    EXPECT_FALSE(alice.inGrid());
}

TEST_P(RoomTest, ANameTakenInTheDatabaseButNotYetInTheLobbyIsRefused) {
    Client& alice = add("alice");
    alice.openLobby();
    ASSERT_TRUE(waitUntil([&] { return alice.online().lobbyManager->reloadsPending() == 0; }));
    // Another client's room, written before our lobby heard of it.
    Room theirs;
    theirs.roomInfo = RoomInfo{"Taken", "zoe", 30, 1};
    theirs.players = {Players{"zoe", "05/01/2025/09:07", 0, 0}};
    alice.online().lobbyManager->setEnabled(false); // the list lags behind
    ASSERT_TRUE(alice.database->reference(gamePath("Taken")).setNow(roomJson(theirs)));
    alice.createRoom("taken");
    ASSERT_TRUE(waitUntil([&] { return alice.fieldText() == "Exist!!!"; }));
    EXPECT_FALSE(alice.inGrid());
    EXPECT_EQ(stored(alice, "Taken")->roomInfo.Admin, "zoe");
}

TEST_P(RoomTest, FromWeek17TheHomeButtonOffersTheRatingUntilRated) {
    struct Case {
        menus::CivilDate day;
        std::string rate;
        bool rating;
    };
    // 2026-04-18 is in week 16, 2026-04-19 (a Sunday) in week 17.
    for (const Case& c : {Case{{2026, 4, 18}, "", false}, Case{{2026, 4, 19}, "", true},
                          Case{{2026, 4, 19}, "Rated", false}}) {
        clients.clear();
        Client& alice = add("alice", false, c.day);
        if (!c.rate.empty()) {
            ASSERT_TRUE(alice.settings->setString(menus::kKeyRate, c.rate).ok());
        }
        alice.openLobby();
        alice.createRoom("R" + std::to_string(c.day.day) + c.rate);
        ASSERT_TRUE(waitUntil([&] { return alice.inGrid(); }));
        alice.leaveRoom();
        EXPECT_EQ(alice.shows(alice.scene->ratingPanel), c.rating) << c.day.day << c.rate;
        EXPECT_EQ(alice.inLobby(), !c.rating);
    }
}

// A room made during an outage: the player stays in the lobby, the status
// line says the game waits for the network, and the room is made once the
// network is back, without another press.
TEST_P(RoomTest, ACreateThatMeetsAnOutageWaitsAndGoesThroughWhenTheNetworkIsBack) {
    Client& alice = add("alice");
    alice.openLobby();
    runFor(0.5);
    alice.database->flush(); // the lobby follows the rooms
    alice.database->setOffline(true);
    alice.createRoom("Nowhere");
    Node* line = alice.scene->root->child("StatusLine");
    ASSERT_TRUE(waitUntil([&] { return alice.shows(line); }));
    EXPECT_EQ(alice.scene->statusLine->shown(), anim::StatusLine::kWaitingForNetwork);
    runFor(3);
    EXPECT_TRUE(alice.inLobby());
    EXPECT_FALSE(alice.room().node().activeSelf());
    alice.database->setOffline(false);
    ASSERT_TRUE(waitUntil([&] { return alice.inGrid(); }));
    EXPECT_TRUE(stored(alice, "Nowhere"));
    EXPECT_FALSE(alice.shows(line));
}

// Each room write that meets an outage (a join, a member's entry, a chat
// message, the winner's new game) waits while the status line says so, and
// is made once the network is back: nobody is left waiting for it.
TEST_P(RoomTest, RoomWritesThatMeetAnOutageAreMadeOnceTheNetworkIsBack) {
    Client& alice = add("alice");
    Client& bob = add("bob");
    everyoneIn("Gap");
    Client& carol = add("carol"); // joins below
    auto outage = [&](Client& c, const std::function<void()>& during) {
        c.database->flush();
        c.database->setOffline(true);
        during();
        Node* line = c.scene->root->child("StatusLine");
        EXPECT_TRUE(waitUntil([&] { return c.shows(line); })) << c.state->account.UserName.get();
        EXPECT_EQ(c.scene->statusLine->shown(), anim::StatusLine::kWaitingForNetwork);
        runFor(2); // a few failed tries
        c.database->setOffline(false);
    };

    // Join.
    carol.openLobby();
    ASSERT_TRUE(waitUntil([&] { return carol.tile("Gap") != nullptr; }));
    // The lobby settled: its tile follows the room.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(waitUntil([&] {
            CurrentRoom* t = carol.tile("Gap");
            return t && t->Roma.players.size() == 2 &&
                   carol.online().lobbyManager->reloadsPending() == 0;
        }));
        runFor(0.5);
        carol.database->flush();
    }
    outage(carol, [&] { carol.join("Gap"); });
    ASSERT_TRUE(waitUntil([&] { return carol.inGrid(); }));

    // A member's entry.
    outage(alice, [&] { alice.fillAnswers(1); });
    ASSERT_TRUE(waitUntil([&] {
        auto r = stored(bob, "Gap");
        return r && r->players[0].TotalCorrectCharacters == 4;
    }));

    // A chat message.
    outage(bob, [&] { bob.online().chatInput->Submit("bob_hello"); });
    ASSERT_TRUE(waitUntil([&] {
        auto snap = alice.database->reference(chatPath("Gap")).getNow();
        return snap && snap->exists() &&
               readChat(snap->value()).Messages.get() == std::vector<std::string>{"bob_hello"};
    }));

    // The new game: the others wait for it.
    bob.fillAnswers(3);
    ASSERT_TRUE(waitUntil([&] { return bob.winnerPanel() && alice.loserPanel(); }));
    Node* reset = bob.online().winner->Winer_Reset_Button;
    ASSERT_TRUE(waitUntil([&] { return bob.shows(reset); }));
    outage(bob, [&] { bob.tap(reset); });
    Node* replay = alice.online().winner->Losser_Replay_Button;
    ASSERT_TRUE(waitUntil([&] { return alice.shows(replay); }));
    auto room = stored(alice, "Gap");
    ASSERT_TRUE(room);
    EXPECT_FALSE(room->player_Winer.onbe_player_finished);
    for (Client* c : {&alice, &bob, &carol})
        EXPECT_FALSE(c->shows(c->scene->root->child("StatusLine")));
}

// The server itself goes away for a while as the winner starts a new game:
// the write waits and is made when the server is back, and the loser is
// offered the replay, as without the outage.
class RoomServerOutage : public RoomTest {
protected:
    void SetUp() override {
        log::clearCaptured();
        CHABAKA_NEED_COUCHDB(shared);
        const std::string error = server.start(serverDir / "data");
        ASSERT_EQ(error, "");
        address = server.url() + "/outage_";
    }
    chabaka::test::TempDir serverDir;
    chabaka::test::PouchServer server;
};

TEST_F(RoomServerOutage, ANewGameTappedWhileTheServerIsDownReachesEveryone) {
    Client& alice = add("alice");
    Client& bob = add("bob");
    everyoneIn("Down");
    bob.fillAnswers(3);
    ASSERT_TRUE(waitUntil([&] { return bob.winnerPanel() && alice.loserPanel(); }, 30));
    Node* reset = bob.online().winner->Winer_Reset_Button;
    ASSERT_TRUE(waitUntil([&] { return bob.shows(reset); }, 30));
    server.stop();
    bob.tap(reset);
    Node* line = bob.scene->root->child("StatusLine");
    ASSERT_TRUE(waitUntil([&] { return bob.shows(line); }, 30));
    EXPECT_EQ(bob.scene->statusLine->shown(), anim::StatusLine::kWaitingForNetwork);
    std::this_thread::sleep_for(std::chrono::seconds(3)); // down a while
    ASSERT_EQ(server.start(serverDir / "data", server.port()), "");
    Node* replay = alice.online().winner->Losser_Replay_Button;
    ASSERT_TRUE(waitUntil([&] { return alice.shows(replay); }, 90));
    EXPECT_TRUE(waitUntil([&] { return !bob.shows(line); }, 30));
    auto room = stored(alice, "Down");
    ASSERT_TRUE(room);
    EXPECT_FALSE(room->player_Winer.onbe_player_finished);
}

// The whole grid typed while the server is down: the member's newest entry
// and then the finish are written once it is back, and both players see
// the outcome.
TEST_F(RoomServerOutage, AGridTypedWhileTheServerIsDownWinsWhenItIsBack) {
    Client& alice = add("alice");
    Client& bob = add("bob");
    everyoneIn("Late");
    server.stop();
    bob.fillAnswers(3);
    Node* line = bob.scene->root->child("StatusLine");
    ASSERT_TRUE(waitUntil([&] { return bob.shows(line); }, 30));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_EQ(server.start(serverDir / "data", server.port()), "");
    ASSERT_TRUE(waitUntil([&] { return bob.winnerPanel() && alice.loserPanel(); }, 90));
    auto room = stored(alice, "Late");
    ASSERT_TRUE(room);
    EXPECT_EQ(room->player_Winer.WinerName, "bob");
    EXPECT_EQ(room->players[1].TotalCorrectCharacters, 10);
    EXPECT_TRUE(waitUntil([&] { return !bob.shows(line); }, 30));
}

TEST_P(RoomTest, ARoomLeftEarlierNeverReachesTheNextRoomsScreen) {
    Client& alice = add("alice", /*deleteWhenAlone=*/false);
    Client& bob = add("bob", /*deleteWhenAlone=*/false);
    everyoneIn("First");
    alice.leaveRoom();
    alice.createRoom("Second");
    ASSERT_TRUE(waitUntil([&] { return alice.inGrid(); }));
    EXPECT_EQ(alice.state->MyRoomName, "Second");
    // Bob plays on in the first room: Alice's screen and records stay on hers.
    bob.fillAnswers(1);
    ASSERT_TRUE(waitUntil([&] {
        auto r = stored(bob, "First");
        return r && r->players[1].TotalCorrectCharacters == 4;
    }));
    runFor(0.5);
    EXPECT_EQ(alice.room().RoomSelected.roomInfo.Name, "Second");
    ASSERT_EQ(alice.room().Resultat_Origine.size(), 1u);
    EXPECT_EQ(alice.room().Resultat_Origine[0], "alice/0");
    EXPECT_EQ(stored(alice, "Second")->players.size(), 1u);
}

// A lobby off screen keeps its tiles, but they hear nothing until the lobby
// is shown again; then each catches up with the room as it is.
TEST_P(RoomTest, TilesOfALobbyOffScreenPauseAndCatchUpWhenShown) {
    Client& alice = add("alice");
    Client& dave = add("dave");
    Client& bob = add("bob", /*deleteWhenAlone=*/false);
    Client& carol = add("carol");
    for (Client* c : {&alice, &dave, &bob, &carol})
        c->openLobby();
    alice.createRoom("Watched");
    ASSERT_TRUE(waitUntil([&] { return alice.inGrid(); }));
    dave.createRoom("Elsewhere");
    ASSERT_TRUE(waitUntil([&] { return dave.inGrid(); }));
    ASSERT_TRUE(waitUntil([&] {
        CurrentRoom* w = bob.tile("Watched");
        return w && w->Roma.roomInfo.playersCount == 1 && bob.tile("Elsewhere");
    }));
    CurrentRoom* tile = bob.tile("Watched");

    // Joining changes no room list: the lobby hides with the same tiles.
    bob.join("Elsewhere");
    ASSERT_TRUE(waitUntil([&] { return bob.inGrid(); }));
    ASSERT_EQ(bob.tile("Watched"), tile);
    ASSERT_TRUE(waitUntil([&] { return carol.tile("Watched") != nullptr; }));
    carol.join("Watched");
    ASSERT_TRUE(waitUntil([&] { return carol.inGrid(); }));
    ASSERT_EQ(stored(alice, "Watched")->roomInfo.playersCount, 2);
    runFor(0.5);
    EXPECT_FALSE(tile->Room_Updated()) << "a paused tile heard a change";

    bob.leaveRoom();
    ASSERT_TRUE(waitUntil([&] {
        CurrentRoom* t = bob.tile("Watched");
        return t && t->Roma.roomInfo.playersCount == 2;
    }));
}

// Each RoomTest above runs once per store kind, so the same behaviour is required of both, and
// storeName labels the runs.
INSTANTIATE_TEST_SUITE_P(Stores, RoomTest,
                         ::testing::Values(StoreKind{"sqlite"}, StoreKind{"couch"}), storeName);

} // namespace chabaka::online::test
