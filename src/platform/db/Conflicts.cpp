/*
 * Finds the merge registered for a document's path and folds the document's conflicting revisions
 * into one value. Patterns are checked once on entry, then matched key by key against document ids
 * or path prefixes. Both revision functions go through the same single merge step, which converts
 * stored values for the merge and checks its result before converting it back.
 */
#include "platform/db/Conflicts.h"

#include "platform/device/Log.h"

namespace chabaka::db {

using nlohmann::json;

Status ConflictMerges::add(std::string_view pattern, ConflictMerge merge) {
    Path keys;
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = pattern.find('/', from);
        // On the last key slash is npos, and the huge count this gives makes substr run to the end
        // of the pattern.
        const std::string_view key = pattern.substr(from, slash - from);
        if (key != "*" && !isValidKey(key))
            return Status::failure("merge pattern \"" + std::string(pattern) + "\": not a key: \"" +
                                   std::string(key) + "\"");
        keys.emplace_back(key);
        if (slash == std::string_view::npos)
            break;
        from = slash + 1;
    }
    // An empty merge has to be refused here because mergeTwo calls it unchecked.
    if (keys.size() > kDocumentDepth || !merge)
        return Status::failure("merge pattern \"" + std::string(pattern) +
                               "\" names no document kind");
    m_entries.push_back(Entry{std::move(keys), std::move(merge)});
    return Status();
}

const ConflictMerge* ConflictMerges::find(const std::string& id) const {
    const Path path = pathOfDocumentId(id);
    for (const Entry& e : m_entries) {
        if (e.pattern.size() != path.size())
            continue;
        bool match = true;
        for (std::size_t i = 0; i < path.size() && match; ++i)
            match = e.pattern[i] == "*" || e.pattern[i] == path[i];
        if (match)
            return &e.merge;
    }
    return nullptr;
}

std::vector<std::string> ConflictMerges::documentsUnder(const Path& prefix) const {
    std::vector<std::string> out;
    for (const Entry& e : m_entries) {
        if (prefix.empty() || e.pattern.size() <= prefix.size())
            continue;
        bool match = true;
        for (std::size_t i = 0; i < prefix.size() && match; ++i)
            match = e.pattern[i] == "*" || e.pattern[i] == prefix[i];
        Path id = prefix;
        for (std::size_t i = prefix.size(); i < e.pattern.size() && match; ++i) {
            match = e.pattern[i] != "*";
            id.push_back(e.pattern[i]);
        }
        if (match)
            out.push_back(joinPath(id));
    }
    return out;
}

namespace {

// One merge step in stored form; what breaks the tree rules is refused.
json mergeTwo(const ConflictMerge& merge, const std::string& id, const json& kept,
              const json& other) {
    const json merged = merge(readBack(kept), readBack(other));
    const std::size_t depth = pathOfDocumentId(id).size();
    if (Status s = checkValue(merged, depth); !s) {
        log::error("database: merge of the revisions of " + id + " refused: " + s.error());
        return kept;
    }
    return toStored(merged);
}

} // namespace

json mergeRevisions(const ConflictMerge& merge, const std::string& id,
                    const std::vector<Document>& revisions) {
    if (revisions.empty())
        return json();
    json value = revisions.front().value;
    // Revisions A, B, C become merge(merge(A, B), C); a refused step keeps the value so far and
    // the fold goes on.
    for (std::size_t i = 1; i < revisions.size(); ++i)
        value = mergeTwo(merge, id, value, revisions[i].value);
    return value;
}

bool holdsRevision(const ConflictMerge& merge, const std::string& id, const json& value,
                   const json& revision) {
    return mergeTwo(merge, id, value, revision) == value;
}

} // namespace chabaka::db
