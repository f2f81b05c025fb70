// The lobby over many stored rooms, one of them a hostile document of many
// megabytes: the time from the tap on online play to the first tiles, and
// the frames while the list is scrolled (the engine's step: input, updates,
// tasks, layout; drawing is measured by render_bench). On the embedded store
// and over CouchDB (CHABAKA_TEST_COUCHDB, or a pouchdb-server of its own).
#include "online/LoobyManager.h"
#include "online/RoomRecords.h"
#include "platform/db/Database.h"
#include "platform/engine/Node.h"
#include "support/GameClient.h"

#include "BenchPeer.h"
#include "Percentile.h"
#include "Smoke.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

using namespace chabaka;
using WallClock = std::chrono::steady_clock;

namespace {

using bench::couch;

std::filesystem::path freshFolder() {
    return bench::freshFolder("lobbybench");
}

// One game client on the main menu.
test::GameClient lobbyClient(const std::string& user, const std::string& address) {
    test::GameClientSetup s;
    s.user = user;
    s.address = address;
    return test::GameClient(std::move(s));
}

// `rooms` rooms and one chat of `hugeBytes` beside them.
bool fillLobby(const std::string& address, int rooms, std::size_t hugeBytes) {
    auto opened = db::Database::open(address);
    if (!opened)
        return false;
    nlohmann::ordered_json lobby = nlohmann::ordered_json::object();
    for (int i = 0; i < rooms; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "R%05d", i);
        Room r;
        r.roomInfo = RoomInfo{name, "p", online::kMaxPlayers, 1};
        r.chabaka_Proposed = Chabaka_proposed{0, 1, 10};
        r.players = {Players{"p", "05/01/2025/09:07", 10, i % 10}};
        lobby[name]["Game"] = online::roomJson(r);
    }
    if (!(*opened)->reference(online::kLobbyNode).setNow(lobby))
        return false;
    // Written as any client may: a chat of one enormous message.
    nlohmann::ordered_json huge = {{"Messages", {std::string(hugeBytes, 'x')}}};
    (void)(*opened)->reference(online::chatPath("Huge")).setNow(huge);
    return true;
}

void BM_LobbyOfManyRooms(benchmark::State& st, bool overCouch) {
    const int rooms = bench::smokeRun() ? 300 : static_cast<int>(st.range(0));
    const std::size_t huge = bench::smokeRun() ? (1u << 20) : (50u << 20);
    static int runs = 0;
    std::string address;
    std::filesystem::path storeDir;
    if (overCouch) {
        if (couch().url.empty())
            return bench::noCouchPeer(st, "no CouchDB peer");
        address =
            couch().url + "/" + bench::runPrefix("lobby") + "x" + std::to_string(runs++) + "_";
    } else {
        storeDir = freshFolder();
        address = "sqlite:" + (storeDir / "cloud.sqlite").string();
    }
    if (!fillLobby(address, rooms, huge)) {
        st.SkipWithError("cannot fill the lobby");
        return;
    }
    std::vector<double> frames;
    double showMs = 0;
    std::size_t tiles = 0;
    for (auto _ : st) {
        test::GameClient zed = lobbyClient("zed", address);
        const auto t0 = WallClock::now();
        zed.openLobby();
        while (zed.online().lobbyManager->roomInstintiated.empty()) {
            if (WallClock::now() - t0 > std::chrono::seconds(120)) {
                st.SkipWithError("the lobby never showed");
                break;
            }
            zed.step();
        }
        showMs = std::chrono::duration<double, std::milli>(WallClock::now() - t0).count();
        // Scrolled down the list, a few tiles a second.
        const int count = bench::smokeRun() ? 10 : 240;
        for (int f = 0; f < count; ++f) {
            zed.online().tiles->rect().anchoredPosition.y += 40;
            const auto f0 = WallClock::now();
            zed.step();
            frames.push_back(
                std::chrono::duration<double, std::milli>(WallClock::now() - f0).count());
        }
        tiles = zed.online().lobbyManager->roomInstintiated.size();
    }
    st.counters["show_ms"] = showMs;
    st.counters["frame_p50_ms"] = bench::percentile(frames, 0.50);
    st.counters["frame_p99_ms"] = bench::percentile(frames, 0.99);
    st.counters["frame_max_ms"] =
        frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    st.counters["tiles"] = static_cast<double>(tiles);
    if (!storeDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(storeDir, ec);
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_LobbyOfManyRooms, sqlite, false)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LobbyOfManyRooms, couch, true)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
