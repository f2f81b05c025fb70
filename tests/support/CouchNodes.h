// Which CouchDB server a test run talks to. scripts/test.sh runs the tests
// that talk to a server once per tier: pouchdb-server, one CouchDB node, and a
// three-node CouchDB cluster.
//   CHABAKA_TEST_COUCHDB        the server (node 1 of a cluster)
//   CHABAKA_TEST_COUCHDB_NODES  every node's address, separated by spaces
//   CHABAKA_TEST_COUCHDB_KIND   "pouchdb" (the default), "couchdb" or "cluster":
//                               what a test that starts a server of its own starts
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace chabaka::test {

inline std::vector<std::string> couchNodeUrls() {
    std::vector<std::string> urls;
    if (const char* list = std::getenv("CHABAKA_TEST_COUCHDB_NODES")) {
        std::istringstream in(list);
        for (std::string url; in >> url;)
            urls.push_back(url);
    }
    if (urls.empty())
        if (const char* one = std::getenv("CHABAKA_TEST_COUCHDB"); one && *one)
            urls.emplace_back(one);
    return urls;
}

// The address for a test's client number `client`: on a cluster, clients
// of one test talk to different nodes, as players far apart would. Empty
// when no server is set.
inline std::string couchNodeUrl(std::size_t client) {
    const auto urls = couchNodeUrls();
    return urls.empty() ? std::string() : urls[client % urls.size()];
}

// A database prefix no other test run has used on this server: the process
// id alone comes round again on a busy machine, and one server serves a
// whole run of test processes. The databases made under it are removed
// once the process's tests are over (support/CouchNodes.cpp): a run makes
// thousands (the rooms alone spread over 64 each), and pouchdb-server keeps
// every one in memory until it slows down.
std::string freshCouchPrefix(const std::string& stem);

enum class CouchKind { Pouchdb, Couchdb, Cluster };

inline CouchKind couchKind() {
    const char* kind = std::getenv("CHABAKA_TEST_COUCHDB_KIND");
    const std::string k = kind ? kind : "";
    if (k == "couchdb")
        return CouchKind::Couchdb;
    if (k == "cluster")
        return CouchKind::Cluster;
    return CouchKind::Pouchdb;
}

} // namespace chabaka::test
