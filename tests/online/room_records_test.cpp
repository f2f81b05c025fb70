// The rooms tree's pure parts: time stamps, the draw, tolerant reading,
// names, the scoreboard's order and stars.
#include "core/CellKinds.h"
#include "core/Json.h"
#include "online/RoomRecords.h"
#include "online/Scors_spawner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <set>

namespace chabaka::online {
namespace {

using nlohmann::ordered_json;

// tm counts years from 1900 and months from 0, hence the two subtractions. timegm reads the fields
// as UTC, so the machine's time zone cannot shift the expected values.
std::chrono::system_clock::time_point utc(int y, int mo, int d, int h, int mi) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    return std::chrono::system_clock::from_time_t(timegm(&tm));
}

TEST(RoomTimeStamp, WrittenWithSlashesAndReadWithAnyOfTheThreeSeparators) {
    // The 59 extra seconds are cut, not rounded up: the stamp stays at 09:07.
    EXPECT_EQ(roomTimeStamp(utc(2025, 1, 5, 9, 7) + std::chrono::seconds(59)), "05/01/2025/09:07");
    struct Case {
        const char* text;
        bool reads;
    };
    // One separator must serve the whole stamp, so slashes followed by "09.07" are refused. Single
    // digits are accepted, while day 32, month 13 and a missing time are not.
    for (const Case& c :
         {Case{"05/01/2025/09:07", true}, Case{"05-01-2025-09:07", true},
          Case{"05.01.2025.09:07", true}, Case{"05/01/2025/09.07", false},
          Case{"5/1/2025/9:7", true}, Case{"32/01/2025/09:07", false},
          Case{"05/13/2025/09:07", false}, Case{"05/01/2025", false}, Case{"", false},
          Case{"aa/01/2025/09:07", false},
          // Years the clock cannot hold do not read (nor overflow it).
          Case{"1/1/1970/00:00", true}, Case{"31/12/2200/23:5", true},
          Case{"25/12/4052/09:30", false}, Case{"31/12/1969/23:5", false},
          Case{"05/01/2147483647/09:07", false}, Case{"05/01/-2147483648/09:07", false}}) {
        auto t = readRoomTimeStamp(c.text);
        EXPECT_EQ(t.has_value(), c.reads) << c.text;
        // Length 16 picks out the full-width stamps; those that read all stand for the same
        // minute. Shorter ones, such as "5/1/2025/9:7" with 12 characters, are checked for
        // readability alone.
        if (t && std::string(c.text).size() == 16) {
            EXPECT_EQ(*t, utc(2025, 1, 5, 9, 7)) << c.text;
        }
    }
    // The abandoned-room check tries "/" first; the answer is the same.
    EXPECT_EQ(readRoomTimeStamp("05-01-2025-09:07", "/-."), utc(2025, 1, 5, 9, 7));
}

// Makes one level per entry with that many identical grids. Each grid has one cell that is not a
// letter, "A", and two that are, which is where the Total of 2 in the draw test comes from.
ChabakaData levels(std::vector<int> sizes) {
    ChabakaData data;
    for (int n : sizes) {
        Levels l;
        Chabaka c;
        c.TypeCareau = {"A", "R1", "R1"};
        l.chabaka.assign(static_cast<std::size_t>(n), c);
        data.level.push_back(l);
    }
    return data;
}

TEST(RoomDraw, NeverGridZeroNorTheLastGridOfTheLastLevel) {
    // With 5 grids in the last level the indexes run from 0 to 4, and barring both ends leaves 1
    // to 3. The larger levels may give 1 to 100.
    const ChabakaData content = levels({101, 101, 5});
    std::set<std::pair<int, int>> seen;
    // Every value the range may give, lowest and highest included.
    for (int pick : {0, 1, 2, 1000}) {
        // The upper bound of a RandomRange is exclusive, so hi - 1 is the highest value it may
        // return. Pick 0 gives the lowest value each time and pick 1000 is clamped to the highest,
        // here level 2, grid 3.
        RandomRange range = [pick](int lo, int hi) { return std::min(lo + pick, hi - 1); };
        auto p = drawRoomGrid(content, range);
        ASSERT_TRUE(p) << p.error();
        seen.insert({p->Level_Number, p->Chabaka_Number});
        EXPECT_GE(p->Chabaka_Number, 1);
        if (p->Level_Number == 2)
            EXPECT_LE(p->Chabaka_Number, 3);
        else
            EXPECT_LE(p->Chabaka_Number, 100);
        EXPECT_EQ(p->Total, 2);
    }
    EXPECT_TRUE(seen.count({2, 3})); // the highest of the last level: G-2
    EXPECT_TRUE(seen.count({0, 1}));
    // Content that cannot give such a grid is refused, not indexed past its end.
    for (auto sizes : {std::vector<int>{}, std::vector<int>{2}, std::vector<int>{50, 5}}) {
        RandomRange low = [](int lo, int) { return lo; };
        RandomRange high = [](int, int hi) { return hi - 1; };
        // The && asks for at least one refusal out of the lowest and the highest draw, not for
        // both to be refused.
        EXPECT_FALSE(drawRoomGrid(levels(sizes), low) && drawRoomGrid(levels(sizes), high));
    }
}

TEST(RoomDraw, TotalCountsAllButTheElevenNonLetterCodes) {
    Chabaka c;
    c.TypeCareau = {"A", "B", "C", "QNA", "QNB", "QNAA", "QNBB", "KK", "kk", "S", "S2"};
    EXPECT_EQ(countLetterCells(c), 0);
    // Case matters for these two: "S" and "S2" are among the codes left out, while "s" and "s2"
    // count as letters. With "R1" that makes three.
    c.TypeCareau.push_back("s");
    c.TypeCareau.push_back("s2");
    c.TypeCareau.push_back("R1");
    EXPECT_EQ(countLetterCells(c), 3);
}

TEST(RoomRecord, WrittenInKeyOrderAndReadBackWhatever) {
    Room room;
    room.roomInfo = RoomInfo{"Race", "alice", kMaxPlayers, 1};
    room.players = {Players{"alice", "05/01/2025/09:07", 0, 0}};
    // ordered_json keeps the order of insertion, so the keys collected below show the order in
    // which the record is written.
    ordered_json j = roomJson(room);
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"roomInfo", "chabaka_Proposed", "players",
                                              "player_Winer"}));
    // Stored children come back in key order; the record reads the same.
    ordered_json shuffled = ordered_json::parse(
        R"({"chabaka_Proposed":{"Total":10,"Level_Number":0,"Chabaka_Number":3},
            "player_Winer":{"WinerName":"","Time":"","onbe_player_finished":false,"WinerScore":0},
            "players":[{"Name":"alice","Time":"05/01/2025/09:07","TotalCharacters":0,
                        "TotalCorrectCharacters":0}],
            "roomInfo":{"Admin":"alice","MaxPlayers":30,"Name":"Race","playersCount":1}})");
    auto read = readRoom(shuffled);
    ASSERT_TRUE(read) << read.error();
    // Set only now, after the key check, to match the parsed text. As the room was built with
    // kMaxPlayers and the text says 30, the comparison also ties that constant to 30.
    room.chabaka_Proposed = Chabaka_proposed{0, 3, 10};
    EXPECT_EQ(*read, room);
}

TEST(RoomRecord, APlayerListWithHolesOrNumericKeysReadsInIndexOrder) {
    const char* a = R"({"Name":"a","Time":"","TotalCharacters":1,"TotalCorrectCharacters":0})";
    const char* b = R"({"Name":"b","Time":"","TotalCharacters":1,"TotalCorrectCharacters":1})";
    // Three shapes of the same list: an array with null holes, an object whose higher index comes
    // first, and one with a key that is no number. Holes and the "x" entry are dropped, and the
    // order follows the numeric index, so each gives a, then b.
    for (std::string players :
         {"[" + std::string(a) + ",null,null," + b + "]",
          R"({"4":)" + std::string(b) + R"(,"0":)" + a + "}",
          R"({"0":)" + std::string(a) + R"(,"10":)" + b + R"(,"x":{"Name":"z"}})"}) {
        auto room =
            readRoom(ordered_json::parse(R"({"roomInfo":{"Name":"R"},"players":)" + players + "}"));
        ASSERT_TRUE(room) << players << ": " << room.error();
        ASSERT_EQ(room->players.size(), 2u) << players;
        EXPECT_EQ(room->players[0].Name, "a");
        EXPECT_EQ(room->players[1].Name, "b");
    }
    EXPECT_FALSE(readRoom(ordered_json::parse("[1,2]")));
    // Missing fields are tolerated, as the records above show, but a field of the wrong type, here
    // a number for a name, makes the whole room unreadable.
    EXPECT_FALSE(readRoom(ordered_json::parse(R"({"players":[{"Name":3}]})")));
    // Another client's scalar in place of the list is an error, not an exception.
    for (const char* players : {"30", "\"x\"", "true", "3333330000000000000000180"}) {
        auto room = readRoom(ordered_json::parse(std::string(R"({"players":)") + players + "}"));
        ASSERT_FALSE(room) << players;
        EXPECT_NE(room.error().find("players"), std::string::npos) << room.error();
    }
}

TEST(RoomNames, RefusedCharactersCaseAndCuts) {
    for (const char* bad : {"", "a/b", "a.b", "a#b", "a$b", "a[b", "a]b", "a\x01"})
        EXPECT_FALSE(isAcceptableRoomName(bad)) << bad;
    EXPECT_TRUE(isAcceptableRoomName("hello world"));
    EXPECT_TRUE(isAcceptableRoomName("غرفة"));
    // The first character is raised and the rest lowered. An Arabic first letter has no case and
    // stays as it is, but the "A" after it is still lowered.
    EXPECT_EQ(capitaliseRoomName("hello WORLD"), "Hello world");
    EXPECT_EQ(capitaliseRoomName("HELLO WORLD"), "Hello world");
    EXPECT_EQ(capitaliseRoomName("غرفة A"), "غرفة a");
    // Cuts count characters, not bytes.
    EXPECT_EQ(cutText("abcdefghijk", 10), "abcdefghij");
    EXPECT_EQ(cutText("abc", 10), "abc");
    // Arabic letters take two bytes each in UTF-8, so the 12 characters kept here are 24 bytes;
    // cutting at 12 bytes would leave six letters.
    EXPECT_EQ(cutText("أحمدمحمودعليحسن1", 12), "أحمدمحمودعلي");
    EXPECT_EQ(cutText("abcdefghijklmnopq", 16), "abcdefghijklmnop");
}

TEST(Scoreboard, HighestFirstTheLaterJoinerFirstOnATie) {
    // Entries are "name/count" in joining order. The two nines come out reversed, third before
    // second, because the later joiner wins a tie.
    EXPECT_EQ(orderScores({"first/5", "second/9", "third/9", "fourth/0"}, 9),
              (std::vector<std::string>{"third/9", "second/9", "first/5", "fourth/0"}));
    // Counts outside 0 .. Total get no row.
    EXPECT_EQ(orderScores({"a/10", "b/-1", "c/3"}, 9), (std::vector<std::string>{"c/3"}));
    // A name with "/" keeps its whole name.
    EXPECT_EQ(orderScores({"a/b/2"}, 9), (std::vector<std::string>{"a/b/2"}));
}

TEST(Scoreboard, StarsByBandLessTheRow) {
    struct Case {
        int count, total, row, stars;
    };
    // The count sets the band and the row is then subtracted, not going below zero. Of 40, 24
    // gives no star, 25 gives one, 39 two and 40 three; so 39 in row 1 gives 2 - 1 = 1. A total of
    // 0 gives none.
    for (const Case& c :
         {Case{24, 40, 0, 0}, Case{25, 40, 0, 1}, Case{25, 40, 1, 0}, Case{39, 40, 0, 2},
          Case{39, 40, 1, 1}, Case{39, 40, 2, 0}, Case{40, 40, 0, 3}, Case{40, 40, 2, 1},
          Case{40, 40, 3, 0}, Case{5, 0, 0, 0}})
        EXPECT_EQ(starsFor(c.count, c.total, c.row), c.stars)
            << c.count << "/" << c.total << " row " << c.row;
}

TEST(RoomPlayer, CompleteNeedsSomethingToComplete) {
    EXPECT_FALSE(isComplete(Players{"a", "", 0, 0}));
    EXPECT_FALSE(isComplete(Players{"a", "", 10, 9}));
    EXPECT_TRUE(isComplete(Players{"a", "", 10, 10}));
    Room room;
    room.players = {Players{"a", "", 0, 0}, Players{"b", "", 0, 0}, Players{"a", "", 0, 0}};
    // When a name is listed twice the last entry is the one found, index 2 and not 0. An absent
    // name gives -1.
    EXPECT_EQ(indexOfPlayer(room, "a"), 2);
    EXPECT_EQ(indexOfPlayer(Room{}, "a"), -1);
}

} // namespace
} // namespace chabaka::online
