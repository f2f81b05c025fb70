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

private:
    struct ChildEvents {
        std::mutex mutex;
        std::vector<std::pair<bool, std::string>> events; // added?, key
    };
    struct Reload;
    Task reload(Reload* r);

    bool m_ranking = false;
    int m_pending = 0;
    std::uint64_t m_generation = 0;
    std::vector<std::shared_ptr<Reload>> m_reloads; // under way
    db::DatabaseReference m_lobby;
    db::ListenerId m_added, m_removed;
    std::shared_ptr<ChildEvents> m_events = std::make_shared<ChildEvents>();
};

} // namespace chabaka::online
