// Rooms as players meet them by hand: the leave confirmation, who is away,
// and the rooms in Arabic. Real game clients on one real store.
#include "RoomFixture.h"

#include "core/Language.h"
#include "platform/engine/Input.h"

#include <functional>

namespace chabaka::online::test {

namespace {

void pressEscape(Client& c) {
    KeyEvent e;
    e.key = Key::Escape;
    c.engine->pushKey(e);
    c.step();
}

// Every text shown under `root` that holds a Latin letter, with its path.
void latinTexts(const Node& root, std::vector<std::string>& out) {
    if (!root.activeInHierarchy())
        return;
    if (auto* t = root.getComponent<ui::Text>())
        for (char ch : t->text)
            if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) {
                out.push_back(root.path() + ": " + t->text);
                break;
            }
    for (const auto& child : root.children())
        latinTexts(*child, out);
}

class RoomPlayersTest : public RoomTest {};

} // namespace

TEST_P(RoomPlayersTest, ALiveRaceIsLeftOnlyOnceThePlayerConfirms) {
    Client& alice = add("alice");
    Client& bob = add("bob");
    everyoneIn("Race");
    Node* confirm = bob.online().leaveConfirm;

    // The home button asks; "Stay" and Escape keep the player in the race.
    bob.tap(bob.online().onlineMenu->child("Home"));
    EXPECT_TRUE(bob.shows(confirm));
    EXPECT_TRUE(bob.inGrid());
    bob.tap(confirm->find("Card/Stay"));
    EXPECT_FALSE(bob.shows(confirm));
    EXPECT_TRUE(bob.inGrid());
    // Escape from the grid (no keyboard open) asks too, and Escape again stays.
    pressEscape(bob);
    EXPECT_TRUE(bob.shows(confirm));
    pressEscape(bob);
    EXPECT_FALSE(bob.shows(confirm));
    EXPECT_TRUE(bob.inGrid());
    EXPECT_TRUE(bob.room().node().activeSelf());

    // Once the race is decided, the loser leaves at once.
    alice.fillAnswers(3);
    ASSERT_TRUE(waitUntil([&] { return alice.winnerPanel() && bob.loserPanel(); }));
    pressEscape(bob);
    EXPECT_FALSE(bob.shows(confirm));
    EXPECT_TRUE(bob.inLobby());
}

TEST_P(RoomPlayersTest, AMemberWhoLeftShowsAwayUntilBackInTheRace) {
    Client& alice = add("alice");
    Client& bob = add("bob");
    // Carol only watches the lobby: she joins no room.
    auto watcher = roomClient("carol", address, true, menus::CivilDate{2026, 3, 2});
    everyoneIn("Pair");
    watcher->openLobby();
    auto countOnTile = [&] {
        CurrentRoom* t = watcher->tile("Pair");
        return t && t->CountText ? t->CountText->text : std::string();
    };
    auto awayRows = [&] {
        std::vector<std::string> out;
        for (Node* row : alice.online().scores->instintiated_List)
            if (auto* r = row->getComponent<Scors_Controller>(); r && r->Away->activeSelf())
                out.push_back(r->NameText->text);
        return out;
    };
    auto stepWatcher = [&] { watcher->step(); };
    ASSERT_TRUE(waitUntil([&] {
        stepWatcher();
        return countOnTile() == "2/30";
    }));

    bob.leaveRoom();
    alice.tap(alice.online().onlineMenu->child("Scores"));
    ASSERT_TRUE(waitUntil([&] {
        stepWatcher();
        return awayRows() == std::vector<std::string>{"bob"} && countOnTile() == "1/30";
    })) << countOnTile();
    auto room = stored(alice, "Pair");
    ASSERT_TRUE(room);
    EXPECT_EQ(room->players.size(), 2u) << "the entry stays in the list";
    EXPECT_EQ(room->roomInfo.playersCount, 2);

    // Back in the room, his grid's first send makes him present again.
    ASSERT_TRUE(waitUntil([&] { return bob.tile("Pair") != nullptr; }));
    bob.join("Pair");
    ASSERT_TRUE(waitUntil([&] {
        stepWatcher();
        return bob.inGrid() && awayRows().empty() && countOnTile() == "2/30";
    }));
    watcher.reset();
}

TEST_P(RoomPlayersTest, UnderArabicEveryRoomTextIsArabicAndTheStoredValuesStay) {
    const std::string salma = "\u0633\u0644\u0645\u0649", yusuf = "\u064A\u0648\u0633\u0641";
    const std::string roomName = "\u0633\u0628\u0627\u0642";
    Client& alice = add(salma);
    Client& bob = add(yusuf);
    for (Client* c : {&alice, &bob})
        c->state->language = Language::Arabic;
    auto latinOn = [](Client& c) {
        std::vector<std::string> found;
        for (Node* n : {c.online().lobby, c.online().onlineMenu, c.online().scorePanel,
                        c.online().loserPanel, c.online().leaveConfirm, c.scene->winPanel})
            latinTexts(*n, found);
        std::string all;
        for (const auto& f : found)
            all += f + "\n";
        return all;
    };

    // The lobby: the form's placeholder, a refused name, a tile.
    alice.openLobby();
    bob.openLobby();
    EXPECT_EQ(latinOn(bob), "");
    bob.tap(bob.online().lobby->find("Create/CreateButton"));
    EXPECT_EQ(bob.fieldText(), words("Name!!!", Language::Arabic));
    alice.createRoom(roomName);
    // Until the tile's first frame it shows no room yet.
    ASSERT_TRUE(waitUntil([&] {
        return alice.inGrid() && bob.tile(roomName) &&
               !bob.tile(roomName)->ButtonText->text.empty();
    }));
    EXPECT_EQ(latinOn(bob), "");
    EXPECT_EQ(bob.tile(roomName)->ButtonText->text, "\u0627\u0646\u0636\u0645");
    bob.join(roomName);
    ASSERT_TRUE(waitUntil([&] { return bob.inGrid(); }));

    // The room: scoreboard, the leave question, the loser's panel.
    bob.tap(bob.online().onlineMenu->child("Scores"));
    ASSERT_TRUE(waitUntil([&] { return bob.scoreRows().size() == 2; }));
    EXPECT_EQ(latinOn(bob), "");
    bob.tap(bob.online().onlineMenu->child("Scores"));
    bob.tap(bob.online().onlineMenu->child("Home"));
    EXPECT_EQ(latinOn(bob), "");
    bob.tap(bob.online().leaveConfirm->find("Card/Stay"));
    alice.fillAnswers(3);
    ASSERT_TRUE(waitUntil([&] { return alice.winnerPanel() && bob.loserPanel(); }));
    EXPECT_EQ(latinOn(bob), "");
    EXPECT_EQ(latinOn(alice), "");
    EXPECT_EQ(bob.online().winner->Text_Losser_Panel->text,
              "\u0627\u0644\u0641\u0627\u0626\u0632: " + salma);

    // What is stored is the same in any language.
    auto room = stored(alice, roomName);
    ASSERT_TRUE(room);
    EXPECT_EQ(room->roomInfo.Admin, salma);
    EXPECT_EQ(room->player_Winer.WinerName, salma);
    EXPECT_FALSE(room->players[1].Away.present());
}

INSTANTIATE_TEST_SUITE_P(Stores, RoomPlayersTest,
                         ::testing::Values(StoreKind{"sqlite"}, StoreKind{"couch"}), storeName);

} // namespace chabaka::online::test
