// The rooms history: one progress record per (room, grid, UTC day) played.
#pragma once

#include "core/Records.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace chabaka {

// The current UTC time; injected so that tests can stand at midnight.
using UtcClock = std::function<std::chrono::system_clock::time_point()>;
UtcClock systemUtcClock();

// The UTC day of the month, two digits ("01" to "31").
std::string utcDayText(std::chrono::system_clock::time_point when);

// Room name, "_", level number, "_", grid number; the name goes in unchanged.
std::string roomPlayedKey(std::string_view roomName, int32_t level, int32_t grid);

// Removes every entry not made on `today`, keeping the others in their order.
void pruneRoomsHistory(Rooms_Historic& history, std::string_view today);

// The first entry made on `today` under `key`, or nullptr.
Room_Played* findRoomPlayed(Rooms_Historic& history, std::string_view key, std::string_view today);

// Appends a new entry whose record has `total` empty letters (none if the
// announced total is negative) and returns it.
Room_Played& appendRoomPlayed(Rooms_Historic& history, std::string key, std::string today,
                              int32_t total);

} // namespace chabaka
