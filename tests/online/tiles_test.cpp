// A room's tile and the winner's tile on their own: what they show.
#include "core/Persistent.h"
#include "online/CurrentRoom.h"
#include "online/CurrentWiner.h"
#include "online/RoomRecords.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/net/WebClient.h"
#include "platform/render/ImageDecode.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <thread>

namespace chabaka::online {
namespace {

// Builds tiles as components in an engine with no window. A test fills the tile's slots by hand,
// changes its record and reads back the texts and switches.
class Tiles : public ::testing::Test {
protected:
    Tiles() {
        PersistentSetup setup;
        setup.dataFolder = dir.path();
        // The instance is shared by the whole process, so it is cleared here and in the
        // destructor. Otherwise a later test could find a pointer into an engine that is gone.
        Persistent::instance() = nullptr;
        state = &engine.root().addChild("Persistent").addComponent<Persistent>(setup);
    }
    ~Tiles() override { Persistent::instance() = nullptr; }
    ui::Text* text(Node& parent, const char* name) {
        return &parent.addChild(name).addComponent<ui::Text>();
    }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            engine.step(1.0 / 60);
    }

    // Declared before the engine, so the data folder outlasts everything in the engine that may
    // use it.
    chabaka::test::TempDir dir;
    Engine engine;
    Persistent* state = nullptr;
};

TEST_F(Tiles, ARoomTileShowsNamesCutCountsTheBestAndWhetherItOpens) {
    Node& n = engine.root().addChild("Tile");
    auto& tile = n.addComponent<CurrentRoom>();
    tile.RoomNameText = text(n, "Name");
    tile.CountText = text(n, "Count");
    tile.HightScoreText = text(n, "Caption");
    tile.first_Player = text(n, "Best");
    tile.First_score = text(n, "BestScore");
    for (std::size_t i = 0; i < 4; ++i)
        tile.Text[i] = text(n, ("Text" + std::to_string(i)).c_str());
    tile.ButtonText = text(n, "Caption2");
    tile.Join = &n.addChild("Join").addComponent<ui::Button>();
    tile.Locker = &n.addChild("Locker");
    tile.Taj = &n.addChild("Taj");
    tile.Clignotant = &n.addChild("Clignotant");
    tile.persistent = state;

    Room r;
    r.roomInfo = RoomInfo{"Elevenchars", "ahmad", kMaxPlayers, 3};
    r.chabaka_Proposed = Chabaka_proposed{2, 57, 40};
    r.players = {Players{"first", "", 40, 0}, Players{"second", "", 40, 0},
                 Players{"third", "", 40, 0}};
    tile.Roma = r;
    step(); // Start: no store, so no listener; shown from the record
    // The name has 11 letters and is cut to 10. Members' names have a limit of their own, 12,
    // checked further down.
    EXPECT_EQ(tile.RoomNameText->text, "Elevenchar");
    EXPECT_EQ(tile.Text[0]->text, "Created by: ahmad");
    EXPECT_EQ(tile.Text[1]->text, "  Level: 3"); // level index 2, counted from 1
    EXPECT_EQ(tile.Text[2]->text, "  Chabaka: 57");
    EXPECT_EQ(tile.Text[3]->text, "  Total: 40");
    // Nobody has a correct character yet, so there is no best member to name, though the score
    // line still shows the total.
    EXPECT_EQ(tile.first_Player->text, "Null!");
    EXPECT_EQ(tile.First_score->text, "0 / 40");
    EXPECT_EQ(tile.CountText->text, "3/30");
    EXPECT_EQ(tile.HightScoreText->text, "Hignt Score :");
    EXPECT_EQ(tile.ButtonText->text, "Join");
    EXPECT_TRUE(tile.Join->interactable());
    // One blink per update: on, and off again 0.1 s later.
    EXPECT_TRUE(tile.Clignotant->activeSelf());
    // Seven frames of 1/60 s are about 0.117 s, just past the 0.1 s blink. Six would land right on
    // the limit.
    step(7);
    EXPECT_FALSE(tile.Clignotant->activeSelf());

    // A tie goes to the earlier member; a long Arabic name is cut to 12 and shaped.
    tile.Roma.players[1] = Players{"عبدالرحمنالكبير", "", 40, 9};
    tile.Roma.players[2].TotalCorrectCharacters = 9;
    tile.Update_Room();
    EXPECT_EQ(tile.first_Player->text, cutText("عبدالرحمنالكبير", 12));
    ASSERT_TRUE(tile.first_Player->shaping);
    EXPECT_TRUE(tile.first_Player->shaping->hinduNumbers);
    EXPECT_EQ(tile.First_score->text, "9 / 40");

    // A winner who is no member, or whose entry is not complete, is not believed.
    tile.Roma.player_Winer.onbe_player_finished = true;
    // The first name is not in the list and the second has 9 of 40. The last pass leaves WinerName
    // at "third", which the next step relies on: completing that entry is then enough for the win
    // to count.
    for (const std::string& who : {std::string("Mallory"), tile.Roma.players[2].Name}) {
        tile.Roma.player_Winer.WinerName = who;
        tile.Update_Room();
        EXPECT_TRUE(tile.Join->interactable()) << who;
        EXPECT_FALSE(tile.Taj->activeSelf()) << who;
    }
    // Won: closed with the crown; open again after the new game.
    tile.Roma.players[2].TotalCorrectCharacters = 40;
    tile.Update_Room();
    EXPECT_EQ(tile.HightScoreText->text, "Winner is :");
    EXPECT_FALSE(tile.Join->interactable());
    EXPECT_EQ(tile.ButtonText->text, "");
    EXPECT_TRUE(tile.Locker->activeSelf());
    EXPECT_TRUE(tile.Taj->activeSelf());
    // Clearing the flag alone reopens the room, even though the third member's entry still stands
    // at 40 of 40.
    tile.Roma.player_Winer.onbe_player_finished = false;
    tile.Update_Room();
    EXPECT_TRUE(tile.Join->interactable());
    EXPECT_FALSE(tile.Taj->activeSelf());
    EXPECT_FALSE(tile.Locker->activeSelf());
    // Full: locked.
    tile.Roma.roomInfo.playersCount = kMaxPlayers;
    // Only the stored count was raised and the list still has three members, so the lock follows
    // playersCount.
    tile.Update_Room();
    EXPECT_FALSE(tile.Join->interactable());
    EXPECT_TRUE(tile.Locker->activeSelf());
}

TEST_F(Tiles, TheWinnerTileDownloadsItsAvatarOrTheDefault) {
    ui::ImageData picture(4, 2);
    picture.at(3, 1)[0] = 200;
    ASSERT_TRUE(render::savePng(picture, dir / "default.png"));
    net::WebClient web;
    Node& n = engine.root().addChild("Winner");
    // The node stays inactive while the fields are filled, so the tile first runs with all of them
    // set. Its texts are checked right after activation, with no frame in between.
    n.setActive(false);
    auto& w = n.addComponent<CurrentWiner>();
    w.Number = 1;
    w.Name = "abcdefghijklmnopq";
    w.Score = 40;
    w.Country = "MA";
    w.imageUrl = "file://" + (dir / "default.png").string();
    w.NameText = text(n, "Name");
    w.ScoreText = text(n, "Score");
    w.NumberText = text(n, "Number");
    w.CountryText = text(n, "Country");
    // The picture starts fully transparent. The last check wants alpha 1, so the tile has to
    // reveal it once the download is in.
    w.Logo = &n.addChild("Logo").addComponent<ui::Image>(Colour{0, 0, 0, 0});
    w.web = &web;
    w.persistent = state;
    EXPECT_EQ(w.CheckImageUrl(""), w.imageUrl);
    EXPECT_EQ(w.CheckImageUrl("http://x/a.png"), "http://x/a.png");
    n.setActive(true);
    EXPECT_EQ(w.NameText->text, "abcdefghijkl");
    EXPECT_EQ(w.ScoreText->text, "40");
    EXPECT_EQ(w.CountryText->text, "MA");
    // The download takes real time, which stepping the engine does not pass, hence the sleep. The
    // loop ends as soon as a sprite appears, or after 500 rounds, at least a second.
    for (int i = 0; i < 500 && !w.Logo->sprite; ++i) {
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(w.Logo->sprite);
    // The saved picture is 4 by 2, so the width shows that this very file was decoded.
    EXPECT_EQ(w.Logo->sprite->width, 4);
    EXPECT_EQ(w.Logo->colour.a, 1);
}

} // namespace
} // namespace chabaka::online
