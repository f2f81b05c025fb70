// The clean-up on the way from the lobby to the main menu, on a fixed clock:
// rooms written to the store as other clients left them, one real client.
#include "RoomFixture.h"

#include "online/Rooms_Inactive_Deleter.h"

namespace chabaka::online::test {

namespace {

using namespace std::chrono;

// 12 June 2026, 10:00 UTC.
const system_clock::time_point kNow = sys_days{year{2026} / 6 / 12} + hours{10};

// With kNow at 10:00, 61 minutes ago is 08:59 of the same day; even the 500 used below, 01:40,
// doesn't cross midnight.
std::string minutesAgo(int m) {
    return roomTimeStamp(kNow - minutes{m});
}

// membersAgo holds one entry per member, the minutes since that member's last stamp; an empty list
// makes a room without members. The members are p0, p1 and so on, each with 10 of 10 letters, so
// p0 can stand as a complete winner.
Room wonRoom(const std::string& name, int wonAgo, std::vector<int> membersAgo) {
    Room r;
    r.roomInfo = RoomInfo{name, "zoe", 30, static_cast<int32_t>(membersAgo.size())};
    r.chabaka_Proposed = Chabaka_proposed{0, 1, 10};
    for (std::size_t i = 0; i < membersAgo.size(); ++i)
        r.players.push_back(Players{"p" + std::to_string(i), minutesAgo(membersAgo[i]), 10, 10});
    // A negative wonAgo leaves the winner record at its default, which is how openRoom gets a room
    // nobody has won. 0 would be a win in the current minute.
    if (wonAgo >= 0)
        r.player_Winer = Player_Winer{true, "p0", 10, minutesAgo(wonAgo)};
    return r;
}
Room openRoom(const std::string& name, std::vector<int> membersAgo) {
    return wonRoom(name, -1, std::move(membersAgo));
}

// One run of the clean-up. Empty settings stand for a missing remote record. The two lists of
// lines are compared whole and in order, while removed is just searched by name.
struct Case {
    const char* what;
    std::optional<Firebase_Controller> settings;
    std::vector<Room> rooms;
    std::vector<std::string> removed;
    std::vector<std::string> closedLines, abandonedLines;
};

class CleanupTest : public RoomTest {
protected:
    // Opens the lobby on the rooms, waits for its reload, presses its home
    // button and runs frames until the main menu shows; the game time it took.
    double leaveLobby(Client& c, const std::function<void()>& beforeLeaving = {}) {
        c.openLobby();
        // The lobby has caught up when no reload is pending and as many slots hold a room as
        // write() stored. Leaving earlier would have the clean-up judge a partial copy.
        const std::size_t rooms = roomsStored;
        EXPECT_TRUE(waitUntil([&] {
            auto* m = c.online().lobbyManager;
            std::size_t read = 0;
            for (const auto& slot : m->room)
                read += slot.has_value();
            return m->reloadsPending() == 0 && read == rooms;
        }));
        // This hook runs between the lobby's read and the press of the button, so a test can make
        // the lobby's copy stale here.
        if (beforeLeaving)
            beforeLeaving();
        c.tap(c.online().lobby->find("TopBar/Home"));
        EXPECT_TRUE(c.shows(c.online().waitPanel));
        int frames = 2; // the tap's own
        const auto end = steady_clock::now() + std::chrono::seconds(30);
        // Frames measure game time and the 30 s limit is real time, so a hang ends the loop and
        // fails the check after it.
        while (!c.shows(c.scene->menu) && steady_clock::now() < end) {
            c.step();
            ++frames;
            // The pause gives the store real time to answer between frames; the time returned
            // counts frames, not these pauses.
            std::this_thread::sleep_for(milliseconds(1));
        }
        EXPECT_TRUE(c.shows(c.scene->menu));
        c.step(); // the clean-up's object goes inactive on the frame after
        EXPECT_FALSE(c.shows(c.online().waitPanel));
        EXPECT_FALSE(c.inLobby());
        EXPECT_FALSE(c.online().deleter->node().activeSelf());
        return frames * Client::kFrame;
    }
    // A failed ASSERT returns from this helper alone, before the count goes up; the calling test
    // runs on.
    void write(Client& c, const Room& room) {
        ASSERT_TRUE(c.database->reference(gamePath(room.roomInfo.Name)).setNow(roomJson(room)));
        ASSERT_TRUE(c.database->reference(chatPath(room.roomInfo.Name))
                        .setNow(nlohmann::json::parse(R"({"Messages":["p0_hi"]})")));
        ++roomsStored;
    }
    bool roomThere(Client& c, const std::string& name) {
        auto snap = c.database->reference(roomPath(name)).getNow();
        return snap && snap->exists();
    }
    // Rooms stored through write(), which leaveLobby waits for. Writing the same name twice would
    // count it twice and the wait would run out, so a test that changes a stored room writes to
    // the database directly.
    std::size_t roomsStored = 0;
};

} // namespace

TEST_P(CleanupTest, RoomsAreJudgedAndRemovedOnTheWayToTheMenu) {
    // The second value is the wait in minutes for won rooms, the third the one for inactive
    // members, as the cases with a 0 show.
    const Firebase_Controller s60{1, 60, 60, true};
    // The number in a closed line is the setting less the minutes since the win: 60 - 61 = -1 and
    // 60 - 500 = -440. At 60 - 60 = 0 the room stays and gets no line. A room with a believed
    // winner gets no abandoned line either, even when its members are long inactive, as Won500
    // shows.
    const std::vector<Case> cases = {
        // The lines follow the lobby's order: rooms by name.
        {"won 60 vs 61 minutes ago, setting 60",
         s60,
         {wonRoom("Won60", 60, {5}), wonRoom("Won61", 61, {5})},
         {"Won61"},
         {"Won61/ Reste -1 Pour Supprimer Cette Room Because: /Closed"},
         {}},
        {"setting 0 for won rooms",
         Firebase_Controller{1, 0, 60, true},
         {wonRoom("Won500", 500, {500})},
         {},
         {},
         {}},
        {"setting 0 for abandoned rooms: only a room without members goes",
         Firebase_Controller{1, 60, 0, true},
         {openRoom("Nobody", {}), openRoom("Idle", {500})},
         {"Nobody"},
         {},
         {"Idle/Same Players not out for a while /Not Yet!",
          "Nobody/All players have been out for a while /Abondoned"}},
        {"three members, two inactive",
         s60,
         {openRoom("Trio", {61, 500, 5}), openRoom("Dead", {61, 90})},
         {"Dead"},
         {},
         {"Dead/All players have been out for a while /Abondoned",
          "Trio/Same Players not out for a while /Not Yet!"}},
        {"won 500 minutes ago with every member inactive: closed only",
         s60,
         {wonRoom("Old", 500, {500, 500})},
         {"Old"},
         {"Old/ Reste -440 Pour Supprimer Cette Room Because: /Closed"},
         {}},
        {"a winner not believed (no member, or short of the total): judged as open",
         s60,
         {[] {
              Room r = wonRoom("Ghost", 500, {5});
              r.player_Winer.WinerName = "nobody";
              return r;
          }(),
          [] {
              // The winner p0 has 3 letters of 10, so the win doesn't count; the room then goes
              // because its one member has been inactive for 500 minutes, over the 60 allowed.
              Room r = wonRoom("Short", 500, {500});
              r.players[0].TotalCorrectCharacters = 3;
              return r;
          }()},
         {"Short"},
         {},
         {"Ghost/Same Players not out for a while /Not Yet!",
          "Short/All players have been out for a while /Abondoned"}},
        {"no remote settings record",
         std::nullopt,
         {wonRoom("Long", 500, {500}), openRoom("Empty", {}), openRoom("Slept", {500})},
         {"Empty"},
         {},
         {"Empty/All players have been out for a while /Abondoned",
          "Slept/Same Players not out for a while /Not Yet!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clients.clear();
        Client& alice = add("alice");
        // The cases share one store, so the lobby is emptied and the count reset before each; a
        // room left over would upset the wait and the expected lines.
        ASSERT_TRUE(alice.database->reference(kLobbyNode).removeNow());
        roomsStored = 0;
        for (const Room& r : c.rooms)
            write(alice, r);
        // The 42 seconds must not tip a limit: Won60 was won 60 minutes and 42 seconds ago and
        // still stays, and Date shows 10:00.
        alice.state->utcNow = [] { return kNow + std::chrono::seconds(42); };
        alice.state->firebase_Controller = c.settings;
        leaveLobby(alice);
        Rooms_Inactive_Deleter& d = *alice.online().deleter;
        EXPECT_EQ(d.Room_Closed, c.closedLines);
        EXPECT_EQ(d.Room_Abondoned, c.abandonedLines);
        EXPECT_EQ(d.Date, "12/06/2026/10:00");
        // Checked both ways: a room not listed as removed must still be there.
        for (const Room& r : c.rooms) {
            const std::string& name = r.roomInfo.Name;
            const bool goes =
                std::find(c.removed.begin(), c.removed.end(), name) != c.removed.end();
            EXPECT_EQ(roomThere(alice, name), !goes) << name;
        }
    }
}

TEST_P(CleanupTest, ARoomWrittenIntoSinceTheLobbyReadItIsKept) {
    Client& alice = add("alice");
    alice.state->utcNow = [] { return kNow; };
    write(alice, openRoom("Back", {300, 300}));
    write(alice, openRoom("Gone", {300}));
    Room bad = wonRoom("Bad", 500, {500});
    bad.player_Winer.Time = "12/06/2026 09:00"; // no reading of it
    write(alice, bad);
    leaveLobby(alice, [&] {
        // A member comes back after the lobby's copy was read.
        Room back = openRoom("Back", {300, 0});
        alice.online().lobbyManager->setEnabled(false); // the lobby keeps its old copy
        ASSERT_TRUE(alice.database->reference(gamePath("Back")).setNow(roomJson(back)));
    });
    // The line calls the room abandoned although it is kept, which shows that the judgement came
    // from the lobby's old copy and that the later write still stopped the removal.
    EXPECT_EQ(alice.online().deleter->Room_Abondoned.front(),
              "Back/All players have been out for a while /Abondoned");
    EXPECT_TRUE(roomThere(alice, "Back"));
    EXPECT_FALSE(roomThere(alice, "Gone"));
    EXPECT_TRUE(roomThere(alice, "Bad")) << "skipped, and the run went on";
    bool logged = false;
    for (const auto& l : log::captured())
        logged = logged || l.find("room Bad skipped") != std::string::npos;
    EXPECT_TRUE(logged);
}

// A removed room's chat that a shared server kept while it was in use: gone
// once idle for the shorter wait, kept before and while a room is there.
TEST_P(CleanupTest, AChatLeftByARemovedRoomGoesOnceIdle) {
    Client& alice = add("alice");
    alice.state->utcNow = [] { return kNow; };
    // The waits differ so that the shorter one shows: with 60 the chat idle for 61 minutes goes
    // and the one at 59 stays, while 90 would keep both.
    alice.state->firebase_Controller = Firebase_Controller{1, 90, 60, true};
    write(alice, openRoom("Live", {5}));
    auto chat = [](int ago) {
        return nlohmann::json{{"Messages", {"p0_hi"}}, {"Time", minutesAgo(ago)}};
    };
    // Replaces the chat from write(), which has no Time. Idle and Recent get a chat but no game
    // record, so the lobby is expected to hold one room.
    ASSERT_TRUE(alice.database->reference(chatPath("Live")).setNow(chat(500)));
    ASSERT_TRUE(alice.database->reference(chatPath("Idle")).setNow(chat(61)));
    ASSERT_TRUE(alice.database->reference(chatPath("Recent")).setNow(chat(59)));
    leaveLobby(alice);
    EXPECT_TRUE(roomThere(alice, "Live"));
    auto chatThere = [&](const std::string& name) {
        auto snap = alice.database->reference(chatPath(name)).getNow();
        return snap && snap->exists();
    };
    EXPECT_TRUE(chatThere("Live")) << "a room's own chat, however quiet";
    EXPECT_FALSE(chatThere("Idle"));
    EXPECT_TRUE(chatThere("Recent"));
}

TEST_P(CleanupTest, LeavingTheLobbyTakesAtLeastFourSecondsWithNothingRemoved) {
    Client& alice = add("alice");
    alice.state->utcNow = [] { return kNow; };
    write(alice, openRoom("Busy", {1}));
    const double took = leaveLobby(alice);
    EXPECT_GE(took, 4.0);
    // The upper bound catches extra waiting: at 60 frames a second the way out takes from 240 to
    // fewer than 270 frames.
    EXPECT_LT(took, 4.5);
    EXPECT_TRUE(roomThere(alice, "Busy"));
}

INSTANTIATE_TEST_SUITE_P(Stores, CleanupTest,
                         ::testing::Values(StoreKind{"sqlite"}, StoreKind{"couch"}), storeName);

} // namespace chabaka::online::test
