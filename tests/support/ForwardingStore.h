// A store that hands every call to another one: the base of the test stores
// that count or watch what a client asks of its store. A derived store
// overrides only the calls it looks at and calls the base to pass them on.
#pragma once

#include "platform/db/Store.h"

#include <cassert>
#include <memory>
#include <string>
#include <vector>

namespace chabaka::test {

class ForwardingStore : public db::Store {
public:
    explicit ForwardingStore(std::unique_ptr<db::Store> inner) : m_inner(std::move(inner)) {
        assert(m_inner && "a forwarding store needs a store under it");
    }

    std::string describe() const override { return m_inner->describe(); }
    Expected<db::Document> get(const std::string& id) override { return m_inner->get(id); }
    Expected<std::vector<db::Document>> list(const std::string& prefix) override {
        return m_inner->list(prefix);
    }
    Expected<db::WriteOutcome> put(const std::string& id, const nlohmann::json& value,
                                   const std::string& rev) override {
        return m_inner->put(id, value, rev);
    }
    Expected<db::WriteOutcome> remove(const std::string& id, const std::string& rev) override {
        return m_inner->remove(id, rev);
    }
    Expected<db::WriteOutcome> putTelling(const std::string& id, const nlohmann::json& value,
                                          const std::string& rev, std::string& written) override {
        return m_inner->putTelling(id, value, rev, written);
    }
    Expected<db::WriteOutcome> removeTelling(const std::string& id, const std::string& rev,
                                             std::string& written) override {
        return m_inner->removeTelling(id, rev, written);
    }
    Expected<std::vector<db::Document>> leaves(const std::string& id) override {
        return m_inner->leaves(id);
    }
    Expected<db::MergeOutcome> merge(const db::MergeWrite& write) override {
        return m_inner->merge(write);
    }
    Status replace(const std::string& prefix,
                   const std::vector<db::DocumentWrite>& writes) override {
        return m_inner->replace(prefix, writes);
    }
    Expected<std::string> sequence(const std::string& topKey) override {
        return m_inner->sequence(topKey);
    }
    Expected<std::unique_ptr<db::Subscription>> subscribe(const std::string& topKey,
                                                          const std::string& since,
                                                          const std::vector<std::string>& docIds,
                                                          db::ChangeHandler onChange) override {
        return m_inner->subscribe(topKey, since, docIds, std::move(onChange));
    }

protected:
    // Closes the store underneath before the derived store's own tear-down.
    void closeInner() { m_inner.reset(); }

private:
    std::unique_ptr<db::Store> m_inner;
};

} // namespace chabaka::test
