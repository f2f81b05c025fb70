// A store that counts the document reads and writes passing to another one.
#pragma once

#include "platform/db/Store.h"

#include <map>
#include <mutex>

namespace chabaka::test {

// Forwards arguments and results unchanged. Counts are keyed by the exact string the store is
// called with, so a test must ask with that same document id or prefix, not with the deeper path
// it wrote to.
class CountingStore : public db::Store {
public:
    explicit CountingStore(std::unique_ptr<db::Store> inner) : m_inner(std::move(inner)) {}

    // Removals and prefix replacements land in this count too, because remove and replace bump the
    // same map as put.
    int puts(const std::string& id) const { return count(m_puts, id); }
    int reads(const std::string& idOrPrefix) const { return count(m_reads, idOrPrefix); }

    std::string describe() const override { return m_inner->describe(); }
    Expected<db::Document> get(const std::string& id) override {
        // Counted before the call is forwarded, so a read that fails still counts as one.
        bump(m_reads, id);
        return m_inner->get(id);
    }
    Expected<std::vector<db::Document>> list(const std::string& prefix) override {
        bump(m_reads, prefix);
        return m_inner->list(prefix);
    }
    Expected<db::WriteOutcome> put(const std::string& id, const nlohmann::json& value,
                                   const std::string& rev) override {
        bump(m_puts, id);
        return m_inner->put(id, value, rev);
    }
    Expected<db::WriteOutcome> remove(const std::string& id, const std::string& rev) override {
        bump(m_puts, id);
        return m_inner->remove(id, rev);
    }
    Status replace(const std::string& prefix,
                   const std::vector<db::DocumentWrite>& writes) override {
        bump(m_puts, prefix);
        return m_inner->replace(prefix, writes);
    }
    // Neither this nor subscribe touches the counters.
    Expected<std::string> sequence(const std::string& topKey) override {
        return m_inner->sequence(topKey);
    }
    Expected<std::unique_ptr<db::Subscription>>
    subscribe(const std::string& topKey, const std::string& since,
              const std::vector<std::string>& docIds, db::ChangeHandler onChange) override {
        return m_inner->subscribe(topKey, since, docIds, std::move(onChange));
    }

private:
    // The lock covers just the increment and is released before the inner store is called, so a
    // slow store never holds up a test that asks for a count.
    void bump(std::map<std::string, int>& counts, const std::string& id) {
        std::lock_guard lock(m_mutex);
        ++counts[id];
    }
    int count(const std::map<std::string, int>& counts, const std::string& id) const {
        // Uses find because the map is const here, and an id that never passed must give 0.
        std::lock_guard lock(m_mutex);
        auto it = counts.find(id);
        return it == counts.end() ? 0 : it->second;
    }
    std::unique_ptr<db::Store> m_inner;
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_puts, m_reads;
};

} // namespace chabaka::test
