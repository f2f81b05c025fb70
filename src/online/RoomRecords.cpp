/*
 * Converts room records between their stored JSON and the typed Room, and holds the rules for the
 * values inside them: paths, time stamps, names, the grid draw and who has finished. Reading has
 * two levels: a strict read that fails on a bad part, and a mending read that keeps the parts that
 * do read, tried second by readOrMendRoom. Both first bring the players into one compact list,
 * whether stored as an array or as an object keyed by index. The lookups by player and the
 * completeness test then work on that list, and the winner check combines them.
 */
#include "online/RoomRecords.h"

#include "core/CellKinds.h"
#include "core/Json.h"
#include "platform/db/TreeRules.h"
#include "platform/device/Log.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>

namespace chabaka::online {

using OrderedJson = nlohmann::ordered_json;

// The name goes in unchecked; a "/" in it would add a level to the path, which
// isAcceptableRoomName rules out for names passed through it.
std::string roomPath(std::string_view name) {
    return std::string(kLobbyNode) + "/" + std::string(name);
}
std::string gamePath(std::string_view name) {
    return roomPath(name) + "/Game";
}
std::string chatPath(std::string_view name) {
    return roomPath(name) + "/Chat";
}

std::string roomTimeStamp(std::chrono::system_clock::time_point utc) {
    const std::time_t t = std::chrono::system_clock::to_time_t(utc);
    std::tm tm{};
    // UTC, so that stamps written in different time zones compare. The moment 0 gives
    // "01/01/1970/00:00": tm counts months from 0 and years from 1900.
    gmtime_r(&t, &tm);
    char out[64];
    std::snprintf(out, sizeof out, "%02d/%02d/%04d/%02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
    return out;
}

// Accepts dates separated by "/", "-" or ".", and returns the text as it was given, not rewritten.
// `a` wins a tie; the result is empty when neither reads.
std::string laterRoomTimeStamp(const std::string& a, const std::string& b) {
    const auto ta = readRoomTimeStamp(a, "/-.");
    const auto tb = readRoomTimeStamp(b, "/-.");
    if (!tb)
        return ta ? a : std::string();
    return ta && *ta >= *tb ? a : b;
}

namespace {

std::optional<int> wholeNumber(std::string_view s) {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must fill the whole text: "07" gives 7, while "7x", " 7", an empty text or a
    // value too large for int give nothing.
    if (s.empty() || ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    return v;
}

std::vector<std::string_view> splitAt(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        std::size_t at = s.find(sep, from);
        // Empty parts are kept, so a doubled separator changes the number of parts and the
        // reader's test for exactly four notices it. Text without the separator comes back as one
        // part.
        parts.push_back(s.substr(from, at == std::string_view::npos ? at : at - from));
        if (at == std::string_view::npos)
            return parts;
        from = at + 1;
    }
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(int y, unsigned m, unsigned d) {
    // The year is made to start in March, which puts the leap day at its very end; January and
    // February count to the year before.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, or 146097 days. For 1970-01-01 the year becomes 1969, so era 4, year
    // 369 of it, day 306: 584388 + 135080 - 719468 = 0.
    return static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

} // namespace

std::optional<std::chrono::system_clock::time_point>
readRoomTimeStamp(std::string_view text, std::string_view separatorOrder) {
    // The first separator that yields four parts settles it: a bad field after that fails the read
    // instead of trying the next separator.
    for (char sep : separatorOrder) {
        auto parts = splitAt(text, sep);
        if (parts.size() != 4)
            continue;
        auto clock = splitAt(parts[3], ':');
        if (clock.size() != 2)
            return std::nullopt;
        auto day = wholeNumber(parts[0]), month = wholeNumber(parts[1]),
             year = wholeNumber(parts[2]), hour = wholeNumber(clock[0]),
             minute = wholeNumber(clock[1]);
        if (!day || !month || !year || !hour || !minute)
            return std::nullopt;
        if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour < 0 || *hour > 23 ||
            *minute < 0 || *minute > 59)
            return std::nullopt;
        // Another client's year can be anything. Keep to years whose distance
        // from now fits the clock's nanoseconds (about 292 years from 1970), so
        // that neither the stamp nor an age computed from it overflows.
        if (*year < 1970 || *year > 2200)
            return std::nullopt;
        const auto days =
            daysFromCivil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
        return std::chrono::system_clock::time_point(std::chrono::seconds(
            days * 86400 + static_cast<std::int64_t>(*hour) * 3600 + *minute * 60));
    }
    return std::nullopt;
}

RandomRange defaultRandomRange() {
    // The generator is held by pointer, so copies of the returned function continue one sequence
    // instead of repeating each other's draws.
    auto rng = std::make_shared<std::mt19937>(std::random_device{}());
    return [rng](int lo, int hi) {
        // `hi` is excluded: (0, 3) gives 0, 1 or 2. An empty range returns `lo`, as the
        // distribution needs its lower bound not above its upper one.
        if (hi <= lo)
            return lo;
        return std::uniform_int_distribution<int>(lo, hi - 1)(*rng);
    };
}

Expected<Chabaka_proposed> drawRoomGrid(const ChabakaData& content, const RandomRange& range) {
    using Result = Expected<Chabaka_proposed>;
    const int levels = static_cast<int>(content.level.size());
    if (levels == 0)
        return Result::failure("no levels in the content to draw a room's grid from");
    const int level = range(0, levels);
    const auto& grids = content.level[static_cast<std::size_t>(level)].chabaka;
    const int count = static_cast<int>(grids.size());
    // `upper` is excluded from the draw. A level before the last gives grids 1 to 100; a last
    // level of 50 grids gives 1 to 48.
    const bool last = level == levels - 1;
    // Grid 0 is never drawn, nor the last grid of the last level.
    const int upper = last ? count - 1 : 101;
    // The first test catches a last level with two grids or fewer, the second an earlier level
    // with fewer than 101, where the draw could index past the end. The level isn't drawn again;
    // the caller gets the failure.
    if (upper <= 1 || count < upper)
        return Result::failure("level " + std::to_string(level) + " holds " +
                               std::to_string(count) + " grids: too few for a room's draw");
    const int grid = range(1, upper);
    // Exact text below: tests and operators match this line
    log::debug("RDM_Lavel =: " + std::to_string(level));
    // Exact text below: tests and operators match this line
    log::debug("RDM_Chabaka =: " + std::to_string(grid));
    Chabaka_proposed p;
    p.Level_Number = level;
    p.Chabaka_Number = grid;
    // The number of letter cells is the target: a player who joins in a merge gets it as
    // TotalCharacters, which isComplete compares against.
    p.Total = countLetterCells(grids[static_cast<std::size_t>(grid)]);
    return p;
}

namespace {

// An object keyed "0", "1", ... (in any order, with gaps) as the list of its
// entries by index; null entries go.
OrderedJson entriesInIndexOrder(const OrderedJson& players) {
    // Positions are not kept, only the order: [A, null, B] becomes [A, B]. Code that needs a
    // stored index can't recover it from this list.
    OrderedJson list = OrderedJson::array();
    if (players.is_array()) {
        for (const auto& p : players)
            if (!p.is_null())
                list.push_back(p);
        return list;
    }
    // A scalar has no keys to walk; left as it is, the record reader names it.
    if (!players.is_object())
        return players.is_null() ? list : players;
    // Sorted as numbers, so "10" follows "9" whatever order the keys were stored in.
    std::map<long long, const OrderedJson*> byIndex;
    for (auto it = players.begin(); it != players.end(); ++it) {
        long long index = 0;
        const std::string& key = it.key();
        auto [p, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
        if (ec != std::errc() || p != key.data() + key.size() || index < 0)
            continue; // not a list entry
        if (!it.value().is_null())
            byIndex[index] = &it.value();
    }
    for (const auto& [i, v] : byIndex)
        list.push_back(*v);
    return list;
}

} // namespace

Expected<Room> readRoom(const OrderedJson& value) {
    if (!value.is_object())
        return Expected<Room>::failure("a room record is an object, not " +
                                       std::string(value.type_name()));
    // A missing list or an array without nulls is parsed as it stands; the copy further down is
    // made only for records that need their players rearranged.
    if (!value.contains("players") || value["players"].is_array()) {
        bool holes = false;
        if (value.contains("players"))
            for (const auto& p : value.at("players"))
                holes = holes || p.is_null();
        if (!holes)
            return fromJson<Room>(value);
    }
    OrderedJson copy = value;
    copy["players"] = entriesInIndexOrder(value.at("players"));
    return fromJson<Room>(copy);
}

Expected<Room> mendRoom(const OrderedJson& value, std::string_view name, std::string* dropped) {
    if (!value.is_object())
        return Expected<Room>::failure("a room record is an object, not " +
                                       std::string(value.type_name()));
    // Starts from the defaults, and a part that doesn't read leaves its default in place. Only a
    // value that isn't an object makes the mending fail.
    Room room;
    std::string left;
    auto note = [&left](const std::string& what, const std::string& why) {
        left += (left.empty() ? "" : "; ") + what + " (" + why + ")";
    };
    auto part = [&](const char* key, auto& into) {
        // A missing part is not noted: `dropped` lists what was there but could not be read.
        if (!value.contains(key))
            return;
        using T = std::decay_t<decltype(into)>;
        auto read = fromJson<T>(value.at(key));
        if (read)
            into = std::move(*read);
        else
            note(key, read.error());
    };
    part("roomInfo", room.roomInfo);
    part("chabaka_Proposed", room.chabaka_Proposed);
    part("player_Winer", room.player_Winer);
    if (value.contains("players")) {
        const OrderedJson& players = value.at("players");
        // Noted here because a scalar comes back unchanged from entriesInIndexOrder and is then
        // passed over by the array test.
        if (!players.is_array() && !players.is_object() && !players.is_null())
            note("players", std::string("a ") + players.type_name());
        const OrderedJson list = entriesInIndexOrder(players);
        if (list.is_array()) {
            for (std::size_t i = 0; i < list.size(); ++i) {
                auto entry = fromJson<Players>(list[i]);
                // One bad entry costs only itself. The number in the note is its place in the
                // compacted list, which differs from the stored index after a gap.
                if (entry)
                    room.players.push_back(std::move(*entry));
                else
                    note("player " + std::to_string(i), entry.error());
            }
        }
    }
    // The name the caller looked the room up by fills in when the record's own is missing or
    // unreadable.
    if (room.roomInfo.Name.empty())
        room.roomInfo.Name = std::string(name);
    if (dropped)
        *dropped = left;
    return room;
}

Expected<Room> readOrMendRoom(const OrderedJson& value, std::string_view name) {
    // The strict read goes first, so a whole record is never altered or logged; mending is only
    // for what it refuses.
    auto room = readRoom(value);
    if (room)
        return room;
    std::string dropped;
    auto mended = mendRoom(value, name, &dropped);
    if (mended)
        log::error("room " + std::string(name) + " does not read whole; left out: " + dropped);
    return mended;
}

bool hasBelievableWinner(const Room& room) {
    if (!room.player_Winer.onbe_player_finished)
        return false;
    // The finished flag alone proves nothing: the named winner must be in the list with a full
    // count, so a winner whose entry is missing or short is not believed.
    const int i = indexOfPlayer(room, room.player_Winer.WinerName);
    return i >= 0 && isComplete(room.players[static_cast<std::size_t>(i)]);
}

OrderedJson roomJson(const Room& room) {
    return toJson(room);
}

bool isAcceptableRoomName(std::string_view name) {
    if (name.empty())
        return false;
    // The characters a player may type that a key cannot hold; the full key
    // rule (control characters, length) is checked as well.
    if (name.find_first_of("/.#$[]") != std::string_view::npos)
        return false;
    return db::isValidKey(name);
}

std::string capitaliseRoomName(std::string_view name) {
    std::string out(name);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        // Only ASCII letters change: "mY rOOM" becomes "My room". Bytes from 0x80 up are parts of
        // longer UTF-8 characters and would be broken by a change of case.
        if (c < 0x80)
            out[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    return out;
}

std::string cutText(std::string_view text, std::size_t count) {
    std::size_t i = 0, seen = 0;
    while (i < text.size() && seen < count) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The first byte tells how long a UTF-8 character is, so `count` is in characters, not
        // bytes, and none is cut in half: "aé" cut to 2 keeps all three bytes. The min below stops
        // at the end when the last character is incomplete.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
        i = std::min(text.size(), i + len);
        ++seen;
    }
    return std::string(text.substr(0, i));
}

int indexOfPlayer(const Room& room, std::string_view name) {
    // Searched from the end, so of several entries with one name the latest in the list is used.
    for (int i = static_cast<int>(room.players.size()) - 1; i >= 0; --i)
        if (room.players[static_cast<std::size_t>(i)].Name == name)
            return i;
    return -1;
}

int indexOfMember(const Room& room, std::string_view name, std::string_view device) {
    for (int i = static_cast<int>(room.players.size()) - 1; i >= 0; --i) {
        const Players& m = room.players[static_cast<std::size_t>(i)];
        // Devices separate two players of one name only when both sides give one; an entry or
        // caller without a device matches by name alone.
        if (m.Name == name && (m.Device.empty() || device.empty() || m.Device == device))
            return i;
    }
    return -1;
}

bool isComplete(const Players& p) {
    // Both counts must be non-zero, so a fresh entry at 0 of 0 is not a finish; 40 of 40 is, and
    // so is any count above the total.
    return p.TotalCorrectCharacters != 0 && p.TotalCharacters != 0 &&
           p.TotalCorrectCharacters >= p.TotalCharacters;
}

} // namespace chabaka::online
