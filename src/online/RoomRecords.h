// The rooms tree under "Lobby5": paths, the room time stamp, the draw of a
// room's grid, tolerant reading of room records, and the names a room may
// take. Pure functions; the components of the lobby and the room build on them.
#pragma once

#include "core/Records.h"
#include "platform/device/Status.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace chabaka::online {

inline constexpr const char* kLobbyNode = "Lobby5";
inline constexpr int32_t kMaxPlayers = 30;
// Bounds a shared server holds every room to (characters, or bytes of the
// stored document).
inline constexpr int32_t kMaxNameLength = 64;
inline constexpr int32_t kMaxStampLength = 32;
inline constexpr int32_t kMaxTotal = 10000;
inline constexpr int32_t kMaxRoomBytes = 64 * 1024;

// "Lobby5/<name>", "Lobby5/<name>/Game", "Lobby5/<name>/Chat".
std::string roomPath(std::string_view name);
std::string gamePath(std::string_view name);
std::string chatPath(std::string_view name);

// "dd/MM/yyyy/HH:mm" of the UTC time; writers always use "/".
std::string roomTimeStamp(std::chrono::system_clock::time_point utc);

// Reads "dd?MM?yyyy?HH:mm" where ? is one of the separators, tried in the
// given order; nullopt when the text does not read that way.
std::optional<std::chrono::system_clock::time_point>
readRoomTimeStamp(std::string_view text, std::string_view separatorOrder = "-/.");

// The later of two room time stamps ("/" first); one that does not read loses.
std::string laterRoomTimeStamp(const std::string& a, const std::string& b);

// The engine's integer range with an exclusive upper bound.
using RandomRange = std::function<int(int minInclusive, int maxExclusive)>;
RandomRange defaultRandomRange();

// A new grid for a room: a level of the content, then grid 1 .. 100 (1 .. G-2
// in the last level), its letter cells as Total. Logs the two indices. Fails
// when the content cannot give such a grid.
Expected<Chabaka_proposed> drawRoomGrid(const ChabakaData& content, const RandomRange& range);

// A room record from its stored JSON. The player list may come as an array
// with holes or as an object with numeric keys (a write past the end from
// any client): it reads as its entries in index order.
Expected<Room> readRoom(const nlohmann::ordered_json& value);
nlohmann::ordered_json roomJson(const Room& room);

// What reads of a room record that does not read whole: each part that
// reads, each player entry that reads; the rest named in `dropped`. A room
// with no name of its own takes `name`. Fails only for a value that is not
// an object.
Expected<Room> mendRoom(const nlohmann::ordered_json& value, std::string_view name,
                        std::string* dropped = nullptr);
// readRoom, else mendRoom (logging what was left out).
Expected<Room> readOrMendRoom(const nlohmann::ordered_json& value, std::string_view name);

// A recorded winner that can be believed: a member whose entry is complete.
bool hasBelievableWinner(const Room& room);

// Usable as a room name: not empty and no character that cannot be part of a
// database key.
bool isAcceptableRoomName(std::string_view name);
// First character upper case, the others lower case (ASCII letters; other
// scripts have no case).
std::string capitaliseRoomName(std::string_view name);

// The first `count` characters (code points) of a UTF-8 text.
std::string cutText(std::string_view text, std::size_t count);

// The last entry named `name`, or -1.
int indexOfPlayer(const Room& room, std::string_view name);
// The member's own entry: the last of its name that no other device owns.
int indexOfMember(const Room& room, std::string_view name, std::string_view device);
// Complete by its own counts: something to complete, and all of it right.
bool isComplete(const Players& player);

} // namespace chabaka::online
