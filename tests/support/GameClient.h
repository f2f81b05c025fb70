// One player of a process that runs several (the room tests and the room
// benchmarks): its own engine, data folder, database connection, global
// state, ads object, game scene and play context. Its frames, and whatever
// reads the game's state between them, run with its own context current, so
// players never see each other's values. No test framework here: a player
// action that cannot be done throws std::runtime_error.
#pragma once

#include "app/Art.h"
#include "app/GameScene.h"
#include "core/Persistent.h"
#include "core/PlayContext.h"
#include "grid/GridAudio.h"
#include "menus/Demarage.h"
#include "online/RoomRecords.h"
#include "platform/db/Database.h"
#include "platform/device/Settings.h"
#include "platform/engine/Engine.h"
#include "support/FakeAds.h"
#include "support/TempDir.h"
#include "sync/Services.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace chabaka::online {
class CurrentRoom;
class RoomController;
} // namespace chabaka::online

namespace chabaka::test {

struct GameClientSetup {
    std::string user;
    // The store: `database` when given (a counted one, say), else `address` opened.
    std::string address;
    std::unique_ptr<db::Database> database;
    // The live content when given; none otherwise.
    std::optional<ChabakaData> content;
    int progressLevels = 1;
    int progressGrids = 3;
    // The remote settings record as read; unset: not read yet.
    std::optional<Firebase_Controller> remoteSettings;
    std::string roomName;                    // MyRoomName
    std::function<menus::CivilDate()> today; // unset: the local date
    int stageCount = 3;
};

// Two levels of the small sample grid (101 and 3 grids): 10 letter cells each.
ChabakaData roomContent();
// A room player on that content, its remote settings read (a room left with
// one player is deleted), on 2 March 2026.
GameClientSetup roomPlayer(std::string user, std::string address);
// Draws that step through the range: the same every run, never the same twice in a row.
online::RandomRange steppingRange();

class GameClient {
public:
    static constexpr double kFrame = 1.0 / 60.0;

    explicit GameClient(GameClientSetup setup);
    ~GameClient();
    GameClient(const GameClient&) = delete;
    GameClient& operator=(const GameClient&) = delete;

    // This player's context made current until the scope ends, for reading
    // or changing its state between frames.
    [[nodiscard]] CurrentPlayScope play() { return CurrentPlayScope(context); }
    // One frame of this player.
    void step();

    // ---- as the player
    void pointer(PointerPhase phase, Vec2 at);
    void tap(Node* node);
    void typeText(const std::string& text);
    void openLobby();
    void createRoom(const std::string& name);
    // The room's tile in the lobby, or nullptr.
    online::CurrentRoom* tile(const std::string& roomName);
    void join(const std::string& roomName);
    // The home button, and "Leave" when the live race asks first.
    void leaveRoom();
    // Types the answers of the sample grid: `clues` of its three across answers.
    void fillAnswers(int clues);

    // ---- what the player sees
    bool inLobby() const;
    bool inGrid();
    bool winnerPanel() const;
    bool loserPanel() const;
    static bool shows(const Node* n);
    const app::OnlineScreens& online() const { return scene->online; }
    online::RoomController& room() const { return *scene->online.room; }
    std::string fieldText() const;
    // The scoreboard's rows as "rank name score".
    std::vector<std::string> scoreRows() const;

    PlayContext context;
    TempDir dir;
    std::unique_ptr<db::Database> database;
    sync::Services services;
    grid::GridAudio audio;
    FakeAds ads;
    art::ArtLibrary art;
    std::unique_ptr<Engine> engine;
    Persistent* state = nullptr;
    social::GoogleAds* googleAds = nullptr;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<app::GameScene> scene;
};

} // namespace chabaka::test
