#include "platform/db/Database.h"

#include "platform/db/Conflicts.h"
#include "platform/db/SqliteStore.h"
#include "platform/db/Store.h"
#include "platform/db/TreeRules.h"
#include "platform/device/Files.h"
#include "platform/device/Log.h"

#if __has_include("platform/db/CouchStore.h")
#include "platform/db/CouchStore.h"
#define CHABAKA_HAVE_COUCH 1
#endif

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>

namespace chabaka::db {

using nlohmann::json;

namespace {

constexpr int kMaxConflictRetries = 100;
// Transactions on one node queued back to back run as one write, up to this many.
constexpr std::size_t kMaxBatchedTransactions = 64;
// Conflicting revisions seen in a feed or a read are merged after a wait,
// drawn at random so that the clients who all saw them do not all write the
// same merge: the writer that made them mostly settles them first, and every
// merge is one more write on a busy document.
constexpr int kMergeDelayMinMs = 1000;
constexpr int kMergeDelayMaxMs = 3000;
const char* const kClosed = "database closed";
const char* const kOffline = "offline: the database cannot be reached";

std::string opError(const std::string& op, const std::string& path, const std::string& error) {
    return "database " + op + " " + (path.empty() ? "/" : path) + ": " + error;
}

bool isPrefix(const Path& a, const Path& b) {
    return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// Whether a change at `changed` can alter the node at `watched`.
bool related(const Path& changed, const Path& watched) {
    return isPrefix(changed, watched) || isPrefix(watched, changed);
}

} // namespace

std::uint64_t revisionGeneration(const std::string& rev) {
    std::uint64_t generation = 0;
    const auto* end = rev.data() + rev.size();
    const auto [stop, error] = std::from_chars(rev.data(), end, generation);
    (void)stop; // only the leading number counts
    return error == std::errc() ? generation : 0;
}

// ---- snapshots ----

namespace {
const json& nullJson() {
    static const json kNull;
    return kNull;
}
} // namespace

DataSnapshot::DataSnapshot(std::string key, nlohmann::json stored)
    : m_key(std::move(key)),
      m_stored(stored.is_null() ? nullptr : std::make_shared<const json>(std::move(stored))) {}

bool DataSnapshot::exists() const {
    return m_stored != nullptr;
}

const nlohmann::json& DataSnapshot::stored() const {
    return m_stored ? *m_stored : nullJson();
}

std::string DataSnapshot::rawJson() const {
    return readBack(stored()).dump();
}

nlohmann::ordered_json DataSnapshot::value() const {
    return readBack(stored());
}

std::vector<DataSnapshot> DataSnapshot::children() const {
    std::vector<DataSnapshot> out;
    for (const std::string& key : sortedKeys(stored()))
        out.emplace_back(key, m_stored->at(key));
    return out;
}

std::size_t DataSnapshot::childrenCount() const {
    return stored().is_object() ? m_stored->size() : 0;
}

TransactionResult TransactionResult::abort() {
    return {true, nullptr};
}

TransactionResult TransactionResult::success(nlohmann::json value) {
    return {false, std::make_shared<const json>(std::move(value))};
}

DataSnapshot DataSnapshot::child(std::string_view path) const {
    auto parsed = parsePath(path);
    if (!parsed)
        return DataSnapshot(std::string(path), json());
    if (parsed->empty())
        return *this;
    return DataSnapshot(parsed->back(), nodeAt(stored(), *parsed));
}

// ---- the worker ----

namespace detail {

class Core : public std::enable_shared_from_this<Core> {
public:
    explicit Core(std::unique_ptr<Store> store) : m_store(std::move(store)) {}
    ~Core() { shutdown(); }

    // The worker owns the core while it runs: closed from one of its own
    // handlers, it is left to finish, and the core goes with it.
    static std::shared_ptr<Core> start(std::unique_ptr<Store> store) {
        auto core = std::make_shared<Core>(std::move(store));
        std::lock_guard lock(core->m_queueMutex); // the worker waits for its id
        core->m_worker = std::thread([self = core] { self->run(); });
        core->m_workerId = core->m_worker.get_id();
        return core;
    }

    std::string describe() const { return m_store ? m_store->describe() : "closed"; }
    void setOffline(bool on) { m_offline = on; }
    Status addMerge(std::string_view pattern, ConflictMerge merge) {
        return m_merges.add(pattern, std::move(merge));
    }

    // Queues a job for the worker; false when the database is closed.
    bool post(std::function<void()> job) { return enqueue(Job{std::move(job), nullptr}); }

    // A transaction from runTransaction, queued as such: the worker runs the
    // ones queued back to back on one node as one read-modify-write.
    struct QueuedTransaction {
        Path path;
        TransactionFunction update;
        TransactionHandler done;
    };
    bool postTransaction(std::shared_ptr<QueuedTransaction> t) {
        return enqueue(Job{{}, std::move(t)});
    }
    bool onWorker() const { return std::this_thread::get_id() == m_workerId; }

    void shutdown() {
        {
            std::lock_guard lock(m_queueMutex);
            if (m_stopping && !m_worker.joinable())
                return;
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_worker.joinable()) {
            if (onWorker()) {
                log::debug("database closed from its own handler; its worker finishes the queue");
                m_worker.detach();
            } else {
                m_worker.join();
            }
        }
    }

    // Runs `job` on the worker and waits for it (at once when on the worker).
    template <typename T> T runNow(std::function<T()> job, T closed) {
        if (onWorker())
            return job();
        auto promise = std::make_shared<std::promise<T>>();
        auto future = promise->get_future();
        if (!post([promise, job = std::move(job)] { promise->set_value(job()); }))
            return closed;
        try {
            return future.get();
        } catch (const std::future_error&) {
            return closed;
        }
    }

    // ---- operations, on the worker ----

    // Served from the feed's copies when they hold the node and the feed is
    // connected; otherwise read from the store, and what was read is kept.
    Expected<json> readNode(const Path& path) {
        if (m_offline)
            return Expected<json>::failure(kOffline);
        Feed* feed = path.empty() ? nullptr : feedOf(path.front());
        const bool fromCopies = feed && feed->subscription->live();
        if (path.size() >= kDocumentDepth) {
            const std::string id = documentIdFor(path);
            if (feed && !watches(*feed, id))
                feed = nullptr;
            if (feed && fromCopies) {
                if (auto it = feed->docs.find(id); it != feed->docs.end()) {
                    if (it->second.known)
                        return nodeAt(it->second.value, path, kDocumentDepth);
                } else if (feed->complete) {
                    return json();
                }
            }
            auto doc = m_store->get(id);
            if (!doc)
                return doc.isMissing() ? Expected<json>(json()) : Expected<json>(doc.status());
            if (!doc->conflicts.empty() && m_merges.find(id))
                return nodeAt(mergedView(*doc), path, kDocumentDepth);
            if (feed)
                remember(*feed, id, doc->value, doc->rev);
            return nodeAt(doc->value, path, kDocumentDepth);
        }
        const std::string prefix = joinPath(path);
        if (fromCopies && feed->whole && feed->complete) {
            std::vector<Document> docs;
            for (const auto& [id, copy] : feed->docs)
                if (!copy.value.is_null() && (id == prefix || id.starts_with(prefix + "/")))
                    docs.push_back(Document{id, copy.value, copy.rev});
            return assembleDocuments(path, docs);
        }
        // (A write of several documents clears `complete`, so every copy
        // used above is known.)
        auto docs = m_store->list(prefix);
        if (!docs)
            return Expected<json>(docs.status());
        for (const auto& doc : *docs)
            if (!doc.conflicts.empty())
                noteConflicts(doc.id);
        if (feed) {
            std::set<std::string> listed;
            for (const auto& doc : *docs) {
                if (watches(*feed, doc.id))
                    remember(*feed, doc.id, doc.value, doc.rev);
                listed.insert(doc.id);
            }
            if (path.size() == 1 && feed->whole) {
                // The whole node: what the list left out is gone, unless we
                // hold a copy of it: a store that lists through its change
                // feed can miss a document written meanwhile, so such a copy
                // is read again when next asked for, never taken as absent.
                for (auto& [id, copy] : feed->docs)
                    if (!listed.count(id) && copy.known && !copy.value.is_null()) {
                        copy.known = false;
                        copy.rev.clear();
                    } else if (!listed.count(id)) {
                        copy.value = nullptr;
                        copy.known = true;
                    }
                feed->complete = std::all_of(feed->docs.begin(), feed->docs.end(),
                                             [](const auto& e) { return e.second.known; });
            }
        }
        return assembleDocuments(path, *docs);
    }

    Status writeNode(const Path& path, const json& stored) {
        if (m_offline)
            return Status::failure(kOffline);
        Status s = path.size() >= kDocumentDepth ? writeInDocument(path, stored)
                                                 : writeAboveDocuments(path, stored);
        if (s)
            refreshAfterWrite(path);
        return s;
    }

    Expected<TransactionOutcome> transact(const Path& path, const TransactionFunction& update) {
        auto all = transactAll(path, {&update});
        if (!all)
            return Expected<TransactionOutcome>(all.status());
        if (!all->front().error.empty())
            return Expected<TransactionOutcome>::failure(all->front().error);
        return std::move(all->front().outcome);
    }

    struct EachOutcome {
        std::string error; // this function's own (a value that breaks the tree rules)
        TransactionOutcome outcome;
    };

    // The functions one after another on the node, written once: what a
    // client that writes faster than its server answers would otherwise
    // queue up, one conflicting write each, on a busy document. Each
    // function sees what the ones before it made, as if each had committed.
    Expected<std::vector<EachOutcome>>
    transactAll(const Path& path, const std::vector<const TransactionFunction*>& updates) {
        using Result = Expected<std::vector<EachOutcome>>;
        if (path.size() < kDocumentDepth)
            return Result::failure("a transaction works inside one document: its path needs at "
                                   "least " +
                                   std::to_string(kDocumentDepth) + " keys");
        if (std::any_of(updates.begin(), updates.end(), [](const auto* u) { return !*u; }))
            return Result::failure("a transaction needs a function");
        if (m_offline)
            return Result::failure(kOffline);
        const std::string& key = path.back();
        std::vector<EachOutcome> each(updates.size());
        auto done = updateInDocument(path, [&](const json& node) -> Expected<Change> {
            json current = node;
            bool changed = false;
            for (std::size_t i = 0; i < updates.size(); ++i) {
                TransactionResult result = (*updates[i])(DataSnapshot(key, current));
                const json& value = result.value ? *result.value : nullJson();
                Status s = result.aborted ? Status() : checkValue(value, path.size());
                each[i].error = s ? std::string() : s.error();
                if (!result.aborted && s) {
                    current = toStored(value);
                    changed = true;
                }
                each[i].outcome =
                    TransactionOutcome{!result.aborted && s.ok(), DataSnapshot(key, current)};
            }
            if (!changed)
                return updates.size() == 1 && !each[0].error.empty()
                           ? Expected<Change>(Status::failure(each[0].error))
                           : Expected<Change>(Change{true, json()});
            return Change{false, std::move(current)};
        });
        if (!done)
            return Result(done.status());
        if (done->written)
            refreshAfterWrite(path);
        for (EachOutcome& e : each)
            e.outcome.committed = e.outcome.committed && done->written;
        // The last one ends where the write did (on abort: the node as last seen).
        each.back().outcome.value = DataSnapshot(key, std::move(done->node));
        return each;
    }

    // Runs queued transactions, reporting each to its own handler.
    void runTransactions(const std::vector<std::shared_ptr<QueuedTransaction>>& batch) {
        const Path& path = batch.front()->path;
        std::vector<const TransactionFunction*> updates;
        for (const auto& t : batch)
            updates.push_back(&t->update);
        auto all = transactAll(path, updates);
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const std::string error = !all ? all.error() : (*all)[i].error;
            Status s;
            if (!error.empty()) {
                s = Status::failure(opError("transaction", joinPath(path), error));
                log::error(s.error());
            }
            if (batch[i]->done)
                batch[i]->done(s, all && error.empty() && (*all)[i].outcome.committed,
                               all ? (*all)[i].outcome.value : DataSnapshot());
        }
    }

    // ---- listeners ----

    enum class Kind { Value, ChildAdded, ChildRemoved };
    struct Listener {
        std::uint64_t id;
        Kind kind;
        Path path;
        std::function<void(const DataSnapshot&)> callback;
        json last;
        bool started = false;
        std::atomic<bool> active{true};
    };

    ListenerId addListener(Kind kind, Path path, std::function<void(const DataSnapshot&)> cb) {
        auto listener = std::make_shared<Listener>();
        listener->id = m_nextListener++;
        listener->kind = kind;
        listener->path = std::move(path);
        listener->callback = std::move(cb);
        ListenerId id{listener->id};
        if (!post([this, listener] { attach(listener); }))
            log::error("database closed: listener on " + joinPath(listener->path) +
                       " not attached");
        return id;
    }

    void removeListener(ListenerId id) {
        // Holding the dispatch lock waits out a callback running right now.
        std::lock_guard lock(m_dispatchMutex);
        auto it = m_allListeners.find(id.value);
        if (it != m_allListeners.end()) {
            it->second->active = false;
            // Its feed may now watch fewer documents, or none.
            if (!it->second->path.empty())
                post([this, top = it->second->path.front()] {
                    if (!m_draining)
                        syncFeed(top);
                });
            m_allListeners.erase(it);
        } else {
            m_removedEarly.insert(id.value);
        }
    }

    // After shutdown: the listeners, to be destroyed by the caller while the
    // core is still owned (a callback may hold a reference to it).
    std::vector<std::shared_ptr<Listener>> takeListeners() {
        std::lock_guard lock(m_dispatchMutex);
        m_allListeners.clear();
        return std::move(m_listeners);
    }

private:
    struct Feed;

    // What one look at a node inside a document asks for: its new stored
    // value (null removes it), or nothing written.
    struct Change {
        bool abort = false;
        json stored;
    };
    struct Update {
        bool written = false; // or already as asked
        json node;            // the node afterwards (on abort: as last seen)
    };

    // A read-modify-put of the document holding `path` at the revision read:
    // `change` gets the node's stored value and may run again on a newer one
    // after a conflict; its error ends the update with nothing written.
    Expected<Update> updateInDocument(const Path& path,
                                      const std::function<Expected<Change>(const json&)>& change) {
        using Result = Expected<Update>;
        const std::string id = documentIdFor(path);
        Feed* feed = feedOf(path.front());
        if (feed && !watches(*feed, id))
            feed = nullptr;
        const ConflictMerge* merge = m_merges.find(id);
        // What earlier tries wrote, when their revisions may live on: a
        // cluster may answer 409 or 202 for a write that one of its copies
        // took all the same, and that revision may win.
        std::vector<json> pending;
        for (int attempt = 0; attempt < kMaxConflictRetries; ++attempt) {
            // First from the feed's copy (a conflict says when it was behind).
            auto doc = attempt == 0 && feed ? copyForWrite(*feed, id) : std::nullopt;
            // A decision on that copy to write nothing is never checked by
            // the server; on a cluster the copy may be behind, so such a
            // decision is taken again on what the store says.
            const bool fromCopy = doc.has_value();
            if (!doc) {
                doc = m_store->get(id);
                if (*doc)
                    catchUpWithOwnWrite(**doc);
                if (*doc && !(*doc)->conflicts.empty() && merge) {
                    // The change goes onto the merged value, as if the
                    // conflicting writes had come one after the other, so
                    // that its rules hold against all of them.
                    resolveConflicts(id);
                    doc = m_store->get(id);
                }
                if (*doc && feed)
                    remember(*feed, id, (*doc)->value, (*doc)->rev);
            }
            if (!*doc && !doc->isMissing())
                return Result(doc->status());
            const bool existed = doc->ok();
            json before = existed ? (*doc)->value : json();
            json node = nodeAt(before, path, kDocumentDepth);
            if (merge && std::any_of(pending.begin(), pending.end(), [&](const json& tried) {
                    return holdsRevision(*merge, id, before, tried);
                })) {
                // Another client merged the earlier try in: told as its
                // function sees the result, never made twice.
                auto seen = change(node);
                if (!seen)
                    return Result(seen.status());
                return Update{!seen->abort, std::move(node)};
            }
            auto wanted = change(node);
            if (!wanted)
                return Result(wanted.status());
            if (wanted->abort && fromCopy)
                continue;
            if (wanted->abort)
                return Update{false, std::move(node)};
            json after = before;
            setAt(after, path, kDocumentDepth, std::move(wanted->stored));
            if (after == before && existed == !after.is_null()) {
                if (fromCopy)
                    continue;
                return Update{true, std::move(node)};
            }
            const std::string rev = existed ? (*doc)->rev : std::string();
            std::string written;
            Expected<WriteOutcome> outcome = after.is_null()
                                                 ? m_store->removeTelling(id, rev, written)
                                                 : m_store->putTelling(id, after, rev, written);
            if (!outcome)
                return Result(outcome.status());
            if (*outcome != WriteOutcome::Conflict)
                noteOwnWrite(id, written);
            if (*outcome == WriteOutcome::Accepted) {
                auto settled = settleAccepted(path, id, change, after, rev, written, feed);
                if (!settled)
                    return Result(settled.status());
                if (settled->retry) {
                    pending.push_back(after);
                    continue;
                }
                if (Status s = existed ? Status() : removeAncestorScalars(path); !s)
                    return Result(s);
                return std::move(settled->update);
            }
            if (*outcome == WriteOutcome::Written) {
                if (feed)
                    rememberOwnWrite(*feed, id, after, rev, written);
                if (after.is_null())
                    removeOtherRevisions(id, rev);
                if (Status s = existed ? Status() : removeAncestorScalars(path); !s)
                    return Result(s);
                return Update{true, nodeAt(after, path, kDocumentDepth)};
            }
            if (merge && !after.is_null())
                pending.push_back(after);
            // Writers that all retry at once meet again: a random pause,
            // growing with the attempts, spreads them out.
            std::uniform_int_distribution<int> pause(0, std::min(64, 2 << attempt));
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(m_random)));
        }
        return Result::failure("write to " + id + " kept conflicting; gave up");
    }

    // What became of a write the store took on too few copies.
    struct Settled {
        bool retry = false; // its revision is gone: make the write again
        Update update;
    };

    // A write taken by too few copies may have met another write of the
    // same revision, taken by the others. If it did, this one yields as if
    // it had lost the race outright: the change is made again on the other
    // revisions (merged, when their kind has a merge), so that the
    // function's rules hold against them, and its own revision goes.
    Expected<Settled> settleAccepted(const Path& path, const std::string& id,
                                     const std::function<Expected<Change>(const json&)>& change,
                                     const json& after, const std::string& oldRev,
                                     const std::string& mine, Feed* feed) {
        using Result = Expected<Settled>;
        Settled kept{false, Update{true, nodeAt(after, path, kDocumentDepth)}};
        if (feed)
            rememberOwnWrite(*feed, id, after, oldRev, mine);
        auto leaves = m_store->leaves(id);
        if (!leaves) {
            log::error("database: write to " + id +
                       " taken by too few copies, not checked: " + leaves.error());
            noteConflicts(id);
            return kept;
        }
        std::vector<Document> others;
        for (Document& d : *leaves)
            if (d.rev != mine)
                others.push_back(std::move(d));
        if (others.empty())
            return kept;
        const ConflictMerge* merge = m_merges.find(id);
        // Already built on or merged by another client.
        if (others.size() == leaves->size())
            return judgeTakenOver(path, id, change, after, std::move(kept), *leaves);
        MergeWrite write{id,
                         merge ? mergeRevisions(*merge, id, others) : others.front().value,
                         others.front().rev,
                         {}};
        if (merge)
            for (std::size_t i = 1; i < others.size(); ++i)
                if (others[i].rev != write.parent)
                    write.losing.push_back(others[i].rev);
        write.losing.push_back(mine);
        const json base = write.value;
        json node = nodeAt(base, path, kDocumentDepth);
        Update told;
        const bool mergedIn = merge && holdsRevision(*merge, id, base, after);
        auto wanted = change(node);
        if (!wanted)
            return Result(wanted.status());
        if (wanted->abort || mergedIn) {
            told = Update{mergedIn && !wanted->abort, std::move(node)};
        } else {
            setAt(write.value, path, kDocumentDepth, std::move(wanted->stored));
            told = Update{true, nodeAt(write.value, path, kDocumentDepth)};
        }
        if (write.value == base && write.losing.size() == 1)
            write.parent.clear(); // nothing new to write: only this revision goes
        auto out = m_store->merge(write);
        if (!out)
            return Result(out.status());
        const bool lost = out->outcome == WriteOutcome::Conflict;
        if (lost) {
            // The others moved on meanwhile: this revision goes, and the
            // write is made again on what they are now.
            out = m_store->merge(MergeWrite{id, json(), "", {mine}});
            if (!out)
                return Result(out.status());
        }
        const bool removed =
            std::find(out->removed.begin(), out->removed.end(), mine) != out->removed.end();
        // Not removed: a client built on it or merged it.
        if ((lost || write.parent.empty()) && !removed) {
            auto now = m_store->leaves(id);
            if (!now) {
                log::error("database: write to " + id +
                           " taken over by another client, not checked: " + now.error());
                return kept;
            }
            return judgeTakenOver(path, id, change, after, std::move(kept), *now);
        }
        if (lost)
            return Settled{true, {}};
        log::debug("database: write to " + id + " met another; made again over it");
        if (feed && !write.parent.empty())
            rememberOwnWrite(*feed, id, write.value, write.parent, out->written);
        if (out->outcome == WriteOutcome::Accepted)
            noteConflicts(id);
        if (!write.parent.empty() || removed)
            refreshAfterWrite(path);
        return Settled{false, std::move(told)};
    }

    // A write whose revision another client built on or merged: a merge
    // keeps what its rules keep (one winner of a race), so whether the write
    // stands is judged, by its own function, on what stands now.
    Expected<Settled> judgeTakenOver(const Path& path, const std::string& id,
                                     const std::function<Expected<Change>(const json&)>& change,
                                     const json& after, Settled kept,
                                     const std::vector<Document>& leaves) {
        const ConflictMerge* merge = m_merges.find(id);
        if (!merge || leaves.empty())
            return kept;
        const json now = mergeRevisions(*merge, id, leaves);
        if (!holdsRevision(*merge, id, now, after))
            return Settled{true, {}}; // gone without a trace: made again
        json node = nodeAt(now, path, kDocumentDepth);
        auto seen = change(node);
        if (!seen)
            return Expected<Settled>(seen.status());
        if (!seen->abort)
            return kept;
        log::debug("database: write to " + id + " was merged away by another client");
        return Settled{false, Update{false, std::move(node)}};
    }

    // ---- conflicting revisions, on the worker ----

    // The newest revision this client wrote of each document: a cluster's
    // read may come from copies that have not had it yet, and a write on
    // that older revision would be taken there and conflict with it.
    void noteOwnWrite(const std::string& id, const std::string& rev) {
        if (m_ownWrites.size() > 4096)
            m_ownWrites.clear();
        if (const std::uint64_t g = revisionGeneration(rev))
            m_ownWrites[id] = std::max(m_ownWrites[id], g);
    }
    void catchUpWithOwnWrite(Document& doc) {
        auto it = m_ownWrites.find(doc.id);
        if (it == m_ownWrites.end() || revisionGeneration(doc.rev) >= it->second)
            return;
        // Every copy is asked; the newest revision is written on.
        auto leaves = m_store->leaves(doc.id);
        if (!leaves || leaves->empty() || revisionGeneration(leaves->front().rev) < it->second)
            return;
        std::vector<std::string> others;
        for (std::size_t i = 1; i < leaves->size(); ++i)
            others.push_back((*leaves)[i].rev);
        doc = std::move(leaves->front());
        doc.conflicts = std::move(others);
    }

    // A document removed at `removed` may hold other current revisions of
    // its time, one of which would show in its place: those go too. A
    // revision written since (on the removal) is newer and stays.
    void removeOtherRevisions(const std::string& id, const std::string& removed) {
        auto shown = m_store->get(id);
        if (!shown)
            return; // gone, as it should be
        const std::uint64_t generation = revisionGeneration(removed);
        MergeWrite write{id, json(), "", {}};
        if (revisionGeneration(shown->rev) <= generation)
            write.losing.push_back(shown->rev);
        for (const std::string& rev : shown->conflicts)
            if (revisionGeneration(rev) <= generation)
                write.losing.push_back(rev);
        if (write.losing.empty())
            return;
        if (auto out = m_store->merge(write); !out)
            log::error("database: other revisions of the removed " + id + " stay: " + out.error());
        else
            log::debug("database: removed " + std::to_string(out->removed.size()) +
                       " other revisions of " + id);
    }

    // The document as its merged revisions, for a read; the merge itself is
    // written shortly.
    json mergedView(const Document& doc) {
        noteConflicts(doc.id);
        const ConflictMerge* merge = m_merges.find(doc.id);
        auto leaves = m_store->leaves(doc.id);
        if (!merge || !leaves || leaves->empty())
            return doc.value;
        return mergeRevisions(*merge, doc.id, *leaves);
    }

    // Marks the document for a merge of its revisions in a moment, when its
    // kind has a merge.
    void noteConflicts(const std::string& id) {
        if (!m_merges.find(id) || m_mergeDue.count(id))
            return;
        std::uniform_int_distribution<int> wait(kMergeDelayMinMs, kMergeDelayMaxMs);
        m_mergeDue[id] =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(wait(m_random));
    }

    void runDueMerges() {
        const auto now = std::chrono::steady_clock::now();
        std::vector<std::string> due;
        for (const auto& [id, at] : m_mergeDue)
            if (at <= now)
                due.push_back(id);
        for (const std::string& id : due) {
            m_mergeDue.erase(id);
            resolveConflicts(id);
        }
    }

    // Merges the document's current revisions into one over the store's
    // pick and removes the others, in one request.
    void resolveConflicts(const std::string& id) {
        const ConflictMerge* merge = m_merges.find(id);
        if (!merge || m_offline || m_draining)
            return;
        // The cheap look first: a copy of the document still names others.
        auto shown = m_store->get(id);
        if (shown ? shown->conflicts.empty() : shown.isMissing())
            m_refusedMerges.erase(id);
        if (!shown || shown->conflicts.empty())
            return;
        auto leaves = m_store->leaves(id);
        if (!leaves) {
            log::error("database: revisions of " + id + " not merged: " + leaves.error());
            return;
        }
        if (leaves->size() < 2)
            return;
        std::vector<std::string> revisions;
        for (const Document& leaf : *leaves)
            revisions.push_back(leaf.rev);
        std::sort(revisions.begin(), revisions.end());
        if (auto refused = m_refusedMerges.find(id);
            refused != m_refusedMerges.end() && refused->second == revisions)
            return; // refused already, left to an operator
        MergeWrite write{id, mergeRevisions(*merge, id, *leaves), leaves->front().rev, {}};
        for (std::size_t i = 1; i < leaves->size(); ++i)
            if ((*leaves)[i].rev != write.parent) // the kept one never goes
                write.losing.push_back((*leaves)[i].rev);
        if (write.value == leaves->front().value)
            write.parent.clear(); // the store's pick holds it all already
        auto out = m_store->merge(write);
        if (!out) {
            // A server's rules judge a merge as any other write; one they
            // refuse stays refused until the revisions change.
            const bool refused = out.error().find("HTTP 401") != std::string::npos ||
                                 out.error().find("HTTP 403") != std::string::npos;
            if (refused)
                m_refusedMerges[id] = std::move(revisions);
            log::error("database: revisions of " + id + " not merged: " + out.error() +
                       (refused ? "; the server leaves this merge to an operator "
                                  "(chabaka-admin rooms resolve)"
                                : ""));
            return;
        }
        m_refusedMerges.erase(id);
        if (out->outcome == WriteOutcome::Conflict) {
            noteConflicts(id); // written meanwhile: look again
            return;
        }
        log::debug("database: merged " + std::to_string(leaves->size()) + " revisions of " + id);
        const Path path = pathOfDocumentId(id);
        if (Feed* feed = feedOf(path.front()); feed && watches(*feed, id) && !write.parent.empty())
            rememberOwnWrite(*feed, id, write.value, write.parent, out->written);
        if (out->outcome == WriteOutcome::Accepted)
            noteConflicts(id);
        refreshAfterWrite(path);
    }

    Status writeInDocument(const Path& path, const json& stored) {
        auto done = updateInDocument(path, [&](const json&) { return Change{false, stored}; });
        return done ? Status() : done.status();
    }

    // A new document below a scalar turns that scalar into an object.
    Status removeAncestorScalars(const Path& path) {
        std::vector<DocumentWrite> gone;
        for (std::size_t depth = 1; depth < std::min(path.size(), kDocumentDepth); ++depth) {
            auto doc = m_store->get(joinPath(path, depth));
            if (doc)
                gone.push_back({doc->id, json()});
            else if (!doc.isMissing())
                return doc.status();
        }
        return gone.empty() ? Status() : replaceDocuments("", gone);
    }

    Status writeAboveDocuments(const Path& path, const json& stored) {
        if (path.empty() && !stored.is_null() && !stored.is_object())
            return Status::failure("the root holds only children, not a single value");
        std::vector<DocumentWrite> writes = splitIntoDocuments(path, stored);
        if (path.empty()) {
            // The root: every document not written again goes.
            auto all = m_store->list("");
            if (!all)
                return all.status();
            std::set<std::string> kept;
            for (const auto& w : writes)
                kept.insert(w.id);
            for (const auto& doc : *all)
                if (!kept.count(doc.id))
                    writes.push_back({doc.id, json()});
            return replaceDocuments("", writes);
        }
        for (std::size_t depth = 1; depth < path.size(); ++depth) {
            auto doc = m_store->get(joinPath(path, depth));
            if (doc)
                writes.insert(writes.begin(), DocumentWrite{doc->id, json()});
            else if (!doc.isMissing())
                return doc.status();
        }
        // A cluster lists from one copy of each shard, which may not yet
        // hold what another client wrote through another node; the records
        // players race on are also read by name, from a quorum of copies.
        for (const std::string& id : m_merges.documentsUnder(path))
            if (std::none_of(writes.begin(), writes.end(),
                             [&](const DocumentWrite& w) { return w.id == id; }))
                writes.insert(writes.begin(), DocumentWrite{id, json()});
        return replaceDocuments(joinPath(path), writes);
    }

    // ---- the feeds' copies of documents, on the worker ----

    struct Copy {
        json value; // null: the document is gone
        std::string rev;
        std::uint64_t generation = 0;
        // False after a write of several documents touched it: the value
        // must be read again, and no copy older than `generation` is taken.
        bool known = true;
    };
    struct Feed {
        std::unique_ptr<Subscription> subscription;
        std::string seq; // opaque: only handed back to the store
        std::uint64_t generation = 0;
        // Documents as last read or carried by the feed; with `complete`,
        // every document of the node is here (a missing one is absent).
        std::map<std::string, Copy> docs;
        bool complete = false;
        // What the feed reports: every document, or these.
        bool whole = false;
        std::set<std::string> watched;
    };

    // Only a reported document's copy keeps up with the store.
    static bool watches(const Feed& feed, const std::string& id) {
        return feed.whole || feed.watched.count(id);
    }

    Feed* feedOf(const std::string& top) {
        auto it = m_feeds.find(top);
        return it == m_feeds.end() ? nullptr : &it->second;
    }

    // Keeps `value` unless the copy held is newer: a read and the feed may
    // hand over one document's versions in either order.
    static void remember(Feed& feed, const std::string& id, json value, const std::string& rev) {
        const std::uint64_t generation = revisionGeneration(rev);
        auto [it, added] = feed.docs.try_emplace(id);
        if (!added && generation < it->second.generation)
            return;
        it->second = Copy{std::move(value), rev, generation, true};
    }

    // What this client just wrote. Where the store did not tell the new
    // revision, it comes with the feed's echo, and the next write reads first.
    static void rememberOwnWrite(Feed& feed, const std::string& id, const json& value,
                                 const std::string& oldRev, const std::string& newRev) {
        Copy& copy = feed.docs[id];
        const std::uint64_t told = revisionGeneration(newRev);
        copy.generation = told ? told : std::max(copy.generation, revisionGeneration(oldRev)) + 1;
        copy.value = value;
        copy.rev = newRev;
        copy.known = true;
    }

    // The document as a write may start from, when the feed's copy says
    // enough: its revision known, or known to be absent.
    static std::optional<Expected<Document>> copyForWrite(Feed& feed, const std::string& id) {
        if (!feed.subscription->live())
            return std::nullopt;
        auto it = feed.docs.find(id);
        if (it == feed.docs.end()) {
            if (feed.complete)
                return Expected<Document>::missing("no document " + id);
            return std::nullopt;
        }
        if (!it->second.known)
            return std::nullopt;
        if (it->second.value.is_null())
            return Expected<Document>::missing("no document " + id);
        if (it->second.rev.empty())
            return std::nullopt;
        return Expected<Document>(Document{id, it->second.value, it->second.rev});
    }

    // A write of several documents: the copies it touched are read again
    // when next asked for, and the feed's older news of them is ignored.
    Status replaceDocuments(const std::string& prefix, const std::vector<DocumentWrite>& writes) {
        Status s = m_store->replace(prefix, writes);
        auto forget = [&](const std::string& under, bool exact) {
            Feed* feed = feedOf(under.substr(0, under.find('/')));
            if (!feed)
                return;
            feed->complete = false;
            if (exact && watches(*feed, under))
                feed->docs.try_emplace(under);
            for (auto& [id, copy] : feed->docs) {
                if (id != under && !id.starts_with(under + "/"))
                    continue;
                if (copy.known)
                    ++copy.generation;
                copy.known = false;
                copy.rev.clear();
            }
        };
        if (!prefix.empty())
            forget(prefix, false);
        for (const auto& w : writes)
            forget(w.id, true);
        return s;
    }

    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_queueMutex);
                if (!m_mergeDue.empty() && !m_stopping) {
                    auto next = m_mergeDue.begin()->second;
                    for (const auto& [id, at] : m_mergeDue)
                        next = std::min(next, at);
                    if (!m_wake.wait_until(lock, next,
                                           [&] { return m_stopping || !m_queue.empty(); })) {
                        lock.unlock();
                        runDueMerges();
                        continue;
                    }
                }
                m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
                // On close, what was queued still runs (a write made just
                // before quitting is not lost), but listeners stay quiet.
                if (m_stopping && m_queue.empty())
                    break;
                m_draining = m_stopping;
                Job next = std::move(m_queue.front());
                m_queue.pop_front();
                if (next.transaction) {
                    std::vector<std::shared_ptr<QueuedTransaction>> batch{next.transaction};
                    // The ones on the same node up to the next job that is
                    // neither one of them nor a feed's delivery. The
                    // deliveries passed over run first: the batch then
                    // writes on the freshest copy there is.
                    std::vector<std::function<void()>> delivered;
                    for (auto it = m_queue.begin();
                         it != m_queue.end() && batch.size() < kMaxBatchedTransactions;) {
                        if (it->transaction && it->transaction->path == batch.front()->path) {
                            batch.push_back(std::move(it->transaction));
                            it = m_queue.erase(it);
                        } else if (it->feedDelivery) {
                            delivered.push_back(std::move(it->run));
                            it = m_queue.erase(it);
                        } else {
                            break;
                        }
                    }
                    job = [this, delivered = std::move(delivered), batch = std::move(batch)] {
                        for (const auto& d : delivered)
                            d();
                        runTransactions(batch);
                    };
                } else {
                    job = std::move(next.run);
                }
            }
            job();
        }
        // Stop the feeds before the store goes; no change callback after this.
        m_feeds.clear();
    }

    void attach(const std::shared_ptr<Listener>& listener) {
        {
            std::lock_guard lock(m_dispatchMutex);
            if (m_removedEarly.erase(listener->id))
                return;
            m_allListeners.emplace(listener->id, listener);
        }
        const std::string& path = joinPath(listener->path);
        if (listener->path.empty()) {
            log::error("database: listeners on the root are not supported");
            return;
        }
        if (m_offline) {
            log::error("database: listener on " + path + " not attached: " + kOffline);
            return;
        }
        m_listeners.push_back(listener);
        // The feed first, then the initial read: nothing between is lost.
        syncFeed(listener->path.front());
        std::map<std::string, Expected<json>> cache;
        refresh(*listener, cache);
    }

    // One feed per top-level node while any listener is on it, whatever
    // they watch: adding or removing a listener never opens another. What
    // the feed reports narrows to the listeners' documents when each listens
    // at or below document depth, else it is the whole node. The feed carries
    // the changed documents, and their copies serve the reads.
    void syncFeed(const std::string& top) {
        std::set<std::string> docs;
        bool any = false, whole = false;
        for (const auto& l : m_listeners) {
            if (!l->active || l->path.empty() || l->path.front() != top)
                continue;
            any = true;
            if (l->path.size() < kDocumentDepth)
                whole = true;
            else
                docs.insert(documentIdFor(l->path));
        }
        if (whole)
            docs.clear();
        auto it = m_feeds.find(top);
        if (!any) {
            if (it != m_feeds.end())
                m_feeds.erase(it);
            return;
        }
        const std::vector<std::string> ids(docs.begin(), docs.end());
        if (it != m_feeds.end()) {
            Feed& feed = it->second;
            if (feed.whole == whole && feed.watched == docs)
                return;
            feed.subscription->watch(ids);
            feed.whole = whole;
            feed.watched = std::move(docs);
            // Copies of documents no longer reported would go stale.
            if (!whole) {
                feed.complete = false;
                std::erase_if(feed.docs, [&](const auto& e) { return !watches(feed, e.first); });
            }
            return;
        }
        auto seq = m_store->sequence(top);
        if (!seq) {
            log::error("database: cannot follow " + top + ": " + seq.error());
            return;
        }
        const std::uint64_t generation = m_nextFeed++;
        std::weak_ptr<Core> weak = weak_from_this();
        auto sub = m_store->subscribe(
            top, *seq, ids, [weak, top, generation](const auto& changed, const auto& at) {
                if (auto core = weak.lock())
                    core->enqueue(Job{[core = core.get(), top, generation, changed, at] {
                                          core->onChanges(top, generation, changed, at);
                                      },
                                      nullptr, true});
            });
        if (!sub) {
            log::error("database: cannot follow " + top + ": " + sub.error());
            return;
        }
        Feed& feed = m_feeds[top];
        feed.subscription = std::move(*sub);
        feed.seq = std::move(*seq);
        feed.generation = generation;
        feed.whole = whole;
        feed.watched = std::move(docs);
    }

    void onChanges(const std::string& top, std::uint64_t generation,
                   const std::vector<DocumentChange>& changes, const std::string& seq) {
        // A feed closed meanwhile (and maybe opened again) has no say over
        // the copies of the current one.
        Feed* feed = feedOf(top);
        if (feed && feed->generation != generation)
            feed = nullptr;
        if (feed)
            feed->seq = seq;
        std::vector<Path> paths;
        paths.reserve(changes.size());
        for (const auto& change : changes) {
            // The copy keeps the store's pick meanwhile: a write on it
            // stands, and the merge folds the others in.
            if (!change.conflicts.empty())
                noteConflicts(change.id);
            if (feed && watches(*feed, change.id)) {
                if (change.carried) {
                    remember(*feed, change.id, change.value, change.rev);
                } else {
                    feed->docs.erase(change.id);
                    feed->complete = false;
                }
            }
            paths.push_back(pathOfDocumentId(change.id));
        }
        std::map<std::string, Expected<json>> cache;
        for (const auto& listener : snapshotListeners()) {
            if (listener->path.empty() || listener->path.front() != top)
                continue;
            refreshFor(*listener, paths, cache);
        }
    }

    void refreshAfterWrite(const Path& path) {
        // What changed is the document holding the written node.
        Path changed = path;
        if (changed.size() > kDocumentDepth)
            changed.resize(kDocumentDepth);
        std::map<std::string, Expected<json>> cache;
        for (const auto& listener : snapshotListeners())
            refreshFor(*listener, {changed}, cache);
    }

    void refreshFor(Listener& listener, const std::vector<Path>& changed,
                    std::map<std::string, Expected<json>>& cache) {
        std::vector<Path> mine;
        for (const Path& p : changed)
            if (related(p, listener.path))
                mine.push_back(p);
        if (mine.empty())
            return;
        if (!refreshChildrenCheaply(listener, mine, cache))
            refresh(listener, cache);
    }

    // A child listener learns from a document deep inside one child whether
    // that child came or went: while the document was there before and is
    // there now, the children are the same ones, and only the listener's copy
    // is brought up to date (for the old value child-removed hands over).
    // The document's read is shared with the value listeners on it.
    bool refreshChildrenCheaply(Listener& listener, const std::vector<Path>& changed,
                                std::map<std::string, Expected<json>>& cache) {
        if (listener.kind == Kind::Value || !listener.started || !listener.active || m_draining)
            return false;
        const std::size_t depth = listener.path.size();
        std::vector<std::pair<const Path*, json>> updates;
        for (const Path& p : changed) {
            if (p.size() != kDocumentDepth || p.size() < depth + 2 || !isPrefix(listener.path, p))
                return false;
            const std::string key = joinPath(p);
            auto it = cache.find(key);
            if (it == cache.end())
                it = cache.emplace(key, readNode(p)).first;
            if (!it->second)
                return false; // the whole read says what failed
            const bool before = !nodeAt(listener.last, p, depth).is_null();
            if (before != !it->second->is_null())
                return false;
            updates.emplace_back(&p, *it->second);
        }
        for (auto& [p, value] : updates)
            setAt(listener.last, *p, depth, std::move(value));
        return true;
    }

    std::vector<std::shared_ptr<Listener>> snapshotListeners() {
        // Drop the removed ones here, outside any iteration.
        std::erase_if(m_listeners, [](const auto& l) { return !l->active; });
        return m_listeners;
    }

    // Reads the listener's node and fires what changed since its last look.
    void refresh(Listener& listener, std::map<std::string, Expected<json>>& cache) {
        if (!listener.active || m_draining)
            return;
        const std::string key = joinPath(listener.path);
        auto it = cache.find(key);
        if (it == cache.end())
            it = cache.emplace(key, readNode(listener.path)).first;
        if (!it->second) {
            log::error("database: listener read of " + key + " failed: " + it->second.error());
            return;
        }
        const json& now = *it->second;
        const bool first = !listener.started;
        if (!first && now == listener.last)
            return;
        json before = std::move(listener.last);
        listener.last = now;
        listener.started = true;
        const std::string name = listener.path.empty() ? "" : listener.path.back();

        std::lock_guard lock(m_dispatchMutex);
        auto fire = [&](const DataSnapshot& snap) {
            if (listener.active)
                listener.callback(snap);
        };
        switch (listener.kind) {
        case Kind::Value:
            fire(DataSnapshot(name, now));
            break;
        case Kind::ChildAdded:
            for (const std::string& k : sortedKeys(now))
                if (!before.is_object() || !before.contains(k))
                    fire(DataSnapshot(k, now.at(k)));
            break;
        case Kind::ChildRemoved:
            for (const std::string& k : sortedKeys(before))
                if (!now.is_object() || !now.contains(k))
                    fire(DataSnapshot(k, before.at(k)));
            break;
        }
    }

    std::unique_ptr<Store> m_store;
    std::atomic<bool> m_offline{false};

    std::mutex m_queueMutex;
    std::condition_variable m_wake;
    struct Job {
        std::function<void()> run;
        std::shared_ptr<QueuedTransaction> transaction; // or null
        // What a feed delivered: a transaction queued after it may run
        // before it, since it reads the document afresh in any case.
        bool feedDelivery = false;
    };
    bool enqueue(Job job) {
        {
            std::lock_guard lock(m_queueMutex);
            if (m_stopping)
                return false;
            m_queue.push_back(std::move(job));
        }
        m_wake.notify_one();
        return true;
    }
    std::deque<Job> m_queue;
    bool m_stopping = false;
    bool m_draining = false; // worker only
    std::thread m_worker;
    std::thread::id m_workerId;

    // Worker only.
    ConflictMerges m_merges;
    std::map<std::string, std::uint64_t> m_ownWrites;
    std::map<std::string, std::chrono::steady_clock::time_point> m_mergeDue;
    // Documents whose merge the server refused, with the revisions it had:
    // the same conflict is not tried (nor logged) again.
    std::map<std::string, std::vector<std::string>> m_refusedMerges;
    std::minstd_rand m_random{std::random_device{}()};
    std::vector<std::shared_ptr<Listener>> m_listeners;
    std::map<std::string, Feed> m_feeds; // by top-level key
    std::uint64_t m_nextFeed = 1;

    // Held while callbacks run; recursive because a callback may write
    // (blocking form) and so fire further callbacks on the same thread.
    std::recursive_mutex m_dispatchMutex;
    std::map<std::uint64_t, std::shared_ptr<Listener>> m_allListeners;
    std::set<std::uint64_t> m_removedEarly;
    std::atomic<std::uint64_t> m_nextListener{1};
};

} // namespace detail

// ---- references ----

DatabaseReference DatabaseReference::child(std::string_view path) const {
    if (!m_error.empty())
        return *this;
    auto parsed = parsePath(path);
    if (!parsed) {
        // Kept as given, so that the error names what the caller asked for.
        Path shown = m_path;
        shown.emplace_back(path);
        return DatabaseReference(m_core, std::move(shown), parsed.error());
    }
    Path full = m_path;
    full.insert(full.end(), parsed->begin(), parsed->end());
    if (full.size() > kMaxDepth)
        return DatabaseReference(m_core, m_path,
                                 "path has more than " + std::to_string(kMaxDepth) + " segments");
    return DatabaseReference(m_core, std::move(full));
}

DatabaseReference DatabaseReference::parent() const {
    Path p = m_path;
    if (!p.empty())
        p.pop_back();
    return DatabaseReference(m_core, std::move(p), m_error);
}

std::string DatabaseReference::key() const {
    return m_path.empty() ? "" : m_path.back();
}
std::string DatabaseReference::path() const {
    return joinPath(m_path);
}

namespace {} // namespace

void DatabaseReference::getValue(ReadHandler done) const {
    if (!valid()) {
        log::error(opError("read", path(), m_error.empty() ? kClosed : m_error));
        return;
    }
    auto core = m_core;
    Path p = m_path;
    if (!core->post([core, p, done = std::move(done)] {
            auto value = core->readNode(p);
            std::string key = p.empty() ? "" : p.back();
            if (!value)
                log::error(opError("read", joinPath(p), value.error()));
            if (!done)
                return;
            if (!value)
                done(Expected<DataSnapshot>(value.status()));
            else
                done(DataSnapshot(std::move(key), std::move(*value)));
        }))
        log::error(opError("read", path(), kClosed));
}

namespace {

// Validation on the caller's thread so that a bad value never reaches the
// store; the error still arrives through the handler.
Expected<json> prepareValue(const Path& path, const json& value) {
    Status s = checkValue(value, path.size());
    if (!s)
        return Expected<json>(s);
    return toStored(value);
}

} // namespace

void DatabaseReference::setValue(json value, WriteHandler done) const {
    auto core = m_core;
    Path p = m_path;
    std::string error = m_core ? m_error : kClosed;
    Expected<json> stored = error.empty() ? prepareValue(p, value) : Expected<json>::failure(error);
    if (!core) {
        log::error(opError("write", path(), kClosed));
        return;
    }
    if (!core->post([core, p, stored = std::move(stored), done = std::move(done)] {
            Status s = stored ? core->writeNode(p, *stored) : stored.status();
            if (!s)
                log::error(opError("write", joinPath(p), s.error()));
            if (done)
                done(s);
        }))
        log::error(opError("write", path(), kClosed));
}

void DatabaseReference::setRawJsonValue(std::string_view text, WriteHandler done) const {
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        // Nothing is written; the handler still hears of it on the worker.
        auto core = m_core;
        std::string p = path();
        if (!core || !core->post([p, done = std::move(done)] {
                Status s = Status::failure(opError("write", p, "not valid JSON"));
                log::error(s.error());
                if (done)
                    done(s);
            }))
            log::error(opError("write", p, kClosed));
        return;
    }
    setValue(std::move(value), std::move(done));
}

void DatabaseReference::removeValue(WriteHandler done) const {
    setValue(json(), std::move(done));
}

void DatabaseReference::runTransaction(TransactionFunction update, TransactionHandler done) const {
    auto fail = [&](const std::string& error) {
        // The handler still hears of it, on the worker as always.
        std::string text = opError("transaction", path(), error);
        log::error(text);
        if (done && m_core)
            m_core->post([text, done = std::move(done)] {
                done(Status::failure(text), false, DataSnapshot());
            });
    };
    if (!valid())
        return fail(m_error.empty() ? kClosed : m_error);
    auto core = m_core;
    Path p = m_path;
    if (!core->postTransaction(std::make_shared<detail::Core::QueuedTransaction>(
            detail::Core::QueuedTransaction{m_path, std::move(update), std::move(done)})))
        log::error(opError("transaction", path(), kClosed));
}

ListenerId DatabaseReference::addValueListener(ValueListener onChange) const {
    if (!valid()) {
        log::error(opError("listen", path(), m_error.empty() ? kClosed : m_error));
        return {};
    }
    return m_core->addListener(detail::Core::Kind::Value, m_path, std::move(onChange));
}

ListenerId DatabaseReference::addChildAddedListener(ChildListener onAdded) const {
    if (!valid()) {
        log::error(opError("listen", path(), m_error.empty() ? kClosed : m_error));
        return {};
    }
    return m_core->addListener(detail::Core::Kind::ChildAdded, m_path, std::move(onAdded));
}

ListenerId DatabaseReference::addChildRemovedListener(ChildListener onRemoved) const {
    if (!valid()) {
        log::error(opError("listen", path(), m_error.empty() ? kClosed : m_error));
        return {};
    }
    return m_core->addListener(detail::Core::Kind::ChildRemoved, m_path, std::move(onRemoved));
}

void DatabaseReference::removeListener(ListenerId id) const {
    if (m_core && id)
        m_core->removeListener(id);
}

Expected<DataSnapshot> DatabaseReference::getNow() const {
    using Result = Expected<DataSnapshot>;
    if (!valid())
        return Result::failure(opError("read", path(), m_error.empty() ? kClosed : m_error));
    auto core = m_core;
    Path p = m_path;
    return core->runNow<Result>(
        [core, p]() -> Result {
            auto value = core->readNode(p);
            if (!value)
                return Result::failure(opError("read", joinPath(p), value.error()));
            return DataSnapshot(p.empty() ? "" : p.back(), std::move(*value));
        },
        Result::failure(opError("read", path(), kClosed)));
}

Status DatabaseReference::setNow(const json& value) const {
    if (!valid())
        return Status::failure(opError("write", path(), m_error.empty() ? kClosed : m_error));
    auto stored = prepareValue(m_path, value);
    if (!stored)
        return Status::failure(opError("write", path(), stored.error()));
    auto core = m_core;
    Path p = m_path;
    return core->runNow<Status>(
        [core, p, v = std::move(*stored)]() -> Status {
            Status s = core->writeNode(p, v);
            return s ? s : Status::failure(opError("write", joinPath(p), s.error()));
        },
        Status::failure(opError("write", path(), kClosed)));
}

Status DatabaseReference::setRawJsonNow(std::string_view text) const {
    json value = json::parse(text, nullptr, false);
    if (value.is_discarded())
        return Status::failure(opError("write", path(), "not valid JSON"));
    return setNow(value);
}

Status DatabaseReference::removeNow() const {
    return setNow(json());
}

Expected<TransactionOutcome>
DatabaseReference::runTransactionNow(TransactionFunction update) const {
    using Result = Expected<TransactionOutcome>;
    if (!valid())
        return Result::failure(opError("transaction", path(), m_error.empty() ? kClosed : m_error));
    auto core = m_core;
    Path p = m_path;
    return core->runNow<Result>(
        [core, p, update = std::move(update)]() -> Result {
            auto outcome = core->transact(p, update);
            return outcome ? outcome
                           : Result::failure(opError("transaction", joinPath(p), outcome.error()));
        },
        Result::failure(opError("transaction", path(), kClosed)));
}

// ---- the database ----

namespace {

std::vector<DocumentWrite> sampleDocuments(const Database::SamplePreparer& prepare) {
    json content = sampleContent();
    if (prepare)
        prepare(content);
    std::vector<DocumentWrite> out = splitIntoDocuments({"chabakaData"}, toStored(content));
    auto settings = splitIntoDocuments({"Firebase_Controller"}, toStored(sampleSettings()));
    out.insert(out.end(), settings.begin(), settings.end());
    return out;
}

} // namespace

Expected<std::unique_ptr<Database>> Database::open(const std::string& address,
                                                   const Credentials& credentials,
                                                   SamplePreparer prepareSample) {
    using Result = Expected<std::unique_ptr<Database>>;
    if (address.rfind("sqlite:", 0) == 0) {
        std::string file = address.substr(7);
        if (file.empty())
            return Result::failure("database address \"sqlite:\" names no file");
        SqliteOptions options;
        options.seed = [prepare = std::move(prepareSample)] { return sampleDocuments(prepare); };
        auto store = SqliteStore::open(file, std::move(options));
        if (!store) {
            log::error(store.error());
            return Result(store.status());
        }
        return open(std::unique_ptr<Store>(std::move(*store)));
    }
    if (address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0) {
#ifdef CHABAKA_HAVE_COUCH
        auto store = makeCouchStore(address, credentials);
        if (!store) {
            log::error(store.error());
            return Result(store.status());
        }
        return open(std::move(*store));
#else
        (void)credentials;
        return Result::failure("this build has no CouchDB store");
#endif
    }
    // The address may carry a login; never echo it.
    return Result::failure("database address must start with sqlite:, http:// or https://");
}

std::unique_ptr<Database> Database::open(std::unique_ptr<Store> store) {
    return std::unique_ptr<Database>(new Database(detail::Core::start(std::move(store))));
}

Database::~Database() {
    m_core->shutdown();
    auto listeners = m_core->takeListeners();
    listeners.clear(); // while m_core still owns the core
}

DatabaseReference Database::root() const {
    return DatabaseReference(m_core, {});
}

void Database::setConflictMerge(std::string_view pattern, ConflictMerge merge) {
    auto core = m_core;
    const Status added = core->runNow<Status>(
        [core, p = std::string(pattern), merge = std::move(merge)]() mutable {
            return core->addMerge(p, std::move(merge));
        },
        Status::failure(kClosed));
    if (!added)
        log::error("database: " + added.error());
}

void Database::setOffline(bool offline) {
    m_core->setOffline(offline);
}

void Database::flush() {
    m_core->runNow<bool>([] { return true; }, false);
}

std::string Database::describe() const {
    return m_core->describe();
}

json sampleSettings() {
    return json{{"Version", 1},
                {"Time_To_Delete_winning_Rooms", 60},
                {"Time_To_Delete_abandoned_Rooms", 60},
                {"Delete_Room_if_One_Player", true}};
}

namespace {

// A tiny content set for when the sample file is missing: two levels of one
// 3x2 grid each, two clues of two letters.
json builtInContent() {
    auto grid = [](int number, const char* a1, const char* q1, const char* a2, const char* q2) {
        return json{{"HorizontalCareaux", 3},
                    {"VerticalCareaux", 2},
                    {"Number", number},
                    {"TypeCareau", {"A", "R1", "R1", "A", "R1", "R1"}},
                    {"CareauxToUse", {"1 2", "4 5"}},
                    {"Question", {q1, q2}},
                    {"Answer", {a1, a2}},
                    {"PhotosNames", json::array()},
                    {"Phota", json::array()},
                    {"url", json::array()}};
    };
    json level0{{"chabaka", {grid(0, "من", "حرف جر", "هل", "حرف استفهام")}}};
    json level1{{"chabaka", {grid(1, "في", "حرف جر", "لا", "حرف نفي")}}};
    return json{{"level", {level0, level1}}};
}

} // namespace

json sampleContent() {
    const std::filesystem::path file =
        std::filesystem::path(CHABAKA_ASSET_DIR) / "sample" / "chabakaData.json";
    auto text = files::readText(file);
    if (text) {
        json parsed = json::parse(*text, nullptr, false);
        if (!parsed.is_discarded() && parsed.is_object() && parsed.contains("level"))
            return parsed;
        log::error("sample content " + file.string() + " is not content JSON; built-in set used");
    } else if (!text.isMissing()) {
        log::error("sample content unreadable: " + text.error());
    }
    return builtInContent();
}

} // namespace chabaka::db
