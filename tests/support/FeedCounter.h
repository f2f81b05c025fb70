// A store that counts what its change feeds deliver, to show what a client
// is woken for: the documents each feed reported, the reads and the feeds
// opened.
#pragma once

#include "platform/db/CouchStore.h"
#include "platform/db/Database.h"
#include "platform/db/SqliteStore.h"
#include "platform/db/Store.h"
#include "support/ForwardingStore.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace chabaka::db::test {

using nlohmann::json;

class FeedCounter final : public chabaka::test::ForwardingStore {
public:
    struct Tally {
        std::mutex mutex;
        std::condition_variable fed;
        std::vector<std::string> ids;
        // Each document's last change the feed reported: its revision, or
        // "" when the feed said it is gone.
        std::map<std::string, std::string> lastRev;
        std::atomic<int> reads{0}, subscriptions{0};
        std::vector<std::string> all() {
            std::lock_guard lock(mutex);
            return ids;
        }
        void clear() {
            std::lock_guard lock(mutex);
            ids.clear();
        }
        // Waits until the feed has reported `id` at `rev` ("": removed).
        bool waitFed(const std::string& id, const std::string& rev,
                     std::chrono::milliseconds timeout) {
            std::unique_lock lock(mutex);
            return fed.wait_for(lock, timeout, [&] {
                auto it = lastRev.find(id);
                return it != lastRev.end() && it->second == rev;
            });
        }
    };
    FeedCounter(std::unique_ptr<Store> inner, std::shared_ptr<Tally> tally)
        : ForwardingStore(std::move(inner)), m_tally(std::move(tally)) {}

    Expected<Document> get(const std::string& id) override {
        ++m_tally->reads;
        return ForwardingStore::get(id);
    }
    Expected<std::vector<Document>> list(const std::string& prefix) override {
        ++m_tally->reads;
        return ForwardingStore::list(prefix);
    }
    Expected<std::vector<Document>> leaves(const std::string& id) override {
        ++m_tally->reads;
        return ForwardingStore::leaves(id);
    }
    Expected<std::unique_ptr<Subscription>> subscribe(const std::string& topKey,
                                                      const std::string& since,
                                                      const std::vector<std::string>& docIds,
                                                      ChangeHandler onChange) override {
        ++m_tally->subscriptions;
        return ForwardingStore::subscribe(
            topKey, since, docIds,
            [tally = m_tally, onChange = std::move(onChange)](const auto& ids, const auto& seq) {
                // Counted before it is handed on, so that whatever a
                // listener sees is already in the tally; reported as fed
                // after, once the database holds it.
                {
                    std::lock_guard lock(tally->mutex);
                    for (const auto& change : ids)
                        tally->ids.push_back(change.id);
                }
                onChange(ids, seq);
                {
                    std::lock_guard lock(tally->mutex);
                    for (const auto& change : ids) {
                        tally->lastRev[change.id] =
                            change.carried && change.value.is_null() ? "" : change.rev;
                    }
                }
                tally->fed.notify_all();
            });
    }

private:
    std::shared_ptr<Tally> m_tally;
};

// Waits until `db`'s feeds, counted into `tally`, have brought each of `docs`
// as `store` holds it now, and `db` has handled what they brought: a listener
// event after that is one too many. False when a feed lags past `timeout`.
inline bool fedUpTo(Database& db, FeedCounter::Tally& tally, Store& store,
                    const std::vector<std::string>& docs,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (const std::string& id : docs) {
        // Read again while waiting: a cluster's copy may show an older revision.
        for (;;) {
            auto doc = store.get(id);
            if (!doc && !doc.isMissing())
                return false;
            if (tally.waitFed(id, doc ? doc->rev : "", std::chrono::milliseconds(200)))
                break;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
        }
    }
    db.flush();
    return true;
}

// A store of `address` ("sqlite:FILE" or a CouchDB address); null when it
// cannot open.
inline std::unique_ptr<Store> openStore(const std::string& address) {
    if (address.rfind("sqlite:", 0) == 0) {
        if (auto s = SqliteStore::open(address.substr(7)))
            return std::move(*s);
    } else if (auto s = makeCouchStore(address, {})) {
        return std::move(*s);
    }
    return nullptr;
}

// A client of `address` whose feeds are counted into `tally`; null (with the
// error logged) when it cannot open.
inline std::unique_ptr<Database> openCounted(const std::string& address,
                                             std::shared_ptr<FeedCounter::Tally> tally) {
    std::unique_ptr<Store> store = openStore(address);
    if (!store)
        return nullptr;
    return Database::open(std::make_unique<FeedCounter>(std::move(store), std::move(tally)));
}

} // namespace chabaka::db::test
