// The lobby: the names of the rooms under "Lobby5", their records read again
// after each change of the list, and one tile per room. The names are
// followed only while the lobby screen shows: a player in a room hears that
// room, not every key press of every room. Shown again, the list catches up
// with the rooms that came and went meanwhile.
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
    // Names listed at the last reload with no "Game" stored: a chat left behind.
    std::vector<std::string> withoutGame;
    std::vector<Node*> roomInstintiated;
    // Makes one tile under `parent` (the scene's tile template).
    std::function<CurrentRoom*(Node& parent)> tilePrefab;
    // Set by buildOnlineScreens (app/OnlineScreens.cpp): observed, not owned, scene-long.
    Node* parent = nullptr;
    // The lobby screen; while it is hidden the rooms are not followed. Unset:
    // followed while this component is active.
    Node* panel = nullptr;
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
    void OnDisable() override;
    void OnDestroy() override;

    // The slots that have a tile now: [first, first + count) of the rooms
    // that read.
    std::size_t firstTiled() const { return m_first; }

private:
    struct ChildEvent {
        enum Kind { Added, Removed, Present } kind;
        std::string key;
        std::vector<std::string> present; // Present: every room there now
    };
    struct ChildEvents {
        std::mutex mutex;
        std::vector<ChildEvent> events;
    };
    bool shown() const;
    void stopFollowing();
    // The rooms there now replace the list, which may have missed changes
    // while the lobby was hidden; known rooms keep their places.
    bool catchUp(const std::vector<std::string>& present);

    struct Reload;
    Task reload(Reload* r);

    std::size_t scrolledStart() const;
    std::size_t windowStart() const;
    std::size_t windowCount() const;
    void dropTiles();
    void buildTiles(std::shared_ptr<const std::vector<std::optional<Room>>> from);

    std::vector<Node*> m_spacers;
    // The records the tiles were made from (the last reload's, or the first
    // page of one under way).
    std::shared_ptr<const std::vector<std::optional<Room>>> m_tiledFrom;
    std::size_t m_first = 0;
    std::size_t m_tiled = 0;  // rooms that read, at the last rebuild
    bool m_ranking = false;   // the list was followed before
    bool m_following = false; // the listeners are attached
    int m_pending = 0;
    std::uint64_t m_generation = 0;
    std::vector<std::shared_ptr<Reload>> m_reloads; // under way
    db::DatabaseReference m_lobby;
    db::ListenerId m_added, m_removed;
    std::shared_ptr<ChildEvents> m_events = std::make_shared<ChildEvents>();
};

} // namespace chabaka::online
