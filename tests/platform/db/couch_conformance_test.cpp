// The store conformance suite against CouchDB (pouchdb-server in tests).
#include "Conformance.h"

#include "platform/db/CouchStore.h"

#include <atomic>
#include <unistd.h>

namespace {

class CouchBackend {
public:
    chabaka::Status setUp() {
        const char* url = std::getenv("CHABAKA_TEST_COUCHDB");
        if (!url || !*url)
            return chabaka::Status::missing(
                "CHABAKA_TEST_COUCHDB is not set: no CouchDB peer for the conformance suite "
                "(run scripts/test.sh, or export the URL that scripts/pouchdb.sh start prints)");
        static std::atomic<int> counter{0};
        // A prefix of its own per test: nothing left over from another test.
        m_address = std::string(url) + "/c" + std::to_string(::getpid()) + "x" +
                    std::to_string(counter++) + "_";
        return {};
    }
    std::unique_ptr<chabaka::db::Store> connect() {
        auto store = chabaka::db::makeCouchStore(m_address, {});
        EXPECT_TRUE(store.ok()) << store.error();
        return store.ok() ? std::move(*store) : nullptr;
    }

private:
    std::string m_address;
};

} // namespace

namespace chabaka::db::test {
INSTANTIATE_TYPED_TEST_SUITE_P(Couch, DbConformance, ::testing::Types<CouchBackend>);
}
