/*
 * Turns paths and player identifiers into database references, or into an error when the database
 * is absent or the identifier is unusable.
 */
#include "sync/Services.h"

#include "platform/db/TreeRules.h"

namespace chabaka::sync {

Expected<db::DatabaseReference> reference(const Services& services, std::string_view path) {
    if (!services.database)
        return Expected<db::DatabaseReference>::failure("no database");
    return services.database->reference(path);
}

Expected<db::DatabaseReference> playerNode(const Services& services, const std::string& userId) {
    // Tested before the database, so a bad identifier is reported as such even when there is none.
    if (!db::isValidKey(userId))
        return Expected<db::DatabaseReference>::failure("not a usable player identifier: \"" +
                                                        userId + "\"");
    auto players = reference(services, kPlayersNode);
    if (!players)
        return players;
    return players->child(userId);
}

} // namespace chabaka::sync
