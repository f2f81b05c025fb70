// Room tests: two or three game clients in one process, each with its own
// engine, global state, account, data folder and database connection, on
// one real store (an embedded SQLite file, or the CouchDB peer). The values
// the game shares process-wide (the shared play state, the global state's
// and the ads object's instance, the room globals) are swapped in around
// each client's frame, so every client sees only its own.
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

// The process-wide values one client sees.
struct SharedValues {
    int32_t level = 0, grid = 0, sound = 0;
    bool help = false, report = false, fillAll = false, fillOne = false, begun = false;
    int32_t score = 0, total = 0;
    std::string winner;
    bool resetReady = false;
    Persistent* state = nullptr;
    social::GoogleAds* ads = nullptr;

    void load() const {
        PlayState::LevelNumber() = level;
        PlayState::ChabakaNumber() = grid;
        PlayState::Sound() = sound;
        PlayState::PlayerWhantHelp() = help;
        PlayState::PlayerWhantSendError() = report;
        PlayState::Player_Want_Fill_All_Question() = fillAll;
        PlayState::Player_Want_Fill_One_Char() = fillOne;
        PlayState::Isbegin() = begun;
        Persistent::Score() = score;
        Persistent::Total() = total;
        Persistent::Winer_Name() = winner;
        Persistent::Reset_Ready() = resetReady;
        Persistent::instance() = state;
        social::GoogleAds::instance() = ads;
    }
    void save() {
        level = PlayState::LevelNumber();
        grid = PlayState::ChabakaNumber();
        sound = PlayState::Sound();
        help = PlayState::PlayerWhantHelp();
        report = PlayState::PlayerWhantSendError();
        fillAll = PlayState::Player_Want_Fill_All_Question();
        fillOne = PlayState::Player_Want_Fill_One_Char();
        begun = PlayState::Isbegin();
        score = Persistent::Score();
        total = Persistent::Total();
        winner = Persistent::Winer_Name();
        resetReady = Persistent::Reset_Ready();
    }
};

// Where the clients' store lives; one per test.
struct StoreKind {
    std::string name; // "sqlite" or "couch"
};

// Every client's grids are the small sample grid: 10 letter cells.
inline ChabakaData roomContent() {
    ChabakaData data;
    for (int n : {101, 3}) {
        Levels l;
        l.chabaka.assign(static_cast<std::size_t>(n), chabaka::test::smallSampleGrid());
        data.level.push_back(std::move(l));
    }
    return data;
}

// Draws step through the range: the same every run, never the same twice in a row.
inline RandomRange steppingRange() {
    auto n = std::make_shared<int>(0);
    return [n](int lo, int hi) { return hi <= lo ? lo : lo + (*n)++ % (hi - lo); };
}

class Client {
public:
    static constexpr double kFrame = 1.0 / 60.0;

    // With `feeds`, what this client's feeds deliver is counted there.
    Client(const std::string& user, const std::string& address, bool deleteWhenAlone,
           menus::CivilDate today, std::shared_ptr<db::test::FeedCounter::Tally> feeds = nullptr)
        : art(art::ArtLibrary::drawAll(48)) {
        ui::installUi(engine);
        if (feeds) {
            database = db::test::openCounted(address, std::move(feeds));
            EXPECT_NE(database, nullptr) << "no counted client of " << address;
        } else {
            auto opened = db::Database::open(address);
            EXPECT_TRUE(opened.ok()) << opened.error();
            if (opened)
                database = std::move(*opened);
        }
        services.database = database.get();
        services.dataFolder = dir.path();

        Persistent::instance() = nullptr;
        social::GoogleAds::instance() = nullptr;
        PersistentSetup setup;
        setup.dataFolder = dir.path();
        setup.config.play_Method = Config::kWithInternet;
        Node& n = engine.root().addChild("Persistent");
        state = &n.addComponent<Persistent>(setup);
        state->play_Method = Play_Method::With_Internet;
        state->account.UserName = user;
        state->firebase_Controller = Firebase_Controller{1, 60, 60, deleteWhenAlone};
        ChabakaData content = roomContent();
        state->playerData = makeProgressTemplate(2, 101);
        state->adoptChabakaData(std::move(content));
        Node& adsNode = engine.root().addChild("GoogleAds");
        googleAds = &adsNode.addComponent<social::GoogleAds>();
        googleAds->adsService = &ads;
        shared.state = state;
        shared.ads = googleAds;

        settings = std::make_unique<Settings>(dir / Settings::kFileName);
        app::GameSceneSetup s;
        s.art = &art;
        s.settings = settings.get();
        s.audio = &audio;
        s.googleAds = googleAds;
        s.services = &services;
        s.online.services = &services;
        s.persistent = state;
        s.today = [today] { return today; };
        s.dataFolder = dir.path();
        s.stageCount = 10;
        scene = std::make_unique<app::GameScene>(app::buildGameScreens(engine.root(), s));
        room().winer_Controller->range = steppingRange();
        online().creator->range = steppingRange();
        shared.save();
        step();
    }
    ~Client() {
        shared.load();
        scene.reset();
        Persistent::instance() = nullptr;
        social::GoogleAds::instance() = nullptr;
    }

    void step() {
        shared.load();
        engine.step(kFrame);
        shared.save();
    }

    // ---- as the player
    void pointer(PointerPhase phase, Vec2 at) {
        PointerEvent e;
        e.phase = phase;
        e.position = at;
        engine.pushPointer(e);
        step();
    }
    void tap(Node* node) {
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(node->activeInHierarchy()) << node->path();
        const Vec2 at = node->worldCenter();
        pointer(PointerPhase::Down, at);
        pointer(PointerPhase::Up, at);
    }
    void typeText(const std::string& text) {
        engine.pushText(text);
        step();
    }
    void openLobby() { tap(scene->menu->find("Buttons/Online")); }
    void createRoom(const std::string& name) {
        tap(online().lobby->find("Create/RoomName"));
        online().form->RoomName->setText(""); // a notice may still be in the field
        typeText(name);
        tap(online().lobby->find("Create/CreateButton"));
    }
    // The home button, and "Leave" when the live race asks first.
    void leaveRoom() {
        tap(online().onlineMenu->child("Home"));
        if (shows(online().leaveConfirm))
            tap(online().leaveConfirm->find("Card/Leave"));
    }
    CurrentRoom* tile(const std::string& roomName) {
        for (Node* n : online().lobbyManager->roomInstintiated)
            if (auto* t = n->getComponent<CurrentRoom>(); t && t->Roma.roomInfo.Name == roomName)
                return t;
        return nullptr;
    }
    void join(const std::string& roomName) {
        CurrentRoom* t = tile(roomName);
        ASSERT_NE(t, nullptr) << roomName;
        tap(&t->Join->node());
    }
    // Types the answers of the sample grid: `clues` of its three across answers.
    void fillAnswers(int clues) {
        static const std::vector<std::vector<std::string>> answers = {
            {"ك", "ت", "ا", "ب"}, {"م", "ن", "ه", "ل"}, {"ي", "د"}};
        static const int clueOf[] = {0, 1, 3};
        auto& g = *scene->grid.grid;
        for (int i = 0; i < clues; ++i) {
            Node& clue = g.AllTextQuestionOrmek.at(static_cast<std::size_t>(clueOf[i]))->node();
            tap(&clue);
            if (!scene->grid.keyboard->activeInHierarchy())
                ADD_FAILURE() << "clue tap at " << clue.worldCenter().x << ","
                              << clue.worldCenter().y << " gave no keyboard; hit "
                              << (ui::hitTest(engine, clue.worldCenter()).node
                                      ? ui::hitTest(engine, clue.worldCenter()).node->path()
                                      : "-");
            for (const auto& k : answers[static_cast<std::size_t>(i)]) {
                tap(scene->grid.keyboard->child("Key_" + k));
                for (int f = 0; f < 10; ++f)
                    step();
            }
        }
    }

    // ---- what the player sees
    bool inLobby() const { return online().lobby->activeInHierarchy(); }
    // Playable reads the shared play state: this client's own.
    bool inGrid() {
        shared.load();
        const bool playable =
            scene->grid.panel->activeInHierarchy() && scene->grid.grid->playable();
        shared.save();
        return playable;
    }
    bool winnerPanel() const { return scene->winPanel->activeInHierarchy(); }
    bool loserPanel() const { return online().loserPanel->activeInHierarchy(); }
    bool shows(Node* n) const { return n && n->activeInHierarchy(); }
    const app::OnlineScreens& online() const { return scene->online; }
    RoomController& room() const { return *scene->online.room; }
    std::string fieldText() const { return online().form->RoomName->text(); }
    // The scoreboard's rows as "rank name score".
    std::vector<std::string> scoreRows() const {
        std::vector<std::string> out;
        for (Node* row : scene->online.scores->instintiated_List)
            if (auto* r = row->getComponent<Scors_Controller>())
                out.push_back(r->NumberText->text + " " + r->NameText->text + " " +
                              r->ScoreText->text);
        return out;
    }

    chabaka::test::TempDir dir;
    std::unique_ptr<db::Database> database;
    sync::Services services;
    grid::GridAudio audio;
    chabaka::test::FakeAds ads;
    art::ArtLibrary art;
    Engine engine;
    Persistent* state = nullptr;
    social::GoogleAds* googleAds = nullptr;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<app::GameScene> scene;
    SharedValues shared;
};

class RoomTest : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        log::clearCaptured();
        CHABAKA_ROOM_STORE(GetParam().name, storeDir.path(), address);
    }
    void TearDown() override {
        clients.clear();
        chabaka::test::resetPlayState(0);
        Persistent::Score() = Persistent::Total() = 0;
        Persistent::Winer_Name().clear();
        Persistent::Reset_Ready() = false;
    }

    Client& add(const std::string& user, bool deleteWhenAlone = true,
                menus::CivilDate today = {2026, 3, 2},
                std::shared_ptr<db::test::FeedCounter::Tally> feeds = nullptr) {
        clients.push_back(std::make_unique<Client>(user, roomClientAddress(address, clients.size()),
                                                   deleteWhenAlone, today, std::move(feeds)));
        return *clients.back();
    }
    void stepAll() {
        for (auto& c : clients)
            c->step();
    }
    // Frames of every client until `done` holds (the store works in real
    // time); false after `seconds` of real time.
    template <typename F> bool waitUntil(F done, double seconds = 10) {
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

    chabaka::test::Watchdog watchdog{240};
    chabaka::test::TempDir storeDir;
    std::string address;
    std::vector<std::unique_ptr<Client>> clients;
};

inline std::string storeName(const ::testing::TestParamInfo<StoreKind>& info) {
    return info.param.name;
}

} // namespace chabaka::online::test
