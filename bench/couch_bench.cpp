// Room propagation latency over CouchDB: one client writes a player entry,
// another client's value listener on the room sees it. Runs against
// CHABAKA_TEST_COUCHDB, or a pouchdb-server of its own started through
// scripts/pouchdb.sh.
#include "platform/db/CouchStore.h"
#include "platform/db/Database.h"
#include "platform/device/Log.h"

#include "Smoke.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <unistd.h>

using namespace chabaka;
using namespace chabaka::db;
using Clock = std::chrono::steady_clock;

namespace {

// Measures how long a value written by one database client takes to reach a listener on a second
// one, through a CouchDB peer. server() finds or starts the peer once, client() opens each side on
// a shared prefix, and propagation() runs the rounds for both benchmarks. In a round the main
// thread writes a rising number and sleeps on a condition variable until the listener has stored
// that number in `seen`; the mutex guards this hand-over. Only one write is under way at a time,
// so each sample belongs to one write.
struct Server {
    std::string url;
    int pid = 0;
    // A peer named by the environment wins and leaves pid at 0, which marks it as not ours to
    // stop. Otherwise the script's first output line is read as a pid, then a URL. With no output,
    // or no leading number, url stays empty and propagation() takes that as having no peer.
    Server() {
        if (const char* env = std::getenv("CHABAKA_TEST_COUCHDB"); env && *env) {
            url = env;
            return;
        }
        const auto script =
            std::filesystem::path(CHABAKA_ASSET_DIR).parent_path() / "scripts" / "pouchdb.sh";
        // The quotes keep a path with spaces in one piece for the shell.
        const std::string cmd = "'" + script.string() + "' start";
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char buf[256] = {0};
            if (std::fgets(buf, sizeof buf, p))
                std::istringstream(buf) >> pid >> url;
            ::pclose(p);
        }
    }
    ~Server() {
        if (pid > 0) {
            const auto script =
                std::filesystem::path(CHABAKA_ASSET_DIR).parent_path() / "scripts" / "pouchdb.sh";
            [[maybe_unused]] int rc =
                std::system(("'" + script.string() + "' stop " + std::to_string(pid)).c_str());
        }
    }
};

// The peer starts at the first call and stops at program exit, so the benchmarks share it; a
// failed start is not tried again.
Server& server() {
    static Server s;
    return s;
}

// Clients given the same prefix see the same data. Returns null when the store cannot be made,
// which the caller has to check.
std::unique_ptr<Database> client(const std::string& prefix) {
    auto store = makeCouchStore(server().url + "/" + prefix, {});
    if (!store)
        return nullptr;
    return Database::open(std::move(*store));
}

// `window` > 0: p50 of the first and the last `window` writes as well, to show
// whether the delay grows with the writes made.
void propagation(benchmark::State& state, std::size_t window) {
    log::setEcho(false);
    if (server().url.empty()) {
        bench::noCouchPeer(state, "no CouchDB peer (set CHABAKA_TEST_COUCHDB or install node for "
                                  "pouchdb-server)");
        return;
    }
    // Each call gets databases of its own, so no earlier room is found there: with a tag of 123
    // the prefixes are "bench123rx0_", then "bench123rx1_".
    static int run = 0;
    const std::string prefix = bench::runPrefix("bench") + "x" + std::to_string(run++) + "_";
    auto writer = client(prefix);
    auto reader = client(prefix);
    if (!writer || !reader) {
        state.SkipWithError("cannot open the CouchDB store");
        return;
    }
    auto room = "Lobby5/room/Game";
    // Written and confirmed before the listener is added. The rounds count from 1, so the starting
    // -1 cannot pass for a measured write.
    if (!writer->reference(room)
             .setNow(nlohmann::json{{"players", {{"0", {{"n", -1}}}, {"1", {{"n", 0}}}}}})
             .ok()) {
        state.SkipWithError("cannot write the room");
        return;
    }

    std::mutex mutex;
    std::condition_variable cv;
    int seen = -1;
    reader->reference(room).addValueListener([&](const DataSnapshot& s) {
        const auto v = s.child("players/0/n");
        if (!v.exists())
            return;
        std::lock_guard lock(mutex);
        seen = v.value().get<int>();
        cv.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return seen == -1; });
    }

    std::vector<double> ms;
    int i = 0;
    for (auto _ : state) {
        ++i;
        const auto start = Clock::now();
        // Not waited for here: the sample runs from before this call until the listener has seen
        // the value. The predicate below also covers a notification that arrives before the wait
        // begins.
        writer->reference(std::string(room) + "/players/0/n").setValue(nlohmann::json(i));
        std::unique_lock lock(mutex);
        if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return seen == i; })) {
            state.SkipWithError("a write never reached the other client");
            return;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    // Two full windows are required so that they cannot overlap: 1,000 needs 2,000 samples, and a
    // smoke run's single one gives no window figures. This must precede the sort below, while ms
    // is still in the order of the writes.
    if (window > 0 && ms.size() >= 2 * window) {
        // Takes a copy, so sorting leaves ms alone. Of 1,000 values it returns the one at index
        // 500.
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        state.counters["first_p50_ms"] =
            median({ms.begin(), ms.begin() + static_cast<std::ptrdiff_t>(window)});
        state.counters["last_p50_ms"] =
            median({ms.end() - static_cast<std::ptrdiff_t>(window), ms.end()});
    }
    std::sort(ms.begin(), ms.end());
    auto pct = [&](double p) {
        // The index is rounded down and held to the last sample: the p50 of 300 is at index 150,
        // that of a single sample at 0.
        return ms[std::min(ms.size() - 1, static_cast<size_t>(p * ms.size()))];
    };
    state.counters["p50_ms"] = pct(0.50);
    state.counters["p99_ms"] = pct(0.99);
    state.counters["max_ms"] = ms.back();
}
void BM_CouchPropagation(benchmark::State& state) {
    propagation(state, 0);
}
// The count is worked out at registration, before main, so the smoke variable must be set when the
// program starts. It has to be fixed, because a skipped run still goes through its loop.
BENCHMARK(BM_CouchPropagation)->Iterations(bench::iterations(300))->Unit(benchmark::kMillisecond);

// 10,000 writes of one document in one process.
void BM_CouchPropagationLong(benchmark::State& state) {
    propagation(state, 1000);
}
BENCHMARK(BM_CouchPropagationLong)
    ->Iterations(bench::iterations(10000))
    ->Unit(benchmark::kMillisecond);

} // namespace
