// How two conflicting revisions of a room's records come together (two
// writes of one revision both taken by a server's copies). Each keeps what
// both revisions hold; merging a revision into a merge that holds it gives
// the merge back.
#pragma once

#include "core/Records.h"

#include <nlohmann/json_fwd.hpp>

namespace chabaka::online {

// Entries by player name, each at its furthest progress on the grid the
// room plays; entries of the other revision's game join at 0 of this one.
// The room plays `kept`'s grid unless `kept` is finished and `other` has
// started the next game. The winner is the earliest complete finisher
// (`kept`'s on a tie). At most 30 entries.
Room mergeRooms(const Room& kept, const Room& other);

// Stored forms: a revision that does not read as a room is left out (and
// logged); when neither reads, `kept` stands.
nlohmann::ordered_json mergeRoomRevisions(const nlohmann::ordered_json& kept,
                                          const nlohmann::ordered_json& other);

// Every message of both revisions, in order, each with the device that sent
// it: what they share once, then `kept`'s messages before `other`'s where
// they differ, the newest 200 kept. Entries that are not texts count as
// messages too; the names devices chat under come from both. A revision
// without a usable message list is left out (and logged).
nlohmann::ordered_json mergeChatRevisions(const nlohmann::ordered_json& kept,
                                          const nlohmann::ordered_json& other);

} // namespace chabaka::online
