#include "core/RoomsHistory.h"

#include <gtest/gtest.h>

namespace chabaka {
namespace {

using namespace std::chrono;

sys_seconds utc(int y, unsigned m, unsigned d, int h = 0, int min = 0, int s = 0) {
    return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min} + seconds{s};
}

Room_Played entry(const char* name, const char* day) {
    return Room_Played{name, day, {}};
}

std::vector<std::string> names(const Rooms_Historic& h) {
    std::vector<std::string> out;
    for (const auto& e : h.room_Played)
        out.push_back(e.Name);
    return out;
}

TEST(RoomsHistory, DayTextIsTheUtcDayOfTheMonth) {
    EXPECT_EQ(utcDayText(utc(2025, 1, 5, 9, 7)), "05");
    EXPECT_EQ(utcDayText(utc(2025, 1, 31, 23, 59, 59)), "31");
    EXPECT_EQ(utcDayText(utc(2025, 2, 1)), "01"); // one second later
}

TEST(RoomsHistory, PruningKeepsOnlyTodayInOrder) {
    Rooms_Historic h;
    // Stale entries in a row at the start, one between, one at the end.
    for (auto [n, d] :
         {std::pair{"a", "04"}, {"b", "03"}, {"c", "05"}, {"d", "15"}, {"e", "05"}, {"f", "5"}})
        h.room_Played.push_back(entry(n, d));
    // The 5th of another month is "today" too: only the day is stored.
    pruneRoomsHistory(h, utcDayText(utc(2025, 3, 5, 12)));
    EXPECT_EQ(names(h), (std::vector<std::string>{"c", "e"}));

    pruneRoomsHistory(h, "06");
    EXPECT_TRUE(h.room_Played.empty());
    EXPECT_TRUE(h.room_Played.present());
}

TEST(RoomsHistory, KeysAndLookupAcrossMidnight) {
    EXPECT_EQ(roomPlayedKey("Salle", 2, 3), "Salle_2_3");
    // A name holding "_" goes in unchanged.
    EXPECT_EQ(roomPlayedKey("a_1", 2, 3), "a_1_2_3");

    Rooms_Historic h;
    const std::string before = utcDayText(utc(2025, 6, 9, 23, 59, 59));
    const std::string after = utcDayText(utc(2025, 6, 10, 0, 0, 0));
    auto& first = appendRoomPlayed(h, roomPlayedKey("a_1", 2, 3), before, 4);
    first.chabakaInfo.CharactersSaved.set()[0] = "ب";
    EXPECT_EQ(findRoomPlayed(h, "a_1_2_3", before), &first);
    EXPECT_EQ(findRoomPlayed(h, "a_1_2_3", after), nullptr); // after midnight: a new record

    auto& second = appendRoomPlayed(h, "a_1_2_3", after, 4);
    EXPECT_NE(&second, &first);
    EXPECT_EQ(second.chabakaInfo.CharactersSaved.get(), std::vector<std::string>(4));
    EXPECT_EQ(second.chabakaInfo.TotalCharacters, 4);
    EXPECT_EQ(first.chabakaInfo.CharactersSaved[0], "ب"); // the old record is untouched
    EXPECT_EQ(findRoomPlayed(h, "a_1_2_3", after), &second);
    // A negative total announced by a room record gives an empty record, not a crash.
    EXPECT_EQ(appendRoomPlayed(h, "x_0_1", after, -5).chabakaInfo.TotalCharacters, 0);
}

} // namespace
} // namespace chabaka
