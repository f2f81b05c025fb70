// Room tests: two or three game clients in one process, each with its own
// engine, global state, account, data folder, database connection and play
// context (support/GameClient.h), on one real store (an embedded SQLite
// file, or the CouchDB peer).
#pragma once

#include "TestStore.h"
#include "app/Art.h"
#include "app/GameScene.h"
#include "core/Persistent.h"
#include "core/PlayState.h"
#include "core/Progress.h"
#include "grid/GridAudio.h"
#include "grid/InstintiateCareaux.h"
#include "menus/Demarage.h"
#include "online/CurrentRoom.h"
#include "online/Looby.h"
#include "online/LoobyManager.h"
#include "online/RoomController.h"
#include "online/RoomRecords.h"
#include "online/Scors_spawner.h"
#include "online/Winer_Controller.h"
#include "platform/db/Database.h"
#include "platform/device/Log.h"
#include "platform/device/Settings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiInput.h"
#include "social/GoogleAds.h"
#include "support/FakeAds.h"
#include "support/FeedCounter.h"
#include "support/GameClient.h"
#include "support/SampleGrid.h"
#include "support/TempDir.h"
#include "support/Watchdog.h"
#include "sync/Services.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace chabaka::online::test {

// Where the clients' store lives; one per test.
struct StoreKind {
    // Also the suffix of the test's name through `storeName`, so it may hold only characters that
    // GoogleTest accepts there.
    std::string name; // "sqlite" or "couch"
};

// A room player: its own engine, state, store connection and play context.
using Client = chabaka::test::GameClient;

// A client of the room store for a room test, on `address` (counted feeds
// when `feeds` is given).
inline std::unique_ptr<Client>
roomClient(const std::string& user, const std::string& address, bool deleteWhenAlone,
           menus::CivilDate today, std::shared_ptr<db::test::FeedCounter::Tally> feeds = nullptr) {
    chabaka::test::GameClientSetup s = chabaka::test::roomPlayer(user, address);
    if (feeds) {
        s.database = db::test::openCounted(address, std::move(feeds));
        EXPECT_NE(s.database, nullptr) << "no counted client of " << address;
    }
    s.remoteSettings->Delete_Room_if_One_Player = deleteWhenAlone;
    s.today = [today] { return today; };
    return std::make_unique<Client>(std::move(s));
}

class RoomTest : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        log::clearCaptured();
        CHABAKA_ROOM_STORE(GetParam().name, storeDir.path(), address);
    }
    void TearDown() override { clients.clear(); }

    Client& add(const std::string& user, bool deleteWhenAlone = true,
                menus::CivilDate today = {2026, 3, 2},
                std::shared_ptr<db::test::FeedCounter::Tally> feeds = nullptr) {
        clients.push_back(roomClient(user, roomClientAddress(address, clients.size()),
                                     deleteWhenAlone, today, std::move(feeds)));
        return *clients.back();
    }
    void stepAll() {
        for (auto& c : clients)
            c->step();
    }
    // Frames of every client until `done` holds (the store works in real
    // time); false after `seconds` of real time, enough for a busy two-core
    // machine that runs the server beside the clients.
    template <typename F> bool waitUntil(F done, double seconds = 30) {
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            stepAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Frames for `seconds` of game time.
    void runFor(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / Client::kFrame); ++i)
            stepAll();
    }
    std::optional<Room> stored(Client& c, const std::string& name) {
        auto snap = c.database->reference(gamePath(name)).getNow();
        if (!snap || !snap->exists())
            return std::nullopt;
        auto room = readRoom(snap->value());
        return room ? std::optional<Room>(*room) : std::nullopt;
    }
    // The first client creates `name` and waits in its grid; the others
    // join and wait in theirs.
    void everyoneIn(const std::string& name) {
        Client& creator = *clients.front();
        for (auto& c : clients)
            c->openLobby();
        creator.createRoom(name);
        ASSERT_TRUE(waitUntil([&] { return creator.inGrid(); }))
            << "creator not in the grid: panel " << creator.scene->grid.panel->activeInHierarchy()
            << " lobby " << creator.inLobby() << " cells "
            << creator.scene->grid.grid->AllTextReponceOrmek.size() << " playable "
            << creator.scene->grid.grid->playable();
        for (std::size_t i = 1; i < clients.size(); ++i) {
            Client& c = *clients[i];
            ASSERT_TRUE(waitUntil([&] { return c.tile(name) != nullptr; }))
                << "no tile: names " << c.online().lobbyManager->RoomsName.size() << " slots "
                << c.online().lobbyManager->room.size() << " tiles "
                << c.online().lobbyManager->roomInstintiated.size() << " pending "
                << c.online().lobbyManager->reloadsPending();
            c.join(name);
            ASSERT_TRUE(waitUntil([&] { return c.inGrid(); })) << "joiner not in the grid";
        }
    }

    // Declared first, so it is destroyed last and still covers the teardown of the clients. The
    // store's folder likewise outlives the clients that use it.
    chabaka::test::Watchdog watchdog{240};
    chabaka::test::TempDir storeDir;
    std::string address;
    std::vector<std::unique_ptr<Client>> clients;
};

inline std::string storeName(const ::testing::TestParamInfo<StoreKind>& info) {
    return info.param.name;
}

} // namespace chabaka::online::test
