// The real-time JSON tree database client: references to slash-separated
// paths, one-shot reads and writes, and listeners.
//
// Threads: every completion handler and listener callback runs on the
// database's one worker thread, never on the caller's, in the order the
// operations were made. Handlers only parse, store and raise a flag; work on
// the main loop goes through the engine. A reference may outlive its
// Database: its operations then fail with "database closed".
#pragma once

#include "platform/db/Credentials.h"
#include "platform/db/Path.h"
#include "platform/device/Status.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace chabaka::db {

class Store;
namespace detail {
class Core;
}

// The node's content at one moment. A snapshot of an absent node exists()
// false and reads as "null".
class DataSnapshot {
public:
    DataSnapshot() = default;
    DataSnapshot(std::string key, nlohmann::json stored);

    const std::string& key() const { return m_key; }
    bool exists() const;
    // The node as raw JSON text, arrays read back, children in key order.
    std::string rawJson() const;
    nlohmann::ordered_json value() const;
    // Children in key order (none for a scalar or an absent node).
    std::vector<DataSnapshot> children() const;
    std::size_t childrenCount() const;
    DataSnapshot child(std::string_view path) const;
    bool hasChild(std::string_view path) const { return child(path).exists(); }
    // The stored form (objects only), for comparisons.
    const nlohmann::json& stored() const;

private:
    std::string m_key;
    // Shared, never changed: copies of a snapshot cost no copy of its value.
    std::shared_ptr<const nlohmann::json> m_stored; // null: no node
};

using ReadHandler = std::function<void(const Expected<DataSnapshot>&)>;
using WriteHandler = std::function<void(const Status&)>;
using ValueListener = std::function<void(const DataSnapshot&)>;
using ChildListener = std::function<void(const DataSnapshot& child)>;

// What a transaction's function returns: the node's new value (null removes
// it), or abort (nothing is written).
struct TransactionResult {
    static TransactionResult abort();
    static TransactionResult success(nlohmann::json value);
    bool aborted = false;
    std::shared_ptr<const nlohmann::json> value; // null: remove the node
};
// Gets the node's current value (a snapshot that may not exist); runs on the
// database's worker and may run more than once (again after a conflict), so
// it should only compute the new value from the one it is given.
using TransactionFunction = std::function<TransactionResult(const DataSnapshot& current)>;
// error: set when the transaction could not run (bad path, above document
// depth, offline, store error, too many conflicts).
// committed: true when the value was written (or left as it was because the
// new value equals the stored one); false on abort or error.
// value: the committed value (on abort: the current value the function last saw).
using TransactionHandler =
    std::function<void(const Status& error, bool committed, const DataSnapshot& value)>;
struct TransactionOutcome {
    bool committed = false;
    DataSnapshot value;
};

// Names an attached listener; zero names none.
struct ListenerId {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
};

class DatabaseReference {
public:
    using TransactionOutcome = db::TransactionOutcome;

    DatabaseReference() = default;

    // A reference further down; a bad path gives a reference whose every
    // operation fails with the path's error and writes nothing.
    DatabaseReference child(std::string_view path) const;
    DatabaseReference parent() const;
    // Children always come back in key order; kept for the callers' wording.
    DatabaseReference orderByKey() const { return *this; }

    // The last key ("" at the root) and the whole path.
    std::string key() const;
    std::string path() const;
    bool valid() const { return m_error.empty() && m_core != nullptr; }

    void getValue(ReadHandler done) const;
    // Replaces the node with the JSON text; null or empty removes it.
    void setRawJsonValue(std::string_view json, WriteHandler done = {}) const;
    void setValue(nlohmann::json value, WriteHandler done = {}) const;
    void removeValue(WriteHandler done = {}) const;

    // A conditional update of a node inside one document (a path of at least
    // three keys): the function gets the node's current value and returns
    // the new one, which is written only if the document has not changed
    // meanwhile; otherwise the function runs again on the newer value (a
    // bounded number of times). The new value follows setValue's rules;
    // listeners fire as after setValue, and not at all on abort.
    void runTransaction(TransactionFunction update, TransactionHandler done = {}) const;

    // Each fires once for the current content when attached (value: also
    // when the node is absent; child-added: once per child in key order),
    // then after every change: value-changed when the node's value differs,
    // child-added / child-removed (with the old value) per child that came
    // or went. This client's own writes fire every step in order; another
    // client's quick succession of writes may arrive as fewer steps, never
    // out of order. Not on the root; attached while offline, they never fire.
    ListenerId addValueListener(ValueListener onChange) const;
    ListenerId addChildAddedListener(ChildListener onAdded) const;
    ListenerId addChildRemovedListener(ChildListener onRemoved) const;
    // After this returns, the listener is not called again (unless this is
    // called from inside its own callback, which then finishes).
    void removeListener(ListenerId id) const;

    // Blocking forms for tools and tests; never on the main loop. From a
    // handler on the worker they run at once.
    Expected<DataSnapshot> getNow() const;
    Status setNow(const nlohmann::json& value) const;
    Status setRawJsonNow(std::string_view json) const;
    Status removeNow() const;
    Expected<TransactionOutcome> runTransactionNow(TransactionFunction update) const;

private:
    friend class Database;
    DatabaseReference(std::shared_ptr<detail::Core> core, Path path, std::string error = {})
        : m_core(std::move(core)), m_path(std::move(path)), m_error(std::move(error)) {}
    std::shared_ptr<detail::Core> m_core;
    Path m_path;
    std::string m_error;
};

// How the conflicting revisions of one kind of record come together (two
// writes of one revision both taken by a CouchDB cluster): gets two of them
// in read-back form, `kept` the one the store shows, and returns a value
// that keeps what each holds. Either may be malformed (another client's
// write). It runs on the database's worker, may run again on the same
// revisions and must then give the same answer; merging a revision into a
// value that already holds it must give that value back.
using ConflictMerge = std::function<nlohmann::json(const nlohmann::ordered_json& kept,
                                                   const nlohmann::ordered_json& other)>;

class Database {
public:
    // "sqlite:PATH" (the embedded store, seeded with the sample content when
    // the file is new) or "http(s)://host:port/prefix" (CouchDB).
    // `prepareSample` may adjust the sample content before a new embedded
    // store is seeded with it (the game points picture addresses at its file store).
    using SamplePreparer = std::function<void(nlohmann::json& content)>;
    static Expected<std::unique_ptr<Database>> open(const std::string& address,
                                                    const Credentials& credentials = {},
                                                    SamplePreparer prepareSample = {});
    // Over a store made elsewhere (tests, tools).
    static std::unique_ptr<Database> open(std::unique_ptr<Store> store);

    // Runs what is already queued (listeners no longer fire), then stops the
    // worker; later operations on surviving references fail with "database
    // closed" and their handlers are not called.
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    DatabaseReference root() const;
    DatabaseReference reference(std::string_view path) const { return root().child(path); }

    // Documents whose path matches `pattern` ("Lobby5/*/Game": a "*"
    // segment stands for any one key) merge their conflicting revisions
    // with `merge`: seen after a write or in a feed, they are merged, the
    // merge written and the other revisions removed. A document of no
    // pattern keeps the store's own pick. Set before the first operation.
    void setConflictMerge(std::string_view pattern, ConflictMerge merge);

    // While on, every operation fails as it would without a network.
    void setOffline(bool offline);
    // Waits until everything queued so far (operations, listener events) has
    // run. Not from the worker.
    void flush();
    std::string describe() const;

private:
    explicit Database(std::shared_ptr<detail::Core> core) : m_core(std::move(core)) {}
    std::shared_ptr<detail::Core> m_core;
};

// The sample content: assets/sample/chabakaData.json, else a built-in tiny set.
nlohmann::json sampleContent();
// The remote settings record the embedded store starts with.
nlohmann::json sampleSettings();

} // namespace chabaka::db
