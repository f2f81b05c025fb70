#include "support/CouchNodes.h"

#include "platform/net/Http.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>

namespace chabaka::test {

namespace {

// Removes every database under the prefixes this process handed out, after
// its last test and before its statics go.
class CouchCleanup : public ::testing::Environment {
public:
    void add(const std::string& prefix) {
        std::lock_guard lock(m_mutex);
        m_prefixes.push_back(prefix);
    }
    void TearDown() override {
        std::vector<std::string> prefixes;
        {
            std::lock_guard lock(m_mutex);
            prefixes.swap(m_prefixes);
        }
        const std::string url = couchNodeUrl(0);
        if (prefixes.empty() || url.empty())
            return;
        net::Request list;
        list.url = url + "/_all_dbs";
        auto listed = net::perform(list);
        if (!listed || listed->status != 200)
            return; // the server may be one a test stopped: nothing to free
        const auto names = nlohmann::json::parse(listed->text(), nullptr, false);
        if (!names.is_array())
            return;
        for (const auto& name : names) {
            if (!name.is_string())
                continue;
            const std::string db = name.get<std::string>();
            for (const auto& prefix : prefixes)
                if (db.starts_with(prefix)) {
                    net::Request remove;
                    remove.method = "DELETE";
                    remove.url = url + "/" + db;
                    (void)net::perform(remove);
                    break;
                }
        }
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_prefixes;
};

CouchCleanup& cleanup() {
    // GoogleTest owns and tears down the environment; added during a test,
    // it still gets its TearDown after the last one.
    static CouchCleanup* const instance = [] {
        auto* c = new CouchCleanup;
        ::testing::AddGlobalTestEnvironment(c);
        return c;
    }();
    return *instance;
}

} // namespace

std::string freshCouchPrefix(const std::string& stem) {
    static const unsigned run = std::random_device{}();
    static std::atomic<int> counter{0};
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08x", run);
    std::string prefix = stem + tag + "x" + std::to_string(counter++) + "_";
    cleanup().add(prefix);
    return prefix;
}

} // namespace chabaka::test
