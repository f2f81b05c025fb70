// Test peers that speak CouchDB: the shared one named by CHABAKA_TEST_COUCHDB,
// and private servers of a test's own (for tests that stop and restart their
// server, or secure it): pouchdb-server through scripts/pouchdb.sh, or, in the
// CouchDB tiers, a real CouchDB node or cluster through scripts/couchdb.sh.
#pragma once

#include "support/CouchNodes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace chabaka::test {

inline std::string sharedCouchUrl() {
    const char* url = std::getenv("CHABAKA_TEST_COUCHDB");
    return url ? url : "";
}

inline bool inCi() {
    const char* ci = std::getenv("CHABAKA_CI");
    return ci && std::string(ci) == "1";
}

// Skips the test when no CouchDB peer is configured, fails it in CI.
#define CHABAKA_NEED_COUCHDB(var)                                                                  \
    const std::string var = ::chabaka::test::sharedCouchUrl();                                     \
    if (var.empty()) {                                                                             \
        if (::chabaka::test::inCi())                                                               \
            FAIL() << "CHABAKA_TEST_COUCHDB is not set (scripts/pouchdb.sh start gives one)";      \
        GTEST_SKIP() << "CHABAKA_TEST_COUCHDB is not set: no CouchDB peer for this test "          \
                        "(run scripts/test.sh, or export the URL that scripts/pouchdb.sh start "   \
                        "prints)";                                                                 \
    }

// A server of the test's own, of the tier's kind, kept in `dir` so it can be
// stopped and started again on the same data and port.
class PouchServer {
public:
    PouchServer() = default;
    PouchServer(const PouchServer&) = delete;
    PouchServer& operator=(const PouchServer&) = delete;
    ~PouchServer() { stop(); }

    // The error text on failure; empty when running. `port`: the port of an
    // earlier start on `dir` (a CouchDB started again on its folder comes
    // back on its own ports). `secure`: with an admin account whose password
    // is in the environment (see the scripts); without it the URL gives
    // every right (pouchdb's admin party, or CouchDB's admin login in it).
    std::string start(const std::filesystem::path& dir, int port = 0, bool secure = false) {
        const CouchKind kind = couchKind();
        std::string cmd = "'" + script().string() + "' start --dir '" + dir.string() + "'";
        if (port && kind == CouchKind::Pouchdb)
            cmd += " --port " + std::to_string(port);
        if (kind == CouchKind::Cluster)
            cmd += " --nodes 3";
        if (secure)
            cmd += " --secure";
        FILE* p = ::popen(cmd.c_str(), "r");
        if (!p)
            return "cannot run " + script().string();
        std::string out;
        char buf[512];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        const int rc = ::pclose(p);
        if (rc != 0)
            return script().filename().string() + " start failed (" + std::to_string(rc) + ")";
        std::istringstream in(out);
        m_urls.clear();
        int pid = 0;
        for (std::string url; in >> pid >> url;) {
            if (m_urls.empty())
                m_pid = pid;
            m_urls.push_back(url);
        }
        if (m_pid <= 0 || m_urls.empty())
            return "unexpected output from " + script().filename().string() + ": " + out;
        m_url = m_urls.front();
        m_port = std::stoi(m_url.substr(m_url.rfind(':') + 1));
        if (port && port != m_port)
            return "the server came back on port " + std::to_string(m_port) + ", not " +
                   std::to_string(port);
        return {};
    }
    void stop() {
        if (m_pid <= 0)
            return;
        const std::string cmd = "'" + script().string() + "' stop " + std::to_string(m_pid);
        [[maybe_unused]] const int rc = std::system(cmd.c_str());
        m_pid = 0;
    }

    // Node 1's address; every node's for a cluster.
    const std::string& url() const { return m_url; }
    const std::vector<std::string>& urls() const { return m_urls; }
    int port() const { return m_port; }
    bool running() const { return m_pid > 0; }

    static std::filesystem::path script() {
        const auto scripts = std::filesystem::path(CHABAKA_ASSET_DIR).parent_path() / "scripts";
        return scripts / (couchKind() == CouchKind::Pouchdb ? "pouchdb.sh" : "couchdb.sh");
    }

private:
    int m_pid = 0;
    int m_port = 0;
    std::string m_url;
    std::vector<std::string> m_urls;
};

} // namespace chabaka::test
