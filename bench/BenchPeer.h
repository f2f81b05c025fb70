// What the room benchmarks share: the CouchDB peer they run against
// (CHABAKA_TEST_COUCHDB, else a pouchdb-server of their own through
// scripts/pouchdb.sh, stopped by its PID at exit) and fresh folders.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace chabaka::bench {

struct CouchPeer {
    std::string url;
    int pid = 0;
    CouchPeer() {
        if (const char* env = std::getenv("CHABAKA_TEST_COUCHDB"); env && *env) {
            url = env;
            return;
        }
        const std::string cmd = "'" + script().string() + "' start";
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char buf[256] = {0};
            if (std::fgets(buf, sizeof buf, p))
                std::istringstream(buf) >> pid >> url;
            ::pclose(p);
        }
    }
    ~CouchPeer() {
        if (pid > 0) {
            [[maybe_unused]] int rc =
                std::system(("'" + script().string() + "' stop " + std::to_string(pid)).c_str());
        }
    }
    CouchPeer(const CouchPeer&) = delete;
    CouchPeer& operator=(const CouchPeer&) = delete;

    static std::filesystem::path script() {
        return std::filesystem::path(CHABAKA_ASSET_DIR).parent_path() / "scripts" / "pouchdb.sh";
    }
};

// One peer for the whole program.
inline CouchPeer& couch() {
    static CouchPeer peer;
    return peer;
}

// A new empty folder under the system's temporary folder, named from `stem`.
inline std::filesystem::path freshFolder(const std::string& stem) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (stem + "XXXXXX")).string();
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("no temporary folder");
    return tmpl;
}

} // namespace chabaka::bench
