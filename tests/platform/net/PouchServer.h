// Test peers that speak CouchDB: the shared one named by CHABAKA_TEST_COUCHDB,
// and private pouchdb-server processes started through scripts/pouchdb.sh
// (for tests that stop and restart their server).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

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

// A pouchdb-server of the test's own, kept in `dir` so it can be stopped and
// started again on the same data and port.
class PouchServer {
public:
    PouchServer() = default;
    PouchServer(const PouchServer&) = delete;
    PouchServer& operator=(const PouchServer&) = delete;
    ~PouchServer() { stop(); }

    // The error text on failure; empty when running.
    // `secure`: with an admin account (its password from the environment,
    // see scripts/pouchdb.sh).
    std::string start(const std::filesystem::path& dir, int port = 0, bool secure = false) {
        std::string cmd = "'" + script().string() + "' start --dir '" + dir.string() + "'";
        if (port)
            cmd += " --port " + std::to_string(port);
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
            return "scripts/pouchdb.sh start failed (" + std::to_string(rc) + ")";
        std::istringstream in(out);
        in >> m_pid >> m_url;
        if (m_pid <= 0 || m_url.empty())
            return "unexpected output from scripts/pouchdb.sh: " + out;
        m_port = std::stoi(m_url.substr(m_url.rfind(':') + 1));
        return {};
    }
    void stop() {
        if (m_pid <= 0)
            return;
        const std::string cmd = "'" + script().string() + "' stop " + std::to_string(m_pid);
        [[maybe_unused]] const int rc = std::system(cmd.c_str());
        m_pid = 0;
    }

    const std::string& url() const { return m_url; }
    int port() const { return m_port; }
    bool running() const { return m_pid > 0; }

    static std::filesystem::path script() {
        return std::filesystem::path(CHABAKA_ASSET_DIR).parent_path() / "scripts" / "pouchdb.sh";
    }

private:
    int m_pid = 0;
    int m_port = 0;
    std::string m_url;
};

} // namespace chabaka::test
