// Conflicting revisions of a document and how they come together: the
// merges by record kind, keyed by document path pattern, and folding a
// document's revisions into one value.
#pragma once

#include "platform/db/Database.h"
#include "platform/db/Store.h"
#include "platform/db/TreeRules.h"

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace chabaka::db {

class ConflictMerges {
public:
    // `pattern`: 1 to 3 keys joined by "/", where "*" stands for any key.
    Status add(std::string_view pattern, ConflictMerge merge);
    // The merge of the document `id`, or null when its kind has none.
    const ConflictMerge* find(const std::string& id) const;
    // The documents of a kind with a merge that `prefix` names in full: for
    // "Lobby5/R" and the pattern "Lobby5/*/Game", "Lobby5/R/Game".
    std::vector<std::string> documentsUnder(const Path& prefix) const;

private:
    struct Entry {
        Path pattern;
        ConflictMerge merge;
    };
    std::vector<Entry> m_entries;
};

// The revisions of document `id` (the store's pick first) folded into one
// value in stored form. A merge result that breaks the tree rules is logged
// and left out, keeping what came before.
nlohmann::json mergeRevisions(const ConflictMerge& merge, const std::string& id,
                              const std::vector<Document>& revisions);

// Whether `value` already holds everything `revision` holds: merging the
// revision in gives the value back (both in stored form).
bool holdsRevision(const ConflictMerge& merge, const std::string& id, const nlohmann::json& value,
                   const nlohmann::json& revision);

} // namespace chabaka::db
