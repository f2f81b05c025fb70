/*
 * Brings two conflicting revisions of a room's records to one without touching either input. The
 * stored forms come in as JSON: rooms are parsed, joined as typed records and written back, while
 * chats stay JSON and have their messages paired with devices, then interleaved. A revision that
 * can't be read gives way to the other before any joining starts. Players are joined before the
 * winner is chosen, because a finish is judged against the joined entries.
 */
#include "online/RoomMerge.h"

#include "online/ChatRecords.h"
#include "online/RoomRecords.h"
#include "platform/device/Log.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace chabaka::online {

using OrderedJson = nlohmann::ordered_json;

namespace {

// A finish that counts in the merged room: recorded, and its winner's
// entry complete there.
bool countsAsFinish(const Player_Winer& w, const Room& room) {
    if (!w.onbe_player_finished)
        return false;
    // Looked up in the merged room, not in the revision that recorded the finish: the winner's
    // full count may have reached only the other revision.
    const int i = indexOfPlayer(room, w.WinerName);
    return i >= 0 && isComplete(room.players[static_cast<std::size_t>(i)]);
}

// The earlier of two finishes; an unreadable time counts as the later.
const Player_Winer& earlierFinish(const Player_Winer& kept, const Player_Winer& other) {
    // Stamps go down to the minute, so two finishes within one minute compare equal and `kept`
    // stands. `other` wins only with a readable time that is strictly earlier, or when `kept`'s
    // can't be read.
    const auto a = readRoomTimeStamp(kept.Time);
    const auto b = readRoomTimeStamp(other.Time);
    if (b && (!a || *b < *a))
        return other;
    return kept;
}

} // namespace

Room mergeRooms(const Room& kept, const Room& other) {
    // Counts of correct characters compare only on one and the same grid, so this decides below
    // whether progress and winners may be mixed.
    const bool sameGame = kept.chabaka_Proposed == other.chabaka_Proposed;
    // A finished game and the next one: the next one is played.
    const bool nextGame = !sameGame && kept.player_Winer.onbe_player_finished &&
                          !other.player_Winer.onbe_player_finished;
    const Room& playing = nextGame ? other : kept;
    const Room& rest = nextGame ? kept : other;

    // Room info, grid and winner start from the side being played. When the games differ this
    // winner is final, so a finished game's winner doesn't follow into the next one.
    Room out = playing;
    int32_t added = 0;
    for (const Players& p : rest.players) {
        const int i = indexOfPlayer(out, p.Name);
        if (i >= 0) {
            Players& mine = out.players[static_cast<std::size_t>(i)];
            // The whole entry is taken, so its two counts stay a pair: 12 correct replaces 9,
            // while equal counts leave ours. Progress from a different grid is ignored.
            if (sameGame && p.TotalCorrectCharacters > mine.TotalCorrectCharacters)
                mine = p;
            continue;
        }
        // Skips rather than stops: a later entry may belong to a player already listed, whose
        // progress still has to be taken over.
        if (static_cast<int>(out.players.size()) >= kMaxPlayers)
            continue;
        Players entry = p;
        // The old count belongs to another grid. The newcomer gets this grid's total and 0
        // correct, which isComplete never takes for a finish.
        if (!sameGame) {
            entry.TotalCharacters = out.chabaka_Proposed.Total;
            entry.TotalCorrectCharacters = 0;
        }
        out.players.push_back(std::move(entry));
        ++added;
    }
    // With a count of 3 on both sides and one player only in `rest`, this gives max(3 + 1, 3) = 4.
    // Merging `rest` in again adds nobody and stays at 4.
    out.roomInfo.playersCount =
        std::max(playing.roomInfo.playersCount + added, rest.roomInfo.playersCount);

    // `out` already holds `kept`'s winner here, so only the cases where `other`'s may replace it
    // need work. When neither finish counts, `kept`'s record stays as it was.
    if (sameGame) {
        const bool a = countsAsFinish(kept.player_Winer, out);
        const bool b = countsAsFinish(other.player_Winer, out);
        if (a && b)
            out.player_Winer = earlierFinish(kept.player_Winer, other.player_Winer);
        else if (b)
            out.player_Winer = other.player_Winer;
    }
    return out;
}

OrderedJson mergeRoomRevisions(const OrderedJson& kept, const OrderedJson& other) {
    auto a = readRoom(kept);
    auto b = readRoom(other);
    // `other` is tested first so that `kept` is returned when both fail to read.
    if (!b) {
        log::error("room merge: a revision left out: " + b.error());
        return kept;
    }
    if (!a) {
        log::error("room merge: a revision left out: " + a.error());
        return other;
    }
    return roomJson(mergeRooms(*a, *b));
}

namespace {

// A stored list in index order (an array, or an object keyed by index);
// nullopt when it is neither.
std::optional<std::vector<OrderedJson>> listOf(const OrderedJson& list) {
    // A missing key arrives here as null and reads as an empty list, so a chat without "Devices"
    // is still usable.
    if (list.is_null())
        return std::vector<OrderedJson>{};
    if (list.is_array()) {
        std::vector<OrderedJson> out;
        for (const auto& m : list)
            out.push_back(m);
        return out;
    }
    if (!list.is_object())
        return std::nullopt;
    std::map<long long, const OrderedJson*> byIndex;
    for (auto it = list.begin(); it != list.end(); ++it) {
        long long index = 0;
        const std::string& key = it.key();
        auto [p, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
        // The whole key must be a non-negative number. One foreign key rejects the entire list,
        // unlike the players' list in RoomRecords.cpp, which skips such keys.
        if (ec != std::errc() || p != key.data() + key.size() || index < 0)
            return std::nullopt;
        byIndex[index] = &it.value();
    }
    std::vector<OrderedJson> out;
    // Entries keep their index and gaps stay null, because messages and devices are matched by
    // position: keys "0" and "2" give three slots, the middle one null.
    if (!byIndex.empty())
        out.resize(static_cast<std::size_t>(byIndex.rbegin()->first) + 1);
    for (const auto& [i, m] : byIndex)
        out[static_cast<std::size_t>(i)] = *m;
    return out;
}

// A chat's messages, each with the device that sent it (null where the
// record names none), in order; nullopt when the revision holds no list.
std::optional<std::vector<OrderedJson>> messagesOf(const OrderedJson& chat) {
    if (!chat.is_object())
        return std::nullopt;
    const auto messages = listOf(chat.value("Messages", OrderedJson()));
    const auto devices = listOf(chat.value("Devices", OrderedJson()));
    if (!messages || !devices)
        return std::nullopt;
    std::vector<OrderedJson> out;
    for (std::size_t i = 0; i < messages->size(); ++i) {
        if ((*messages)[i].is_null())
            continue;
        // Message and device form one value, so interleave treats the same text from two devices
        // as two messages.
        out.push_back(OrderedJson::array(
            {(*messages)[i], i < devices->size() ? (*devices)[i] : OrderedJson()}));
    }
    return out;
}

// Both lists in order with their longest common subsequence once.
std::vector<OrderedJson> interleave(const std::vector<OrderedJson>& a,
                                    const std::vector<OrderedJson>& b) {
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    // The tail stops where the head ended, so no message is counted in both. For [x] and [x, x]
    // the head is 1 and the tail 0, leaving one x in the middle.
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    const std::size_t n = a.size() - head - tail, m = b.size() - head - tail;
    // lcs[i][j]: of a[head+i..] and b[head+j..] within the middle.
    std::vector<std::vector<std::uint32_t>> lcs(n + 1, std::vector<std::uint32_t>(m + 1, 0));
    // Filled from the end, since each cell needs its right and lower neighbours; the extra row and
    // column of zeros are the ends of the lists.
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            lcs[i][j] = a[head + i] == b[head + j] ? lcs[i + 1][j + 1] + 1
                                                   : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    std::vector<OrderedJson> out(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(head));
    std::size_t i = 0, j = 0;
    // A shared message is taken once; otherwise the step that keeps the longer common rest wins,
    // and a tie takes from `a`. [p, q] and [p, r] give p, q, r. Testing j == m first keeps j + 1
    // inside the table.
    while (i < n || j < m) {
        if (i < n && j < m && a[head + i] == b[head + j]) {
            out.push_back(a[head + i]);
            ++i, ++j;
        } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
            out.push_back(a[head + i++]);
        } else {
            out.push_back(b[head + j++]);
        }
    }
    out.insert(out.end(), a.end() - static_cast<std::ptrdiff_t>(tail), a.end());
    return out;
}

} // namespace

OrderedJson mergeChatRevisions(const OrderedJson& kept, const OrderedJson& other) {
    const auto a = messagesOf(kept);
    const auto b = messagesOf(other);
    if (!b) {
        log::error("chat merge: a revision without a message list left out");
        return kept;
    }
    if (!a) {
        log::error("chat merge: a revision without a message list left out");
        return other;
    }
    // Starting from `kept` carries over its other fields; only the ones set below change.
    OrderedJson out = kept;
    auto merged = interleave(*a, *b);
    // The list keeps its newest messages, as every sender does.
    if (merged.size() > kMaxChatMessages)
        merged.erase(merged.begin(), merged.end() - static_cast<std::ptrdiff_t>(kMaxChatMessages));
    OrderedJson messages = OrderedJson::array(), devices = OrderedJson::array();
    bool anyDevice = false;
    for (auto& m : merged) {
        anyDevice = anyDevice || !m[1].is_null();
        messages.push_back(std::move(m[0]));
        // An empty text stands in for an unknown device, so both lists keep the same length and
        // index.
        devices.push_back(m[1].is_null() ? OrderedJson("") : std::move(m[1]));
    }
    out["Messages"] = std::move(messages);
    if (anyDevice)
        out["Devices"] = std::move(devices);
    // The newest message's time of either.
    auto timeOf = [](const OrderedJson& c) {
        return c.is_object() && c.contains("Time") && c["Time"].is_string()
                   ? c["Time"].get<std::string>()
                   : std::string();
    };
    // Empty means neither time could be read; `kept`'s own field, if it has one, is then left
    // alone.
    if (const std::string t = laterRoomTimeStamp(timeOf(kept), timeOf(other)); !t.empty())
        out["Time"] = t;
    // The names each device chats under, from both.
    if (other.is_object() && other.contains("Names") && other["Names"].is_object()) {
        // Indexing creates a null when `kept` has no names, hence the change to an object. For a
        // device named on both sides `kept`'s name stays.
        OrderedJson& names = out["Names"];
        if (!names.is_object())
            names = OrderedJson::object();
        for (auto it = other["Names"].begin(); it != other["Names"].end(); ++it)
            if (!names.contains(it.key()))
                names[it.key()] = it.value();
    }
    return out;
}

} // namespace chabaka::online
