// The room-creation form of the lobby, and the room creator that draws the
// new room's grid and writes its first record.
#pragma once

#include "core/Records.h"
#include "online/RetryWithBackoff.h"
#include "online/RoomRecords.h"
#include "online/RoomStore.h"
#include "platform/engine/Behaviour.h"
#include "sync/Mailbox.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace chabaka {
class Persistent;
}
namespace chabaka::menus {
class Demarage;
}
namespace chabaka::sync {
struct Services;
}
namespace chabaka::ui {
class Button;
class InputField;
class Text;
} // namespace chabaka::ui

namespace chabaka::online {

class Chat_Manager;
class Distributeur_Controller;
class LoobyManager;
class RoomController;
class Winer_Controller;

class Looby : public Behaviour {
public:
    // Set by buildOnlineScreens (app/OnlineScreens.cpp): observed, not owned, scene-long.
    ui::InputField* RoomName = nullptr;
    ui::Text* Placeholder = nullptr; // the name field's placeholder text
    ui::Button* button = nullptr;
    menus::Demarage* demarage = nullptr;
    RoomInfo roomInfo;
    std::vector<Players> players;
    LoobyManager* loobyManager = nullptr;
    Distributeur_Controller* distributeur_Controller = nullptr;
    Persistent* persistent = nullptr; // unset: the process's one

    // The placeholder in the display language.
    void OnEnable() override;

    void CreatRoom();
    void verification_Double(const std::string& name);
    void later();
    // The database had a room of that name after all.
    void nameTaken();

private:
    void refuse(const char* notice);
};

class Distributeur_Controller : public Behaviour {
public:
    // Set by buildOnlineScreens (app/OnlineScreens.cpp): observed, not owned, scene-long.
    RoomController* roomController = nullptr;
    Winer_Controller* winer_Controller = nullptr;
    Chat_Manager* chat_Manager = nullptr;
    Looby* looby = nullptr;
    Room Room_To_Creat;
    int32_t RDM_Lavel = 0;
    int32_t RDM_Chabaka = 0;

    const sync::Services* services = nullptr;
    Persistent* persistent = nullptr; // unset: the process's one
    RandomRange range = defaultRandomRange();
    std::function<void(const std::string&)> tellPlayer; // logical Arabic

    void Distributeur();
    void SendRoom();

    bool RoomSended() const { return m_sent->raised(); }
    bool waitingForNetwork() const { return m_retry.waiting(); }
    void Update() override;
    void OnDisable() override;

private:
    using Outcome = std::pair<std::uint64_t, RoomWriteResult>;
    std::shared_ptr<sync::Mailbox<Outcome>> m_sent = sync::makeMailbox<Outcome>();
    RetryWithBackoff m_retry;
};

} // namespace chabaka::online
