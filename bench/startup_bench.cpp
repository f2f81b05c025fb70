// Cold start of the first scene with a cached full-size content and progress:
// from building the scene to the first frame of the game scene, on the
// embedded store, with no fixed waits (frames run back to back).
#include "app/LoadingScene.h"
#include "core/Json.h"
#include "core/LocalFiles.h"
#include "core/Persistent.h"
#include "core/Progress.h"
#include "platform/db/Database.h"
#include "platform/device/Log.h"
#include "platform/filestore/FileStore.h"
#include "platform/net/WebClient.h"
#include "platform/ui/UiInput.h"
#include "sync/Services.h"

#include "Smoke.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace chabaka {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDevice = "0123456789abcdef0123456789abcdef01234567";

struct Folder {
    fs::path path;
    Folder() {
        std::string tmpl = (fs::temp_directory_path() / "chabaka-startup-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The local files of a second start: account, the shipped content as the
// cache, and progress with every grid opened and typed into.
void writeFiles(const fs::path& data) {
    fs::create_directories(data);
    auto text = readLocalFile(fs::path(CHABAKA_ASSET_DIR) / "sample" / "chabakaData.json");
    auto content = fromJsonText<ChabakaData>(**text);
    PlayerData progress;
    for (const Levels& level : content->level) {
        LevelInfo& li = progress.levelInfos.emplace_back();
        li.chabakaInfos = std::vector<ChabakaInfo>{};
        for (size_t g = 0; g < level.chabaka.size(); ++g) {
            ChabakaInfo& info = li.chabakaInfos.emplace_back();
            info.CharactersSaved = std::vector<std::string>(60, "ب");
            info.TotalCharacters = 60;
            info.TotalCorrectCharacters = 30;
        }
    }
    // A file not written shows as a slower start, not a wrong one.
    (void)writeLocalFile(data / "Chabakat.json", toJsonText(*content));
    (void)writeLocalFile(data / "CharactersSaved.json", toJsonText(progress));
    (void)writeLocalFile(data / "account_Path.json",
                         toJsonText(Account{"Samira1", {}, kDevice, {}}));
}

void BM_ColdStartToGameScene(benchmark::State& state) {
    log::setEcho(false);
    Folder folder;
    const fs::path data = folder.path / "data";
    writeFiles(data);
    const std::string address = "sqlite:" + (folder.path / "cloud.sqlite").string();
    auto database = db::Database::open(address);
    if (!database) {
        state.SkipWithError(database.error().c_str());
        return;
    }
    auto files = filestore::FileStore::open(address);
    net::WebClient web;
    sync::Services services;
    services.database = database->get();
    services.web = &web;
    services.fileStore = files ? files->get() : nullptr;
    services.probeAddress = address;
    services.deviceId = kDevice;
    services.dataFolder = data;
    services.assetDir = CHABAKA_ASSET_DIR;
    app::StartupSetup setup;
    setup.services = &services;

    for (auto _ : state) {
        Engine engine;
        ui::installUi(engine);
        app::StartupScene scene;
        engine.registerScene("Persistent", [&](Engine& e, Node& root) {
            PersistentSetup ps;
            ps.dataFolder = data;
            Node& node = buildPersistentScene(e, root, ps);
            scene = app::buildStartupScene(e, root, node, setup);
        });
        bool gameFrame = false;
        engine.registerScene("Game", [&](Engine&, Node& root) { root.addChild("Board"); });
        engine.loadScene("Persistent");
        engine.applyPending();
        engine.step(1.0 / 60);
        // The play control, as soon as the account is known.
        scene.loading.screen->setActive(true);
        scene.account.screen->setActive(false);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!gameFrame && std::chrono::steady_clock::now() < deadline) {
            const bool inGame = engine.currentScene() == "Game";
            engine.step(1.0 / 60);
            gameFrame = inGame;
            if (!inGame)
                std::this_thread::yield();
        }
        if (!gameFrame) {
            state.SkipWithError("the game scene was not reached");
            break;
        }
    }
}
BENCHMARK(BM_ColdStartToGameScene)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::iterations(10));

} // namespace
} // namespace chabaka
