// The document store under the JSON tree database. The client (Database) maps
// the tree onto documents and keeps every tree rule; a store only keeps
// documents, their revisions and a feed of which documents changed.
//
// Document layout: each node at depth 3 is one document holding its whole
// subtree ("Lobby5/<room>/Game", "chabakaData/level/2"); each scalar at depth 1
// or 2 is a document of its own ("Firebase_Controller/Version"). A document id
// is the node's path: 1 to 3 valid keys joined by "/". A document's value is
// never null, never empty, and is in stored form (objects only, no arrays).
//
// Thread safety: every member may be called from any thread; the client calls
// them from its one worker thread. Ids and values are data, never code: a
// store must not let them change what a query, address or file name does.
#pragma once

#include "platform/db/Credentials.h"
#include "platform/device/Status.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace chabaka::db {

struct Document {
    std::string id;
    nlohmann::json value;
    std::string rev; // opaque; only handed back to put/remove
    // Other current revisions of the document, where the store tells them
    // (see leaves()).
    std::vector<std::string> conflicts = {};
};

// Accepted: taken by fewer of the store's copies than it asks for. Another
// write of the same revision may have been taken by the others, so that the
// document now holds both: a success to be checked with leaves().
enum class WriteOutcome { Written, Conflict, Accepted };

// A merge of a document's current revisions: `value` written over `parent`
// (one of them), then, once it is taken, the revisions `losing` removed.
// With `parent` empty only the losing revisions are removed.
struct MergeWrite {
    std::string id;
    nlohmann::json value;
    std::string parent;
    std::vector<std::string> losing;
};
struct MergeOutcome {
    WriteOutcome outcome = WriteOutcome::Conflict; // of the write over `parent`
    std::string written;                           // its revision, when told
    std::vector<std::string> removed;              // the losing revisions this removed
};

// One step of a replace: write `value` under `id`, or delete `id` when the
// value is null.
struct DocumentWrite {
    std::string id;
    nlohmann::json value;
};

// Stops a change subscription when destroyed; no callback runs after the
// destructor returns.
class Subscription {
public:
    virtual ~Subscription() = default;
    // Whether the feed is connected now. While it is not, what it delivered
    // may lag behind the store by more than its usual delay.
    virtual bool live() const { return true; }
    // Narrows (or widens) what the feed reports to `docIds`, all of them
    // when empty, going on from the position reached, so no change of a
    // document in either set is left out (CouchDB opens a new request for
    // it; the old one says nothing more). The caller still filters:
    // reporting more is allowed, and a store that cannot narrow does nothing.
    virtual void watch(const std::vector<std::string>& docIds) { (void)docIds; }
};

// A revision begins with a number that grows with every change of its
// document ("3-ab12" on CouchDB, "17" in the embedded store); 0 when it does
// not. Of two copies of one document, the one with the larger number is the
// newer.
std::uint64_t revisionGeneration(const std::string& rev);

// One document a feed reports changed. With `carried`, the feed handed over
// the document as it stood at or after this change: `value` (null when it is
// deleted) and `rev`, so the caller need not read it.
struct DocumentChange {
    std::string id;
    bool carried = false;
    nlohmann::json value;
    std::string rev;
    std::vector<std::string> conflicts = {}; // as Document::conflicts
};

// Documents that changed (written or deleted), in the order the store
// committed them, and the feed's position after them: handed back to
// subscribe() as `since`, a feed goes on from there without leaving a change
// of the documents it watched out. Called on a thread of the store; must not
// block for long.
using ChangeHandler =
    std::function<void(const std::vector<DocumentChange>& changes, const std::string& seq)>;

class Store {
public:
    virtual ~Store() = default;

    // The address for logs and errors, without credentials.
    virtual std::string describe() const = 0;

    // One document; Expected::missing when there is none.
    virtual Expected<Document> get(const std::string& id) = 0;

    // Every document whose id equals `prefix` or begins with `prefix` + "/";
    // every document when `prefix` is empty. Any order.
    virtual Expected<std::vector<Document>> list(const std::string& prefix) = 0;

    // Optimistic write of one document: `rev` empty means "must not exist",
    // otherwise it must be the stored revision. Conflict when it is not.
    virtual Expected<WriteOutcome> put(const std::string& id, const nlohmann::json& value,
                                       const std::string& rev) = 0;
    // Delete one document at revision `rev`; Conflict when the stored
    // revision differs or the document is gone.
    virtual Expected<WriteOutcome> remove(const std::string& id, const std::string& rev) = 0;
    // As put() and remove(), also telling the revision written (empty when
    // the store cannot say).
    virtual Expected<WriteOutcome> putTelling(const std::string& id, const nlohmann::json& value,
                                              const std::string& rev, std::string& written) {
        written.clear();
        return put(id, value, rev);
    }
    virtual Expected<WriteOutcome> removeTelling(const std::string& id, const std::string& rev,
                                                 std::string& written) {
        written.clear();
        return remove(id, rev);
    }

    // Every current revision of a document, the one get() shows first, then
    // the others from the newest; deleted ones left out. Several only where
    // the store's copies each check a revision on their own (a CouchDB
    // cluster), so that two writes of one revision can both be taken.
    virtual Expected<std::vector<Document>> leaves(const std::string& id) {
        auto doc = get(id);
        if (!doc)
            return doc.isMissing() ? Expected<std::vector<Document>>(std::vector<Document>{})
                                   : Expected<std::vector<Document>>(doc.status());
        return std::vector<Document>{std::move(*doc)};
    }
    // Writes a merge of a document's revisions (see MergeWrite). A store
    // without conflicting revisions only writes over `parent`.
    virtual Expected<MergeOutcome> merge(const MergeWrite& write) {
        MergeOutcome out;
        if (write.parent.empty()) {
            out.outcome = WriteOutcome::Written;
            return out;
        }
        auto written = putTelling(write.id, write.value, write.parent, out.written);
        if (!written)
            return Expected<MergeOutcome>(written.status());
        out.outcome = *written;
        return out;
    }

    // Unconditional multi-document write (a write above document depth):
    // delete every document with the id `prefix` or under `prefix` + "/",
    // then apply `writes` in order (a null value deletes that id). An empty
    // prefix deletes nothing by itself. Atomic where the store allows.
    virtual Status replace(const std::string& prefix, const std::vector<DocumentWrite>& writes) = 0;

    // An opaque position in the change feed of the top-level node `topKey`
    // (the first segment of the ids it covers). Read it before an initial
    // read so that no change between the two is lost.
    virtual Expected<std::string> sequence(const std::string& topKey) = 0;

    // Follow the changes of documents under `topKey` committed after
    // `since` (a value from sequence() or a ChangeHandler), until the
    // subscription is destroyed. With `docIds` (each under `topKey`) only
    // those documents are watched; empty watches every document under
    // `topKey`. A store may report changes of other documents too (the
    // caller filters); a watched one's change may be reported more than
    // once, but none is left out. Where it can, the feed carries the
    // changed documents.
    virtual Expected<std::unique_ptr<Subscription>>
    subscribe(const std::string& topKey, const std::string& since,
              const std::vector<std::string>& docIds, ChangeHandler onChange) = 0;
};

} // namespace chabaka::db
