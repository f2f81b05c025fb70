// The lobby over many stored rooms, one of them a hostile document of many
// megabytes: the time from the tap on online play to the first tiles, and
// the frames while the list is scrolled (the engine's step: input, updates,
// tasks, layout; drawing is measured by render_bench). On the embedded store
// and over CouchDB (CHABAKA_TEST_COUCHDB, or a pouchdb-server of its own).
#include "app/Art.h"
#include "app/GameScene.h"
#include "core/Persistent.h"
#include "core/PlayState.h"
#include "core/Progress.h"
#include "grid/GridAudio.h"
#include "online/LoobyManager.h"
#include "online/RoomRecords.h"
#include "platform/db/Database.h"
#include "platform/device/Settings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/net/Http.h"
#include "platform/ui/UiInput.h"
#include "social/GoogleAds.h"
#include "sync/Services.h"

#include "BenchPeer.h"
#include "Smoke.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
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
class LobbyClient {
public:
    LobbyClient(const std::string& user, const std::string& address)
        : m_dir(freshFolder()), m_art(art::ArtLibrary::drawAll(48)) {
        ui::installUi(m_engine);
        auto opened = db::Database::open(address);
        if (!opened)
            throw std::runtime_error(opened.error());
        database = std::move(*opened);
        m_services.database = database.get();
        m_services.dataFolder = m_dir;
        Persistent::instance() = nullptr;
        social::GoogleAds::instance() = nullptr;
        PersistentSetup setup;
        setup.dataFolder = m_dir;
        Node& n = m_engine.root().addChild("Persistent");
        state = &n.addComponent<Persistent>(setup);
        state->play_Method = Play_Method::With_Internet;
        state->account.UserName = user;
        state->playerData = makeProgressTemplate(1, 3);
        Node& adsNode = m_engine.root().addChild("GoogleAds");
        m_ads = &adsNode.addComponent<social::GoogleAds>();
        m_settings = std::make_unique<Settings>(m_dir / Settings::kFileName);
        app::GameSceneSetup s;
        s.art = &m_art;
        s.settings = m_settings.get();
        s.audio = &m_audio;
        s.googleAds = m_ads;
        s.services = &m_services;
        s.online.services = &m_services;
        s.persistent = state;
        s.dataFolder = m_dir;
        s.stageCount = 3;
        m_scene = std::make_unique<app::GameScene>(app::buildGameScreens(m_engine.root(), s));
        step();
    }
    ~LobbyClient() {
        load();
        m_scene.reset();
        Persistent::instance() = nullptr;
        social::GoogleAds::instance() = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    void step() {
        load();
        m_engine.step(1.0 / 60.0);
        save();
    }
    void openLobby() {
        load();
        Node* online = m_scene->menu->find("Buttons/Online");
        const Vec2 at = online->worldCenter();
        for (PointerPhase phase : {PointerPhase::Down, PointerPhase::Up}) {
            PointerEvent e;
            e.phase = phase;
            e.position = at;
            m_engine.pushPointer(e);
            m_engine.step(1.0 / 60.0);
        }
        save();
    }
    online::LoobyManager& lobby() { return *m_scene->online.lobbyManager; }
    Node& tiles() { return *m_scene->online.tiles; }

    std::unique_ptr<db::Database> database;
    Persistent* state = nullptr;

private:
    void load() {
        PlayState::LevelNumber() = m_level;
        PlayState::ChabakaNumber() = m_grid;
        Persistent::instance() = state;
        social::GoogleAds::instance() = m_ads;
    }
    void save() {
        m_level = PlayState::LevelNumber();
        m_grid = PlayState::ChabakaNumber();
    }

    std::filesystem::path m_dir;
    art::ArtLibrary m_art;
    Engine m_engine;
    grid::GridAudio m_audio;
    sync::Services m_services;
    social::GoogleAds* m_ads = nullptr;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<app::GameScene> m_scene;
    int32_t m_level = 0, m_grid = 0;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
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
        address = couch().url + "/lobby" + std::to_string(::getpid()) + "x" +
                  std::to_string(runs++) + "_";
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
        LobbyClient zed("zed", address);
        const auto t0 = WallClock::now();
        zed.openLobby();
        while (zed.lobby().roomInstintiated.empty()) {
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
            zed.tiles().rect().anchoredPosition.y += 40;
            const auto f0 = WallClock::now();
            zed.step();
            frames.push_back(
                std::chrono::duration<double, std::milli>(WallClock::now() - f0).count());
        }
        tiles = zed.lobby().roomInstintiated.size();
    }
    st.counters["show_ms"] = showMs;
    st.counters["frame_p50_ms"] = percentile(frames, 0.50);
    st.counters["frame_p99_ms"] = percentile(frames, 0.99);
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
