#include "online/RoomStore.h"

#include "core/Json.h"
#include "online/ChatRecords.h"
#include "online/RoomRecords.h"
#include "platform/device/Log.h"

#include <memory>

namespace chabaka::online {

using OrderedJson = nlohmann::ordered_json;

namespace {

// What a decision does with the stored room: change it (true) or leave it.
// It may run more than once (after a conflict): it starts from `room` each time.
using Decide = std::function<bool(Room& room, RoomWriteResult& result)>;

void update(const db::DatabaseReference& game, bool mustExist, Decide decide,
            RoomWriteHandler done) {
    auto result = std::make_shared<RoomWriteResult>();
    game.runTransaction(
        [result, mustExist, decide = std::move(decide)](const db::DataSnapshot& current) {
            *result = RoomWriteResult{};
            Room room;
            if (current.exists()) {
                auto read = readRoom(current.value());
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
            if (!decide(room, *result))
                return db::TransactionResult::abort();
            result->outcome = RoomWrite::Written;
            result->room = room;
            return db::TransactionResult::success(roomJson(room));
        },
        [result, done = std::move(done)](const Status& error, bool committed,
                                         const db::DataSnapshot&) {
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
            r.room = room;
            if (static_cast<int>(room.players.size()) >= kMaxPlayers) {
                r.outcome = RoomWrite::Full;
                return false;
            }
            if (int i = indexOfPlayer(room, player.Name); i >= 0) {
                r.outcome = RoomWrite::Unchanged;
                r.index = i;
                return false;
            }
            room.players.push_back(player);
            room.roomInfo.playersCount += 1;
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
            if (!(room.chabaka_Proposed == playing)) {
                r.outcome = RoomWrite::Stale;
                return false;
            }
            int i = indexOfPlayer(room, player.Name);
            if (i < 0) {
                // Dropped by another client's whole-record write: back in, when there is room.
                if (static_cast<int>(room.players.size()) >= kMaxPlayers) {
                    r.outcome = RoomWrite::Full;
                    return false;
                }
                room.players.push_back(player);
                i = static_cast<int>(room.players.size()) - 1;
                room.roomInfo.playersCount =
                    std::max(room.roomInfo.playersCount, static_cast<int32_t>(room.players.size()));
            } else {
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
            if (room.player_Winer.onbe_player_finished || !(room.chabaka_Proposed == playing)) {
                r.outcome = RoomWrite::Stale;
                return false;
            }
            const int i = indexOfPlayer(room, winner.WinerName);
            if (i < 0 || !isComplete(room.players[static_cast<std::size_t>(i)])) {
                r.outcome = RoomWrite::Refused;
                return false;
            }
            room.player_Winer = winner;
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
            if (!room.player_Winer.onbe_player_finished) {
                r.outcome = RoomWrite::Stale; // already restarted
                return false;
            }
            room.chabaka_Proposed = next;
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

void appendChatMessage(const db::DatabaseReference& chat, const std::string& message,
                       db::WriteHandler done) {
    chat.runTransaction(
        [message](const db::DataSnapshot& current) {
            OrderedJson value = current.exists() ? current.value() : OrderedJson::object();
            if (!value.is_object())
                value = OrderedJson::object();
            OrderedJson& list = value["Messages"];
            if (!list.is_array()) {
                // An object keyed by index (or nothing usable): its texts in order.
                const Chat read = readChat(value);
                list = OrderedJson::array();
                for (const std::string& m : read.Messages.get())
                    list.push_back(m);
            }
            list.push_back(message);
            return db::TransactionResult::success(value);
        },
        [done = std::move(done)](const Status& error, bool, const db::DataSnapshot&) {
            if (done)
                done(error);
        });
}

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
