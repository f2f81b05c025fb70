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
        std::vector<std::string> ids;
        std::atomic<int> reads{0}, subscriptions{0};
        std::vector<std::string> all() {
            std::lock_guard lock(mutex);
            return ids;
        }
        void clear() {
            std::lock_guard lock(mutex);
            ids.clear();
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
                {
                    std::lock_guard lock(tally->mutex);
                    for (const auto& change : ids)
                        tally->ids.push_back(change.id);
                }
                onChange(ids, seq);
            });
    }

private:
    std::shared_ptr<Tally> m_tally;
};

// A client of `address` ("sqlite:FILE" or a CouchDB address) whose feeds are
// counted into `tally`; null (with the error logged) when it cannot open.
inline std::unique_ptr<Database> openCounted(const std::string& address,
                                             std::shared_ptr<FeedCounter::Tally> tally) {
    std::unique_ptr<Store> store;
    if (address.rfind("sqlite:", 0) == 0) {
        auto s = SqliteStore::open(address.substr(7));
        if (s)
            store = std::move(*s);
    } else if (auto s = makeCouchStore(address, {})) {
        store = std::move(*s);
    }
    if (!store)
        return nullptr;
    return Database::open(std::make_unique<FeedCounter>(std::move(store), std::move(tally)));
}

} // namespace chabaka::db::test
