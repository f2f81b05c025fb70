// The rules of the JSON tree, as pure functions shared by the client and the
// stores: which keys and paths are valid, the stored form of a value (no
// nulls, no empty objects, arrays as "0", "1", ... children), how a stored
// node reads back (arrays again), the order of children by key, and how the
// tree is cut into documents.
//
// Stored form: a JSON scalar (string, number, boolean) or a non-empty object
// of stored-form values; null stands for "no node".
#pragma once

#include "platform/db/Path.h"
#include "platform/db/Store.h"
#include "platform/device/Status.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace chabaka::db {

constexpr std::size_t kMaxKeyBytes = 768;
constexpr std::size_t kMaxDepth = 32;
// Nodes at this depth, and scalars above it, are documents of their own.
constexpr std::size_t kDocumentDepth = 3;

// Non-empty, at most 768 bytes of valid UTF-8, none of . $ # [ ] / and no
// U+0000-U+001F or U+007F.
bool isValidKey(std::string_view key);

// Splits "a/b/c" into its keys; empty segments (leading, trailing or doubled
// slashes) are dropped, so "" and "/" name the root. Fails on a bad key or
// more than 32 segments, naming the fault.
Expected<Path> parsePath(std::string_view text);
std::string joinPath(const Path& path, std::size_t count = SIZE_MAX);

// JSON text from a store or a peer, as json::parse(text, nullptr, false) but
// also discarded when it nests deeper than kMaxTextNesting: no node is that
// deep (the tree's levels and the wire format's wrapping stay well below),
// and a deeper tree would exhaust the stack of the walks over it.
constexpr std::size_t kMaxTextNesting = 64;
nlohmann::json parseStoredText(std::string_view text);

// Checks every key inside `value` and that `depth` plus the value's nesting
// stays within 32 levels. Nothing about the value is changed.
Status checkValue(const nlohmann::json& value, std::size_t depth);

// The stored form of any JSON value: null, empty objects and empty arrays
// vanish (recursively), array elements become children "0", "1", ... by
// their index (null elements dropped). Returns null when nothing is left.
// Keys are not checked here (checkValue does that).
nlohmann::json toStored(const nlohmann::json& value);

// How a stored node reads back: objects whose keys are all canonical
// non-negative integers ("0", "7", not "07" or "-1") and whose largest key is
// below twice their number become arrays, missing indexes null; other
// objects keep their keys, in key order (compareKeys).
nlohmann::ordered_json readBack(const nlohmann::json& stored);

// Children order: keys that parse as 32-bit integers first, by value, the
// shorter text first on equal values; then the others by UTF-16 code units.
// Negative, zero or positive like strcmp.
int compareKeys(std::string_view a, std::string_view b);
inline bool keyLess(std::string_view a, std::string_view b) {
    return compareKeys(a, b) < 0;
}
// The keys of a stored object in that order (empty for a scalar or null).
std::vector<std::string> sortedKeys(const nlohmann::json& stored);

// The node at `path` inside a stored value (null when absent).
nlohmann::json nodeAt(const nlohmann::json& stored, const Path& path, std::size_t from = 0);
// Puts `value` (stored form; null removes) at `path` inside `stored`,
// creating objects on the way and pruning objects left empty. A scalar on the
// way is replaced by an object.
void setAt(nlohmann::json& stored, const Path& path, std::size_t from, nlohmann::json value);

// ---- documents ----

// Id of the document that holds the node at `path` (depth >= 3), or the id
// of the node itself for a shallower path.
std::string documentIdFor(const Path& path);
// The path a document id stands for (the inverse of documentIdFor).
Path pathOfDocumentId(const std::string& id);

// Cuts the stored value of the node at `path` (depth < 3) into documents:
// scalars at depth 1 or 2 and nodes at depth 3. A scalar at the root has no
// document and is refused by the caller.
std::vector<DocumentWrite> splitIntoDocuments(const Path& path, const nlohmann::json& stored);

// Rebuilds the stored value of the node at `path` (depth < 3) from the
// documents under it (any order). Where a stale scalar document and deeper
// documents overlap after a race, the deeper documents win.
nlohmann::json assembleDocuments(const Path& path, const std::vector<Document>& documents);

} // namespace chabaka::db
