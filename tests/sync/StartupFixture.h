// A headless first scene over a temporary data folder and a temporary sqlite
// store, with the manual clock. Replies of the store arrive on its worker
// thread, so waits step frames until a condition holds (bounded, and under a
// watchdog).
#pragma once

#include "CountingStore.h"

#include "core/Persistent.h"
#include "platform/db/Database.h"
#include "platform/db/SqliteStore.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "platform/filestore/FileStore.h"
#include "platform/net/WebClient.h"
#include "platform/ui/UiInput.h"
#include "support/TempDir.h"
#include "support/Watchdog.h"
#include "sync/Services.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace chabaka::test {

// Forty hex digits, handed to the services as the identifier of this device.
inline constexpr const char* kDeviceId = "0123456789abcdef0123456789abcdef01234567";

class StartupFixture : public ::testing::Test {
protected:
    static constexpr double kFrame = 1.0 / 60.0;

    // Throws where a test body would assert: gtest's fatal assertions return from the function,
    // which a constructor does not allow.
    StartupFixture() {
        log::setEcho(false);
        log::clearCaptured();
        dataFolder = dir / "data";
        std::filesystem::create_directories(dataFolder);
        dbAddress = "sqlite:" + (dir / "cloud.sqlite").string();
        auto opened = db::Database::open(dbAddress);
        if (!opened)
            throw std::runtime_error(opened.error());
        database = std::move(*opened);
        // Opened on the same address as the database, so documents and files share one sqlite
        // file.
        auto store = filestore::FileStore::open(dbAddress);
        if (!store)
            throw std::runtime_error(store.error());
        fileStore = std::move(*store);
        // The services hold plain pointers. A fixture that replaces the database must set this
        // again before it builds components from the services.
        services.database = database.get();
        services.web = &web;
        services.fileStore = fileStore.get();
        services.probeAddress = dbAddress;
        services.deviceId = kDeviceId;
        services.dataFolder = dataFolder;
        services.assetDir = CHABAKA_ASSET_DIR;
        newEngine();
    }
    ~StartupFixture() override {
        engine.reset(); // before the stores, as in the game
        database.reset();
    }

    void newEngine() {
        // Without this reset the new engine would be built while the old one still lives, since
        // make_unique runs before the assignment.
        engine.reset();
        engine = std::make_unique<Engine>();
        ui::installUi(*engine);
    }
    PersistentSetup persistentSetup() const {
        PersistentSetup setup;
        setup.dataFolder = dataFolder;
        setup.config.play_Method = Config::kWithInternet;
        setup.config.LinkApp = "https://example.test/app";
        return setup;
    }

    // The same file through a store that counts what passes, for the
    // services and the test alike.
    void countStoreCalls() {
        database.reset();
        auto sqlite = db::SqliteStore::open(dir / "cloud.sqlite");
        if (!sqlite)
            throw std::runtime_error(sqlite.error());
        auto owned = std::make_unique<CountingStore>(std::move(*sqlite));
        counting = owned.get();
        database = db::Database::open(std::move(owned));
        services.database = database.get();
    }

    void offline(bool on) {
        database->setOffline(on);
        web.setOffline(on);
        fileStore->setOffline(on);
    }

    // Steps frames until `done` holds; false after `maxFrames`.
    bool runUntil(const std::function<bool()>& done, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames; ++i) {
            if (done())
                return true;
            engine->step(kFrame);
            // The first eleven frames run at full speed; later ones sleep a millisecond to give
            // the worker thread time. The default 3000 frames are 50 seconds of engine time but
            // can pass in a few real seconds.
            if (i > 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The last step may have fulfilled the condition, so it is tested once more.
        return done();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            engine->step(kFrame);
    }
    std::filesystem::path file(const char* name) const { return dataFolder / name; }

    Watchdog watchdog{120};
    TempDir dir;
    std::filesystem::path dataFolder;
    std::string dbAddress;
    net::WebClient web;
    std::unique_ptr<db::Database> database;
    CountingStore* counting = nullptr; // after countStoreCalls()
    std::unique_ptr<filestore::FileStore> fileStore;
    sync::Services services;
    std::unique_ptr<Engine> engine;
};

} // namespace chabaka::test
