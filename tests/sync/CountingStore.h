// A store that counts the document reads and writes passing to another one,
// and keeps their order.
#pragma once

#include "support/ForwardingStore.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace chabaka::test {

// Each call is booked under the id or prefix it was given before anything else happens, then
// either answered with a planted failure or handed to ForwardingStore. Reads go into one map;
// puts, removals, merges and replacements share the other, and the journal holds both kinds in the
// order they came. One mutex guards the maps and the journal because the store may be used from a
// worker thread while a test reads the counts. It is released before a call is forwarded, so a
// slow inner store never blocks a test that only asks for a count.
class CountingStore : public ForwardingStore {
public:
    explicit CountingStore(std::unique_ptr<db::Store> inner) : ForwardingStore(std::move(inner)) {}

    // Ids are matched exactly, with no roll-up of children: a get of "a/b" counts under "a/b" and
    // adds nothing to "a".
    int puts(const std::string& id) const { return count(m_puts, id); }
    int reads(const std::string& idOrPrefix) const { return count(m_reads, idOrPrefix); }
    // Every call counted, in order: "read ID" or "write ID".
    std::vector<std::string> journal() const {
        // The journal is returned as a copy taken under the lock, so the caller can walk it while
        // other calls are still being added.
        std::lock_guard lock(m_mutex);
        return m_journal;
    }

    // Reads at or below `prefix` fail with `error`, as a server refuses
    // them to this login.
    void refuseReads(const std::string& prefix, const std::string& error) {
        // A second call with the same prefix replaces the earlier error text.
        std::lock_guard lock(m_mutex);
        m_refused[prefix] = error;
    }

    Expected<db::Document> get(const std::string& id) override {
        // Booked before the refusal is looked up, so a refused read still shows in the count and
        // in the journal.
        bump(m_reads, id);
        if (auto why = refusal(id))
            return Expected<db::Document>::failure(*why);
        return ForwardingStore::get(id);
    }
    Expected<std::vector<db::Document>> list(const std::string& prefix) override {
        bump(m_reads, prefix);
        if (auto why = refusal(prefix))
            return Expected<std::vector<db::Document>>::failure(*why);
        return ForwardingStore::list(prefix);
    }
    Expected<std::vector<db::Document>> leaves(const std::string& id) override {
        bump(m_reads, id);
        return ForwardingStore::leaves(id);
    }
    Expected<db::WriteOutcome> put(const std::string& id, const nlohmann::json& value,
                                   const std::string& rev) override {
        bump(m_puts, id);
        return ForwardingStore::put(id, value, rev);
    }
    Expected<db::WriteOutcome> remove(const std::string& id, const std::string& rev) override {
        // A removal counts as a put, and the journal shows it as "write ID".
        bump(m_puts, id);
        return ForwardingStore::remove(id, rev);
    }
    Expected<db::WriteOutcome> putTelling(const std::string& id, const nlohmann::json& value,
                                          const std::string& rev, std::string& written) override {
        bump(m_puts, id);
        return ForwardingStore::putTelling(id, value, rev, written);
    }
    Expected<db::WriteOutcome> removeTelling(const std::string& id, const std::string& rev,
                                             std::string& written) override {
        bump(m_puts, id);
        return ForwardingStore::removeTelling(id, rev, written);
    }
    Expected<db::MergeOutcome> merge(const db::MergeWrite& write) override {
        // One merge is one write under its own id.
        bump(m_puts, write.id);
        return ForwardingStore::merge(write);
    }
    Status replace(const std::string& prefix,
                   const std::vector<db::DocumentWrite>& writes) override {
        // Counted once under the prefix, however many documents `writes` holds.
        bump(m_puts, prefix);
        return ForwardingStore::replace(prefix, writes);
    }

private:
    std::optional<std::string> refusal(const std::string& id) const {
        std::lock_guard lock(m_mutex);
        for (const auto& [prefix, error] : m_refused)
            if (id == prefix || id.starts_with(prefix + "/"))
                return error;
        return std::nullopt;
    }
    void bump(std::map<std::string, int>& counts, const std::string& id) {
        std::lock_guard lock(m_mutex);
        ++counts[id];
        // The word is chosen by the address of the map, so callers must pass m_reads or m_puts
        // itself and never a copy.
        m_journal.push_back((&counts == &m_reads ? "read " : "write ") + id);
    }
    int count(const std::map<std::string, int>& counts, const std::string& id) const {
        std::lock_guard lock(m_mutex);
        auto it = counts.find(id);
        // Looked up with find because indexing would add an entry, which a const map does not
        // allow; an id never seen counts as 0.
        return it == counts.end() ? 0 : it->second;
    }
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_puts, m_reads;
    std::vector<std::string> m_journal;
    std::map<std::string, std::string> m_refused;
};

} // namespace chabaka::test
