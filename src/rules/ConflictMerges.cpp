/*
 * Registers, per path pattern, the function that joins two conflicting revisions of a record into
 * one JSON value, so that neither side's changes are simply dropped for the other's.
 */
#include "rules/ConflictMerges.h"

#include "core/ProgressMerge.h"
#include "online/RoomMerge.h"
#include "online/RoomRecords.h"
#include "sync/Services.h"

#include <nlohmann/json.hpp>
#include <string>

namespace chabaka::rules {

void installConflictMerges(db::Database& database) {
    const std::string rooms = std::string(online::kLobbyNode) + "/*/";
    database.setConflictMerge(rooms + "Game", [](const auto& kept, const auto& other) {
        return nlohmann::json(online::mergeRoomRevisions(kept, other));
    });
    database.setConflictMerge(rooms + "Chat", [](const auto& kept, const auto& other) {
        return nlohmann::json(online::mergeChatRevisions(kept, other));
    });
    database.setConflictMerge(std::string(sync::kPlayersNode) + "/*/levelInfos",
                              [](const auto& kept, const auto& other) {
                                  return nlohmann::json(mergeProgressRevisions(kept, other));
                              });
}

} // namespace chabaka::rules
