#include "platform/db/CouchStore.h"

namespace chabaka::db {

Expected<std::unique_ptr<Store>> makeCouchStore(const std::string&, const Credentials&,
                                                const CouchOptions&) {
    return Expected<std::unique_ptr<Store>>::failure("the CouchDB store is not built yet");
}

} // namespace chabaka::db
