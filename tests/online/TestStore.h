// Where a room test's clients meet: an embedded store file in the test's
// folder, or a prefix of its own on the CouchDB peer. Unavailable CouchDB
// skips the test, except under CI where it fails.
#pragma once

#include "support/CouchNodes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace chabaka::online::test {

// The address; nullopt when there is no CouchDB peer (see needStore).
inline std::optional<std::string> roomStoreAddress(const std::string& kind,
                                                   const std::filesystem::path& dir) {
    if (kind != "couch")
        return "sqlite:" + (dir / "cloud.sqlite").string();
    const std::string url = chabaka::test::couchNodeUrl(0);
    if (url.empty())
        return std::nullopt;
    return url + "/" + chabaka::test::freshCouchPrefix("room");
}

// The same store as seen by the test's client number `client`: on a cluster,
// through node `client` mod n.
inline std::string roomClientAddress(const std::string& address, std::size_t client) {
    const std::string first = chabaka::test::couchNodeUrl(0);
    if (first.empty() || !address.starts_with(first + "/"))
        return address;
    return chabaka::test::couchNodeUrl(client) + address.substr(first.size());
}

// In a fixture's SetUp: the address, else the test skipped (failed under CI).
#define CHABAKA_ROOM_STORE(kind, dir, address)                                                     \
    do {                                                                                           \
        auto at = ::chabaka::online::test::roomStoreAddress(kind, dir);                            \
        if (!at) {                                                                                 \
            if (std::getenv("CHABAKA_CI"))                                                         \
                FAIL() << "CHABAKA_TEST_COUCHDB is not set under CI";                              \
            GTEST_SKIP() << "CHABAKA_TEST_COUCHDB is not set: no CouchDB peer";                    \
        }                                                                                          \
        address = *at;                                                                             \
    } while (false)

} // namespace chabaka::online::test
