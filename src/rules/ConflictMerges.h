// The game's merges of conflicting revisions, by record kind: rooms and
// chats under "Lobby5", each player's progress under "New_Data_Saved".
// Content, remote settings and error reports are written by operators or
// once only, and keep the store's pick.
#pragma once

#include "platform/db/Database.h"

namespace chabaka::rules {

void installConflictMerges(db::Database& database);

} // namespace chabaka::rules
