/*
 * Adds, finds and drops the records of rooms played. Entries match on two texts, a day from
 * utcDayText and a key from roomPlayedKey, so lookup and append need both in the same form. A miss
 * in findRoomPlayed adds nothing, and appendRoomPlayed does not look for duplicates.
 */
#include "core/RoomsHistory.h"

#include <algorithm>
#include <ctime>

namespace chabaka {

UtcClock systemUtcClock() {
    return [] { return std::chrono::system_clock::now(); };
}

std::string utcDayText(std::chrono::system_clock::time_point when) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm tm{};
    gmtime_r(&t, &tm);
    // Two digits and the terminator take three bytes.
    char buf[4];
    std::strftime(buf, sizeof buf, "%d", &tm);
    return buf;
}

std::string roomPlayedKey(std::string_view roomName, int32_t level, int32_t grid) {
    std::string key(roomName);
    key += '_';
    key += std::to_string(level);
    key += '_';
    key += std::to_string(grid);
    return key;
}

void pruneRoomsHistory(Rooms_Historic& history, std::string_view today) {
    history.room_Played.set().remove_if([&](const Room_Played& e) { return e.Time.get() != today; });
}

Room_Played* findRoomPlayed(Rooms_Historic& history, std::string_view key, std::string_view today) {
    for (auto& entry : history.room_Played)
        if (entry.Time.get() == today && entry.Name.get() == key)
            return &entry;
    return nullptr;
}

Room_Played& appendRoomPlayed(Rooms_Historic& history, std::string key, std::string today,
                              int32_t total) {
    // Clamped before the cast to size_t below: -1 would become a huge count and the vector could
    // not be built.
    total = std::max(total, 0);
    Room_Played entry;
    entry.Name = std::move(key);
    entry.Time = std::move(today);
    entry.chabakaInfo.CharactersSaved = std::vector<std::string>(static_cast<size_t>(total));
    entry.chabakaInfo.TotalCharacters = total;
    entry.chabakaInfo.TotalCorrectCharacters = 0;
    history.room_Played.push_back(std::move(entry));
    return history.room_Played.set().back();
}

} // namespace chabaka
