// One room's tile in the lobby: keeps its copy of the room up to date through
// its own listener, shows whether the room is open, full or won, and joins it.
#pragma once

#include "core/Records.h"
#include "online/RetryWithBackoff.h"
#include "online/RoomController.h"
#include "online/RoomStore.h"
#include "platform/db/Database.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/DrawContext.h"
#include "sync/Mailbox.h"

#include <array>
#include <memory>
#include <vector>

namespace chabaka {
class Persistent;
}
namespace chabaka::sync {
struct Services;
}
namespace chabaka::ui {
class Button;
class Image;
class Text;
} // namespace chabaka::ui

namespace chabaka::online {

class Chat_Manager;
class Winer_Controller;

class CurrentRoom : public Behaviour {
public:
    Room Roma;
    // Set by makeTile (app/OnlineScreens.cpp): observed, not owned, tile-long.
    ui::Button* Join = nullptr;
    ui::Text* ButtonText = nullptr;
    Node* Locker = nullptr;
    Node* Taj = nullptr;
    Node* Clignotant = nullptr;
    ui::Image* Background = nullptr;
    Colour N{1, 1, 1, 1}; // open room
    Colour W{1, 1, 1, 1}; // won room
    ui::Text* RoomNameText = nullptr;
    ui::Text* CountText = nullptr;
    ui::Text* HightScoreText = nullptr;
    ui::Text* first_Player = nullptr;
    ui::Text* First_score = nullptr;
    std::array<ui::Text*, 4> Text{}; // Text0 .. Text3
    std::vector<Players> players;
    RoomController* roomController = nullptr;
    Winer_Controller* winerController = nullptr;
    Chat_Manager* chat_Manager = nullptr;

    const sync::Services* services = nullptr;
    Persistent* persistent = nullptr; // unset: the process's one
    // Where the lobby tells the player what went wrong (logical Arabic).
    std::function<void(const std::string&)> tellPlayer;

    void JoinToRoom();
    void Update_Room();

    // However fast the members type, a tile redraws at most this often; the
    // newest record waits in the mailbox, so none is lost.
    static constexpr double kUpdateInterval = 0.25;

    bool Room_Updated() const { return m_updated->raised(); }
    bool RoomJoined() const { return m_joined->raised(); }
    bool waitingForNetwork() const { return m_joinRetry.waiting(); }

    void Start() override;
    void Update() override;
    void OnDestroy() override;
    // A lobby off screen keeps its tiles, but they stop listening until shown.
    void OnEnable() override;
    void OnDisable() override;

private:
    Persistent* state() const;
    void Verification_Double();
    void handOver();
    void showFull();

    db::DatabaseReference m_game;
    db::ListenerId m_listener;
    bool m_started = false;
    void follow();
    std::shared_ptr<sync::Mailbox<Stamped<Room>>> m_updated = sync::makeMailbox<Stamped<Room>>();
    using Outcome = std::pair<std::uint64_t, RoomWriteResult>;
    std::shared_ptr<sync::Mailbox<Outcome>> m_joined = sync::makeMailbox<Outcome>();
    RetryWithBackoff m_joinRetry;
    std::int64_t m_readAt = 0;
    double m_nextUpdate = 0; // game time of the next redraw allowed
};

} // namespace chabaka::online
