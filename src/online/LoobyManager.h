// The lobby: the names of the rooms under "Lobby5" (kept by two listeners
// attached once), their records read again after each change of the list,
// and one tile per room.
#pragma once

#include "core/Records.h"
#include "platform/db/Database.h"
#include "platform/engine/Behaviour.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace chabaka {
class Persistent;
}
namespace chabaka::sync {
struct Services;
}

namespace chabaka::online {

class Chat_Manager;
class CurrentRoom;
class RoomController;
class Winer_Controller;

class LoobyManager : public Behaviour {
public:
    std::vector<std::string> RoomsName;
    std::vector<std::optional<Room>> room; // slot i: RoomsName[i] at the last reload
    std::vector<Node*> roomInstintiated;
    // Makes one tile under `parent` (the scene's tile template).
    std::function<CurrentRoom*(Node& parent)> tilePrefab;
    // Set by buildOnlineScreens (app/OnlineScreens.cpp): observed, not owned, scene-long.
    Node* parent = nullptr;
    RoomController* roomController = nullptr;
    Winer_Controller* winer_Controller = nullptr;
    Chat_Manager* chat_Manager = nullptr;
    std::string NewAdded;
    // Tiles only for the rooms in view and a few around it: with thousands
    // of rooms, a tile each would cost every frame. Spacers above and below
    // stand for the others. `tileStride` is a tile's height plus the list's
    // spacing (0: every room gets a tile); `view` is the list's viewport.
    float tileStride = 0;
    float tileSpacing = 0;
    Node* view = nullptr;
    std::size_t tilesAround = 3;

    const sync::Services* services = nullptr;
    Persistent* persistent = nullptr; // unset: the process's one

    void GetRanking();
    void Loader();
    void Instintiater();

    // Reloads begun and finished (for screens that show progress, and tests).
    int reloadsPending() const { return m_pending; }

    void OnEnable() override;
    void Update() override;
    void OnDestroy() override;

    // The slots that have a tile now: [first, first + count) of the rooms
    // that read.
    std::size_t firstTiled() const { return m_first; }

private:
    struct ChildEvents {
        std::mutex mutex;
        std::vector<std::pair<bool, std::string>> events; // added?, key
    };
    struct Reload;
    Task reload(Reload* r);

    std::size_t scrolledStart() const;
    std::size_t windowStart() const;
    std::size_t windowCount() const;
    void dropTiles();

    std::vector<Node*> m_spacers;
    std::size_t m_first = 0;
    std::size_t m_tiled = 0; // rooms that read, at the last rebuild
    bool m_ranking = false;
    int m_pending = 0;
    std::uint64_t m_generation = 0;
    std::vector<std::shared_ptr<Reload>> m_reloads; // under way
    db::DatabaseReference m_lobby;
    db::ListenerId m_added, m_removed;
    std::shared_ptr<ChildEvents> m_events = std::make_shared<ChildEvents>();
};

} // namespace chabaka::online
