// The JSON tree database on the embedded store: how long one client's write
// takes to reach another client's value-changed listener (p50, p99), and how
// many writes one client makes per second.
#include "platform/db/Database.h"
#include "platform/db/SqliteStore.h"
#include "platform/device/Log.h"

#include "Percentile.h"
#include "Smoke.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace {

using namespace chabaka;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Times writes to a SQLite-backed database in three ways: until another client's listener sees
// them, one at a time with the result awaited, and queued in batches. Each benchmark makes a
// scratch folder and opens its clients on one file inside it through client(), with entry()
// supplying the record to write. In the propagation run the listener passes the number it read to
// the main thread under a mutex and a condition variable, and the next write waits for it.
struct TempFile {
    TempFile() {
        // A folder, not a file. The process id and the clock reading together keep its name apart
        // from those of other runs and other benchmarks.
        path = std::filesystem::temp_directory_path() /
               ("chabaka-db-bench-" + std::to_string(::getpid()) + "-" +
                std::to_string(Clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(path);
    }
    ~TempFile() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

// A store that cannot be opened ends the process, so callers use the result without a null check.
std::unique_ptr<db::Database> client(const std::filesystem::path& file) {
    auto store = db::SqliteStore::open(file);
    if (!store) {
        log::error(store.error());
        std::abort();
    }
    return db::Database::open(std::move(*store));
}

// Only TotalCorrectCharacters varies; it is the number by which the listener tells one write from
// the next.
json entry(int n) {
    return json{{"Name", "player"},
                {"Time", "05/01/2025/09:07"},
                {"TotalCharacters", 120},
                {"TotalCorrectCharacters", n}};
}

// A member's progress write, seen by another member's room listener.
void BM_SqlitePropagation(benchmark::State& state) {
    log::setEcho(false);
    // Declared before the clients, so it is destroyed after them: the databases close before their
    // folder is removed.
    TempFile dir;
    auto writer = client(dir.path / "cloud.sqlite");
    auto reader = client(dir.path / "cloud.sqlite");
    if (!writer->reference("Lobby5/Room/Game")
             .setNow(json{{"roomInfo", {{"Name", "Room"}}}})
             .ok()) {
        state.SkipWithError("cannot write the room");
        return;
    }

    std::mutex mutex;
    std::condition_variable cv;
    int seen = -1;
    reader->reference("Lobby5/Room/Game").addValueListener([&](const db::DataSnapshot& s) {
        auto v = s.child("players/1/TotalCorrectCharacters");
        std::lock_guard lock(mutex);
        // The room starts without players, so a missing entry reads as -1, which no write uses
        // since n starts at 1.
        seen = v.exists() ? v.value().get<int>() : -1;
        cv.notify_all();
    });
    reader->flush();

    std::vector<double> latencies;
    int n = 0;
    for (auto _ : state) {
        ++n;
        auto start = Clock::now();
        writer->reference("Lobby5/Room/Game/players/1").setValue(entry(n));
        std::unique_lock lock(mutex);
        // The predicate holds at once if the listener was quicker than this thread, so an early
        // notification is not lost.
        if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return seen == n; })) {
            state.SkipWithError("a write never reached the other client");
            // Leaves the loop but still reaches the percentiles, which cover the samples so far,
            // or give 0 if there are none.
            break;
        }
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        latencies.push_back(ms);
        // The benchmark takes seconds: 2.5 ms is passed as 0.0025. UseManualTime makes this the
        // reported time, so each round has to set it.
        state.SetIterationTime(ms / 1000.0);
    }
    // percentile() sorts its own copy, so the calls do not affect each other. With 500 samples
    // these pick indexes 250, 494 and 499.
    state.counters["p50_ms"] = bench::percentile(latencies, 0.50);
    state.counters["p99_ms"] = bench::percentile(latencies, 0.99);
    state.counters["max_ms"] = bench::percentile(latencies, 1.0);
}
BENCHMARK(BM_SqlitePropagation)
    ->UseManualTime()
    ->Iterations(bench::iterations(500))
    ->Unit(benchmark::kMillisecond);

// One client's own entry written over and over, each write waited for.
void BM_SqliteWriteThroughput(benchmark::State& state) {
    log::setEcho(false);
    TempFile dir;
    auto db = client(dir.path / "cloud.sqlite");
    auto ref = db->reference("Lobby5/Room/Game/players/0");
    int n = 0;
    for (auto _ : state) {
        // The number rises with each write, so no write repeats the stored value.
        if (!ref.setNow(entry(++n)).ok()) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
// Real time, because the rate should include time spent waiting for a write, which this thread's
// CPU time would miss.
BENCHMARK(BM_SqliteWriteThroughput)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Fire-and-forget writes, as the room send makes them, then one flush.
void BM_SqliteQueuedWrites(benchmark::State& state) {
    log::setEcho(false);
    TempFile dir;
    auto db = client(dir.path / "cloud.sqlite");
    const int batch = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            db->reference("New_Data_Saved/id/levelInfos/0/chabakaInfos/" + std::to_string(i % 10))
                .setValue(entry(i));
        // Part of the timed work: without it the figure would cover only the queuing.
        db->flush();
    }
    // Counts single writes, not batches: 5 rounds of 100 make 500 items.
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_SqliteQueuedWrites)->Arg(100)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
