// The store conformance suite against CouchDB (pouchdb-server, a CouchDB node or a cluster).
#include "Conformance.h"

#include "platform/db/CouchStore.h"
#include "support/CouchNodes.h"

#include <atomic>
#include <unistd.h>

namespace {

class CouchBackend {
public:
    chabaka::Status setUp() {
        if (chabaka::test::couchNodeUrl(0).empty())
            return chabaka::Status::missing(
                "CHABAKA_TEST_COUCHDB is not set: no CouchDB peer for the conformance suite "
                "(run scripts/test.sh, or export the URL that scripts/pouchdb.sh start prints)");
        // A prefix of its own per test: nothing left over from another test.
        m_prefix = "/" + chabaka::test::freshCouchPrefix("c");
        return {};
    }
    // Each client through the next node of a cluster.
    std::unique_ptr<chabaka::db::Store> connect() {
        auto store =
            chabaka::db::makeCouchStore(chabaka::test::couchNodeUrl(m_clients++) + m_prefix, {});
        EXPECT_TRUE(store.ok()) << store.error();
        return store.ok() ? std::move(*store) : nullptr;
    }

private:
    std::string m_prefix;
    std::size_t m_clients = 0;
};

} // namespace

namespace chabaka::db::test {
INSTANTIATE_TYPED_TEST_SUITE_P(Couch, DbConformance, ::testing::Types<CouchBackend>);
}
