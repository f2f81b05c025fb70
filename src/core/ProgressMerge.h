// How two conflicting revisions of a player's progress ("levelInfos") come
// together, as when two devices of one account save at the same moment.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace chabaka {

// Per level and grid, the more complete copy: more right letters, then more
// letters typed, then `kept`'s. Levels or grids only one revision has are
// kept. A revision that is not a list of levels is left out (and logged), as
// is a malformed level or grid record when the other revision has a usable one.
nlohmann::ordered_json mergeProgressRevisions(const nlohmann::ordered_json& kept,
                                              const nlohmann::ordered_json& other);

} // namespace chabaka
