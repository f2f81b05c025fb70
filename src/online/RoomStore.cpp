/*
 * Turns a change to a room or its chat into a database transaction, decided on whatever is stored
 * at that moment. The room operations hand update() a small decision function; update() reads the
 * record, runs the decision, then stores the changed room or aborts. The decision notes its
 * outcome in a shared RoomWriteResult, which the completion step passes to the caller's handler.
 * Chat messages take their own path, because the chat is plain JSON whose parallel lists must be
 * rebuilt together. Inputs are captured as copies and left unchanged, so a repeated run starts
 * from the same values.
 */
#include "online/RoomStore.h"

#include "core/Json.h"
#include "online/ChatRecords.h"
#include "online/RoomRecords.h"
#include "platform/device/Log.h"

#include <charconv>
#include <map>
#include <memory>

namespace chabaka::online {

using OrderedJson = nlohmann::ordered_json;

namespace {

// What a decision does with the stored room: change it (true) or leave it.
// It may run more than once (after a conflict): it starts from `room` each time.
using Decide = std::function<bool(Room& room, RoomWriteResult& result)>;

// With mustExist false, an absent record reaches the decision as a default Room; with true, it
// ends as Gone before the decision runs.
void update(const db::DatabaseReference& game, bool mustExist, Decide decide,
            RoomWriteHandler done) {
    // Held by both lambdas, since the completion may come after update() has returned. Each run of
    // the transaction function resets it first, so the handler sees what the last run noted.
    auto result = std::make_shared<RoomWriteResult>();
    game.runTransaction(
        [result, mustExist, decide = std::move(decide),
         name = game.parent().key()](const db::DataSnapshot& current) {
            *result = RoomWriteResult{};
            Room room;
            if (current.exists()) {
                // A record that does not read whole is mended from what does,
                // so that one bad write never blocks every later one.
                auto read = readOrMendRoom(current.value(), name);
                // The abort leaves the stored value as it is: a record that cannot even be mended
                // is reported, not overwritten.
                if (!read) {
                    result->outcome = RoomWrite::Failed;
                    result->error = "the stored room does not read: " + read.error();
                    return db::TransactionResult::abort();
                }
                room = std::move(*read);
            } else if (mustExist) {
                result->outcome = RoomWrite::Gone;
                return db::TransactionResult::abort();
            }
            // The decision edits room in place, yet a false return discards those edits. It must
            // set the outcome itself before returning false, or the handler gets the default
            // Failed.
            if (!decide(room, *result))
                return db::TransactionResult::abort();
            result->outcome = RoomWrite::Written;
            result->room = room;
            return db::TransactionResult::success(roomJson(room));
        },
        [result, done = std::move(done)](const Status& error, bool committed,
                                         const db::DataSnapshot&) {
            // A database error outranks whatever the decision noted, even Written. Without an
            // error, an aborted run keeps the decision's own outcome, such as Full or Stale.
            if (!error) {
                result->outcome = RoomWrite::Failed;
                result->error = error.error();
            } else if (committed && result->outcome != RoomWrite::Written) {
                result->outcome = RoomWrite::Written;
            }
            if (done)
                done(*result);
        });
}

} // namespace

void createRoom(const db::DatabaseReference& game, const Room& room, RoomWriteHandler done) {
    update(
        game, false,
        [room](Room& stored, RoomWriteResult& r) {
            // An absent record arrives as a default Room, so a name or a listed player is the sign
            // that the place is taken.
            if (!stored.roomInfo.Name.empty() || !stored.players.empty()) {
                r.outcome = RoomWrite::Exists;
                r.room = stored;
                return false;
            }
            stored = room;
            r.index = 0;
            return true;
        },
        std::move(done));
}

void joinRoom(const db::DatabaseReference& game, const Players& player, RoomWriteHandler done) {
    update(
        game, true,
        [player](Room& room, RoomWriteResult& r) {
            // Copied before the checks so that a refusal still shows the caller the stored record;
            // after a true return update() replaces it with the changed one.
            r.room = room;
            if (static_cast<int>(room.players.size()) >= kMaxPlayers) {
                r.outcome = RoomWrite::Full;
                return false;
            }
            // A name already listed is not added twice. The caller gets the existing entry's
            // index, and ok() counts Unchanged as success.
            if (int i = indexOfPlayer(room, player.Name); i >= 0) {
                r.outcome = RoomWrite::Unchanged;
                r.index = i;
                return false;
            }
            // Runs before push_back, while size() is still the old length. A count of 3 beside 5
            // entries becomes max(3, 5) + 1 = 6; a count of 7 beside 5 entries becomes 8.
            room.roomInfo.playersCount =
                std::max(room.roomInfo.playersCount, static_cast<int32_t>(room.players.size())) + 1;
            room.players.push_back(player);
            r.index = static_cast<int>(room.players.size()) - 1;
            return true;
        },
        std::move(done));
}

void sendOwnEntry(const db::DatabaseReference& game, const Players& player,
                  const Chabaka_proposed& playing, RoomWriteHandler done) {
    update(
        game, true,
        [player, playing](Room& room, RoomWriteResult& r) {
            r.room = room;
            // An entry's counts belong to one grid. Once startNewGame has stored the next grid, a
            // late send would carry old counts into the new game, so it ends here.
            if (!(room.chabaka_Proposed == playing)) {
                r.outcome = RoomWrite::Stale;
                return false;
            }
            int i = indexOfMember(room, player.Name, player.Device);
            // With playersCount 5 and 4 entries left, max(5, 4 + 1) keeps 5, where joinRoom would
            // raise it to 6.
            if (i < 0) {
                // Dropped by another client's whole-record write: back in, when there is room.
                if (static_cast<int>(room.players.size()) >= kMaxPlayers) {
                    r.outcome = RoomWrite::Full;
                    return false;
                }
                // Back under a name that joined before: the count stays.
                room.roomInfo.playersCount = std::max(
                    room.roomInfo.playersCount, static_cast<int32_t>(room.players.size()) + 1);
                room.players.push_back(player);
                i = static_cast<int>(room.players.size()) - 1;
            } else {
                // The whole entry is replaced, so an Away mark set by markAway lasts only if the
                // sent entry carries it too.
                room.players[static_cast<std::size_t>(i)] = player;
            }
            r.index = i;
            return true;
        },
        std::move(done));
}

void markAway(const db::DatabaseReference& game, const std::string& name, RoomWriteHandler done) {
    update(
        game, true,
        [name](Room& room, RoomWriteResult& r) {
            r.room = room;
            const int i = indexOfPlayer(room, name);
            // An unlisted name and a repeated call both end here without a write, and index stays
            // -1.
            if (i < 0 || room.players[static_cast<std::size_t>(i)].away()) {
                r.outcome = RoomWrite::Unchanged;
                return false;
            }
            room.players[static_cast<std::size_t>(i)].Away = true;
            r.index = i;
            return true;
        },
        std::move(done));
}

void recordWinner(const db::DatabaseReference& game, const Player_Winer& winner,
                  const Chabaka_proposed& playing, RoomWriteHandler done) {
    update(
        game, true,
        [winner, playing](Room& room, RoomWriteResult& r) {
            r.room = room;
            // A recorded winner who is no member, or not complete, is no winner.
            if (hasBelievableWinner(room) || !(room.chabaka_Proposed == playing)) {
                // When two members finish together, the second transaction finds the first winner
                // stored and stops, so the earlier record stands.
                r.outcome = RoomWrite::Stale;
                return false;
            }
            const int i = indexOfPlayer(room, winner.WinerName);
            // The stored entry decides, so the winner's final sendOwnEntry has to be stored before
            // this call.
            if (i < 0 || !isComplete(room.players[static_cast<std::size_t>(i)])) {
                r.outcome = RoomWrite::Refused;
                return false;
            }
            room.player_Winer = winner;
            // Replaces the score the caller passed: with 80 in winner but 75 in the stored entry,
            // 75 is recorded.
            room.player_Winer.WinerScore =
                room.players[static_cast<std::size_t>(i)].TotalCorrectCharacters;
            r.index = i;
            return true;
        },
        std::move(done));
}

void startNewGame(const db::DatabaseReference& game, const Chabaka_proposed& next,
                  RoomWriteHandler done) {
    update(
        game, true,
        [next](Room& room, RoomWriteResult& r) {
            r.room = room;
            // The flag works as a latch: the first restart clears it below, so a second member's
            // restart cannot replace the new grid with another.
            if (!room.player_Winer.onbe_player_finished) {
                r.outcome = RoomWrite::Stale; // already restarted
                return false;
            }
            room.chabaka_Proposed = next;
            // Entries left with their old, fully matched counts would still pass isComplete and
            // could be accepted as winners of the new grid.
            for (Players& p : room.players) {
                p.TotalCharacters = next.Total;
                p.TotalCorrectCharacters = 0;
            }
            room.player_Winer.onbe_player_finished = false;
            room.player_Winer.WinerScore = 0;
            room.player_Winer.Time.clear();
            return true;
        },
        std::move(done));
}

namespace {

// A stored list (an array, or an object keyed by index) as index -> entry.
std::map<long long, const OrderedJson*> byIndex(const OrderedJson& list) {
    // The numeric key puts "10" after "9", which text order would not. The pointers refer into
    // list, so list must outlive the map.
    std::map<long long, const OrderedJson*> out;
    if (list.is_array()) {
        for (std::size_t i = 0; i < list.size(); ++i)
            out[static_cast<long long>(i)] = &list[i];
    } else if (list.is_object()) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            long long i = 0;
            const std::string& k = it.key();
            auto [p, ec] = std::from_chars(k.data(), k.data() + k.size(), i);
            // The whole key must be a plain index: "0" and "12" pass, while "07", "-1", "12a", an
            // empty key and a number too large for long long are left out.
            if (ec == std::errc() && p == k.data() + k.size() && i >= 0 &&
                (k == "0" || k[0] != '0'))
                out[i] = &it.value();
        }
    }
    return out;
}

} // namespace

void appendChatMessage(const db::DatabaseReference& chat, const std::string& message,
                       const ChatSender& sender, db::WriteHandler done) {
    chat.runTransaction(
        [message, sender](const db::DataSnapshot& current) {
            OrderedJson stored = current.exists() ? current.value() : OrderedJson::object();
            // value() on a JSON value that is not an object throws, so any other stored form is
            // replaced before the reads below.
            if (!stored.is_object())
                stored = OrderedJson::object();
            // The texts in index order, each with its sender's device.
            OrderedJson messages = OrderedJson::array(), devices = OrderedJson::array();
            // Named copies, not temporaries: byIndex returns pointers into them, and the loop
            // still follows those pointers.
            const OrderedJson storedMessages = stored.value("Messages", OrderedJson());
            const OrderedJson storedDeviceList = stored.value("Devices", OrderedJson());
            const auto storedDevices = byIndex(storedDeviceList);
            for (const auto& [i, m] : byIndex(storedMessages)) {
                // Skipping the text skips its device as well, which keeps both lists in step.
                // Messages "a", null, "b" with a device "x" at index 0 alone become "a", "b" and
                // "x", "".
                if (!m->is_string())
                    continue;
                messages.push_back(*m);
                auto d = storedDevices.find(i);
                devices.push_back(d != storedDevices.end() && d->second->is_string() ? *d->second
                                                                                     : "");
            }
            messages.push_back(message);
            devices.push_back(sender.device);
            // Both lists lose the same number of entries from the front, so a message and its
            // device keep a common index.
            if (messages.size() > kMaxChatMessages) {
                const auto drop = static_cast<std::ptrdiff_t>(messages.size() - kMaxChatMessages);
                messages.erase(messages.begin(), messages.begin() + drop);
                devices.erase(devices.begin(), devices.begin() + drop);
            }
            OrderedJson names = stored.value("Names", OrderedJson::object());
            if (!names.is_object())
                names = OrderedJson::object();
            // The device is the key, so a sender without one leaves no name.
            if (!sender.device.empty())
                names[sender.device] = sender.name;
            // Built afresh from the four known keys; anything else stored in the chat is not
            // carried over.
            OrderedJson value = OrderedJson::object();
            value["Messages"] = std::move(messages);
            value["Devices"] = std::move(devices);
            if (!names.empty())
                value["Names"] = std::move(names);
            // Never back: a device whose clock runs behind keeps the time.
            const OrderedJson storedTime = stored.value("Time", OrderedJson());
            // A missing or non-text stored time is passed as an empty string, which does not read
            // as a stamp and so loses to the current time.
            value["Time"] = laterRoomTimeStamp(
                roomTimeStamp(std::chrono::system_clock::now()),
                storedTime.is_string() ? storedTime.get<std::string>() : std::string());
            return db::TransactionResult::success(value);
        },
        [done = std::move(done)](const Status& error, bool, const db::DataSnapshot&) {
            if (done)
                done(error);
        });
}

// The switch has no default, so a compiler that checks enum switches can point out a RoomWrite
// value added without a text.
const char* describe(RoomWrite outcome) {
    switch (outcome) {
    case RoomWrite::Written:
        return "written";
    case RoomWrite::Unchanged:
        return "unchanged";
    case RoomWrite::Exists:
        return "a room of that name exists";
    case RoomWrite::Gone:
        return "the room is gone";
    case RoomWrite::Full:
        return "the room is full";
    case RoomWrite::Stale:
        return "the room has moved on";
    case RoomWrite::Refused:
        return "the stored record does not allow it";
    case RoomWrite::Failed:
        return "the database refused";
    }
    return "?";
}

} // namespace chabaka::online
