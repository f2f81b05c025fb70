// The outcome of a room's game: the winner panel for the member who finished
// first, the loser panel for the others, and the winner's new game.
#pragma once

#include "core/Records.h"
#include "online/RetryWithBackoff.h"
#include "online/RoomRecords.h"
#include "online/RoomStore.h"
#include "platform/engine/Behaviour.h"
#include "sync/Mailbox.h"

#include <memory>

namespace chabaka {
class Persistent;
}
namespace chabaka::sync {
struct Services;
}
namespace chabaka::ui {
class Text;
}

namespace chabaka::online {

class RoomController;
class Scors_spawner;

class Winer_Controller : public Behaviour {
public:
    // Set by buildOnlineScreens (app/OnlineScreens.cpp): observed, not owned, scene-long.
    Node* Winer_Panel = nullptr;
    ui::Text* Text_Winer_Panel = nullptr;
    Node* Winer_Reset_Button = nullptr;
    Node* Winer_Replay_Button = nullptr;
    Node* Losser_Panel = nullptr;
    ui::Text* Text_Losser_Panel = nullptr;
    Node* Message1_Text = nullptr;
    Node* Message2_Text = nullptr;
    Node* Losser_Replay_Button = nullptr;
    Node* chat_panel = nullptr;
    Scors_spawner* scors_Spawner = nullptr;
    RoomController* roomController = nullptr;

    const sync::Services* services = nullptr;
    Persistent* persistent = nullptr; // unset: the process's one
    RandomRange range = defaultRandomRange();

    void Seppart_Winer_Losser();
    void Resetation();
    // Writes the new game of `NewRoom` from the stored record: only while a
    // winner is recorded, so a second press writes nothing.
    void SendRoom(const Room& NewRoom);

    bool waitingForNetwork() const { return m_retry.waiting(); }

    void Update() override;
    void OnDisable() override;

private:
    Persistent* state() const;
    using Outcome = std::pair<std::uint64_t, RoomWriteResult>;
    std::shared_ptr<sync::Mailbox<Outcome>> m_sent = sync::makeMailbox<Outcome>();
    RetryWithBackoff m_retry;
};

} // namespace chabaka::online
