// The room operations that must not lose a member's write: each is one
// conditional update of the room's "Game" document, decided on the stored
// record rather than on a copy read earlier. The stored tree keeps the form
// every client writes, so whole-record writers still interoperate.
//
// Completion handlers run on the database's worker: they only hand their
// outcome on (a mailbox, a flag).
#pragma once

#include "core/Records.h"
#include "platform/db/Database.h"

#include <functional>
#include <string>

namespace chabaka::online {

enum class RoomWrite {
    Written,   // the update was stored
    Unchanged, // nothing needed writing (a member coming back)
    Exists,    // create: a room of that name is there already
    Gone,      // the room is not in the database
    Full,      // join: the list holds 30 entries
    Stale,     // the stored room plays another grid, or the winner is already recorded
    Refused,   // the stored record does not allow it (no complete entry, no winner)
    Failed,    // the database refused or could not be reached; see `error`
};

struct RoomWriteResult {
    RoomWrite outcome = RoomWrite::Failed;
    std::string error;
    Room room;      // the stored record after the update (when it read)
    int index = -1; // the member's entry (join, send)
    bool ok() const { return outcome == RoomWrite::Written || outcome == RoomWrite::Unchanged; }
};

using RoomWriteHandler = std::function<void(const RoomWriteResult&)>;

// `game` is the room's "Game" reference in every call.

// Writes the room only when no room of its name exists.
void createRoom(const db::DatabaseReference& game, const Room& room, RoomWriteHandler done);

// Appends `player` (raising playersCount) unless an entry of that name is
// there (Unchanged) or the list is full.
void joinRoom(const db::DatabaseReference& game, const Players& player, RoomWriteHandler done);

// Writes the member's own entry, found by name, while the room plays `playing`.
// A missing entry is appended again when there is room. Never creates a room.
void sendOwnEntry(const db::DatabaseReference& game, const Players& player,
                  const Chabaka_proposed& playing, RoomWriteHandler done);

// Marks the member's entry, found by name, as away: it left the room. Its
// next send of its own entry makes it present again. Unchanged when the
// entry is not listed or already away.
void markAway(const db::DatabaseReference& game, const std::string& name, RoomWriteHandler done);

// Records `winner` while no winner is recorded, the room plays `playing` and
// the winner's stored entry is complete; the score is taken from that entry.
void recordWinner(const db::DatabaseReference& game, const Player_Winer& winner,
                  const Chabaka_proposed& playing, RoomWriteHandler done);

// Starts `next` from the stored record while a winner is recorded: every
// member at 0 of the new Total, the winner's name kept.
void startNewGame(const db::DatabaseReference& game, const Chabaka_proposed& next,
                  RoomWriteHandler done);

// Appends `message` to the list of the stored chat (`chat` is the room's
// "Chat" reference): two members sending at once both keep their message, and
// a sender whose copy lags behind removes nothing. Entries that are not texts
// go. Beside "Messages" the chat keeps which device sent each message
// ("Devices"), the name each device chats under ("Names") and the time of the
// newest message ("Time", which the clean-up of a shared server goes by); the
// newest kMaxChatMessages are kept.
struct ChatSender {
    std::string name;   // the user name the message begins with
    std::string device; // the device's identifier
};
void appendChatMessage(const db::DatabaseReference& chat, const std::string& message,
                       const ChatSender& sender, db::WriteHandler done = {});

const char* describe(RoomWrite outcome);

} // namespace chabaka::online
