// The merges of two conflicting revisions of a room's records.
#include "online/RoomMerge.h"
#include "online/RoomRecords.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace chabaka::online {
namespace {

using OrderedJson = nlohmann::ordered_json;

// The defaults fit together: the grid's total of 10 is also the default total in entry() and the
// score in finish(), and a default-built winner means nobody has finished. A case for another game
// must change the grid and the entries' totals together, as the {1, 4, 12} rooms do.
Room room(std::vector<Players> players, Player_Winer winner = {},
          Chabaka_proposed grid = {0, 3, 10}) {
    Room r;
    r.roomInfo = RoomInfo{"R", "a", kMaxPlayers, static_cast<int32_t>(players.size())};
    r.chabaka_Proposed = grid;
    // Moved only after the count above has been read from the list's size; moving first would
    // leave that count wrong.
    r.players = std::move(players);
    r.player_Winer = std::move(winner);
    return r;
}

// The join date is the same for all entries built here, so it cannot decide a merge; only name,
// total and right answers differ.
Players entry(std::string name, int right, int total = 10) {
    return Players{std::move(name), "05/01/2025/09:07", total, right};
}

// The time is text that stops at the minute, so two finishes can tie.
Player_Winer finish(std::string name, std::string time) {
    return Player_Winer{true, std::move(name), 10, std::move(time)};
}

// Keeps the order of the list, so comparing the text checks order as well as scores. A space
// follows each entry, the last too: expected strings end in one, as in "a:4 b:6 ".
std::string names(const Room& r) {
    std::string out;
    for (const Players& p : r.players)
        out += p.Name + ":" + std::to_string(p.TotalCorrectCharacters) + " ";
    return out;
}

TEST(RoomMerge, EntriesByPlayerAtTheirFurthestAndTheEarliestCompleteFinisherWins) {
    struct Case {
        const char* what;
        // The order matters on a tie: with both finishes at 09:08, the winner expected is the one
        // in `kept`.
        Room kept, other;
        std::string entries;
        std::string winner; // "" when none is recorded
        int32_t count;
    };
    // Where a case is chosen: b's finish at 09:01 is earlier than a's at 09:09, but b's entry
    // stands at 3 of 10, so a wins. In the last case the old scores 10, 7 and 1 belong to the
    // finished grid, so all three members restart at 0 instead of keeping their higher count.
    const std::vector<Case> cases = {
        {"two joins", room({entry("a", 0), entry("b", 0)}), room({entry("a", 0), entry("c", 0)}),
         "a:0 b:0 c:0 ", "", 3},
        {"each member's own progress", room({entry("a", 4), entry("b", 2)}),
         room({entry("a", 3), entry("b", 6)}), "a:4 b:6 ", "", 2},
        {"one finish against a later entry",
         room({entry("a", 10), entry("b", 2)}, finish("a", "05/01/2025/09:08")),
         room({entry("a", 9), entry("b", 5)}), "a:10 b:5 ", "a", 2},
        {"two finishes: the earlier one",
         room({entry("a", 10), entry("b", 10)}, finish("a", "05/01/2025/09:09")),
         room({entry("a", 10), entry("b", 10)}, finish("b", "05/01/2025/09:08")), "a:10 b:10 ", "b",
         2},
        {"two finishes in one minute: the store's pick",
         room({entry("a", 10), entry("b", 10)}, finish("a", "05/01/2025/09:08")),
         room({entry("a", 10), entry("b", 10)}, finish("b", "05/01/2025/09:08")), "a:10 b:10 ", "a",
         2},
        {"a finish whose entry is not complete does not count",
         room({entry("a", 10), entry("b", 3)}, finish("a", "05/01/2025/09:09")),
         room({entry("a", 10), entry("b", 3)}, finish("b", "05/01/2025/09:01")), "a:10 b:3 ", "a",
         2},
        {"the next game against the finished one",
         room({entry("a", 10), entry("b", 7), entry("c", 1)}, finish("a", "05/01/2025/09:08")),
         room({entry("a", 0, 12), entry("b", 0, 12)}, Player_Winer{false, "a", 0, ""}, {1, 4, 12}),
         "a:0 b:0 c:0 ", "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Room merged = mergeRooms(c.kept, c.other);
        EXPECT_EQ(names(merged), c.entries);
        // The name counts only while the flag is set: a room in its next game can still carry the
        // last winner's name, as the final case's input does.
        EXPECT_EQ(merged.player_Winer.onbe_player_finished ? merged.player_Winer.WinerName : "",
                  c.winner);
        // The count has to follow the merged list: two rooms of 2 that share "a" give 3.
        EXPECT_EQ(merged.roomInfo.playersCount, c.count);
        // Merged in again, either revision changes nothing.
        EXPECT_EQ(mergeRooms(merged, c.kept), merged);
        EXPECT_EQ(mergeRooms(merged, c.other), merged);
    }
}

TEST(RoomMerge, TheNextGamePlaysItsGridAndNewcomersJoinItAtZero) {
    const Room finished = room({entry("a", 10), entry("c", 4)}, finish("a", "05/01/2025/09:08"));
    const Room next =
        room({entry("a", 2, 12)}, Player_Winer{false, "a", 0, ""}, Chabaka_proposed{1, 4, 12});
    // Both argument orders are tried, so the next game must win by its content and not by its
    // position.
    for (const Room& merged : {mergeRooms(finished, next), mergeRooms(next, finished)}) {
        EXPECT_EQ(merged.chabaka_Proposed, (Chabaka_proposed{1, 4, 12}));
        EXPECT_FALSE(merged.player_Winer.onbe_player_finished);
        // Stops the test here if the list is short, since the indexing below would read past its
        // end.
        ASSERT_EQ(merged.players.size(), 2u);
        // a's 10 from the finished game is larger, yet 2 is expected: the furthest score is taken
        // only within one grid.
        EXPECT_EQ(merged.players[0].TotalCorrectCharacters, 2);
        EXPECT_EQ(merged.players[1].Name, "c");
        // c was only in the finished room, at 4 of 10; the entry is carried over as 0 of 12, the
        // new grid's total.
        EXPECT_EQ(merged.players[1].TotalCharacters, 12);
        EXPECT_EQ(merged.players[1].TotalCorrectCharacters, 0);
    }
}

TEST(RoomMerge, NeverMoreThanAFullRoom) {
    std::vector<Players> many, others;
    for (int i = 0; i < kMaxPlayers; ++i)
        many.push_back(entry("p" + std::to_string(i), 0));
    others = many;
    // Replacing one name in the copy makes the two lists hold kMaxPlayers + 1 different players,
    // one too many. The one dropped is "late", found only in the second revision.
    others.back() = entry("late", 0);
    const Room merged = mergeRooms(room(many), room(others));
    EXPECT_EQ(merged.players.size(), static_cast<std::size_t>(kMaxPlayers));
    EXPECT_EQ(indexOfPlayer(merged, "late"), -1);
}

TEST(RoomMerge, AMalformedRevisionIsLeftOut) {
    const OrderedJson good = roomJson(room({entry("a", 3)}));
    const OrderedJson bad = OrderedJson::parse(R"({"players":"nobody","roomInfo":7})");
    // Three kinds of bad input: an object whose fields have the wrong types, a bare text, and
    // null, which is what a default-built json holds.
    for (const OrderedJson& other : {bad, OrderedJson("text"), OrderedJson()}) {
        EXPECT_EQ(mergeRoomRevisions(good, other), good);
        EXPECT_EQ(mergeRoomRevisions(other, good), good);
    }
    // Players stored as an object keyed by index read as their list.
    OrderedJson holes = good;
    // Index 3 with nothing at 0 to 2: the gaps must not become empty players. The entry has no
    // total either, and its 5 still counts.
    holes["players"] = OrderedJson::parse(R"({"3":{"Name":"b","TotalCorrectCharacters":5}})");
    EXPECT_EQ(names(*readRoom(mergeRoomRevisions(good, holes))), "a:3 b:5 ");
}

// Takes json values, not strings, so that a case can put the number 7 among the messages.
OrderedJson chat(std::vector<OrderedJson> messages) {
    // Starting from an array makes an empty list [] and not null.
    OrderedJson list = OrderedJson::array();
    for (auto& m : messages)
        list.push_back(std::move(m));
    // The inner braces hold a text and a value, which nlohmann reads as a key and its value,
    // giving an object and not an array.
    return OrderedJson{{"Messages", std::move(list)}};
}

TEST(ChatMerge, EveryMessageOfBothInOrderSharedOnesOnce) {
    struct Case {
        const char* what;
        OrderedJson kept, other, merged;
    };
    // Shared messages act as fixed points. With a_1 and x_9 in both, b_2 and d_4 go between them
    // and c_3 and e_5 after, those of `kept` first in each gap. Sharing is matched one for one, so
    // a second a_hi survives, and where devices are recorded they must match too: x_hi from d1 and
    // from d2 are two messages.
    const std::vector<Case> cases = {
        {"two sends at once", chat({"a_1", "a_2", "b_3"}), chat({"a_1", "a_2", "c_3"}),
         chat({"a_1", "a_2", "b_3", "c_3"})},
        {"one revision behind", chat({"a_1", "b_2", "c_3"}), chat({"a_1"}),
         chat({"a_1", "b_2", "c_3"})},
        {"sends on both sides of a shared one", chat({"a_1", "b_2", "x_9", "c_3"}),
         chat({"a_1", "d_4", "x_9", "e_5"}), chat({"a_1", "b_2", "d_4", "x_9", "c_3", "e_5"})},
        {"a message sent twice by one member stays twice", chat({"a_hi", "a_hi"}), chat({"a_hi"}),
         chat({"a_hi", "a_hi"})},
        {"an entry that is not a text stays", chat({"a_1", 7}), chat({"a_1", "b_2"}),
         chat({"a_1", 7, "b_2"})},
        {"no messages yet on one side", OrderedJson::object(), chat({"a_1"}), chat({"a_1"})},
        {"a list kept as an object by index",
         OrderedJson::parse(R"({"Messages":{"0":"a_1","2":"b_2"}})"), chat({"a_1", "c_3"}),
         chat({"a_1", "b_2", "c_3"})},
        {"a revision without a list is left out", chat({"a_1"}),
         OrderedJson::parse(R"({"Messages":"broken"})"), chat({"a_1"})},
        {"nor is a revision that is no record", OrderedJson("x"), chat({"a_1"}), chat({"a_1"})},
        {"each message with its device, and the names of both",
         OrderedJson::parse(
             R"({"Messages":["a_1","b_2"],"Devices":["da","db"],"Names":{"da":"a"}})"),
         OrderedJson::parse(
             R"({"Messages":["a_1","c_3"],"Devices":["da","dc"],"Names":{"dc":"c"}})"),
         OrderedJson::parse(
             R"({"Messages":["a_1","b_2","c_3"],"Devices":["da","db","dc"],"Names":{"da":"a","dc":"c"}})")},
        {"one text from two devices is two messages",
         OrderedJson::parse(R"({"Messages":["x_hi"],"Devices":["d1"]})"),
         OrderedJson::parse(R"({"Messages":["x_hi"],"Devices":["d2"]})"),
         OrderedJson::parse(R"({"Messages":["x_hi","x_hi"],"Devices":["d1","d2"]})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OrderedJson merged = mergeChatRevisions(c.kept, c.other);
        // ordered_json compares objects with their keys in order, so the expected records must
        // list Messages, Devices and Names in the order the merge writes them.
        EXPECT_EQ(merged, c.merged);
        // Merging `other` in again must find its messages already there; otherwise a repeated
        // merge would make the chat grow.
        EXPECT_EQ(mergeChatRevisions(merged, c.other), merged);
    }
}

} // namespace
} // namespace chabaka::online
