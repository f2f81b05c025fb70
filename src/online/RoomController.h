// The room screen's controller: follows the room's "Game" and "Chat" nodes
// while the player is in the room, starts the room's grid, publishes the
// player's entry, rebuilds the scoreboard, records the win, offers the
// replay after a new game, and takes the player back to the lobby.
//
// Database replies only put the record into a mailbox; everything else runs
// in Update on the main thread.
#pragma once

#include "core/Records.h"
#include "menus/Demarage.h"
#include "online/RetryWithBackoff.h"
#include "online/RoomStore.h"
#include "platform/db/Database.h"
#include "social/RoomLink.h"
#include "sync/Mailbox.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace chabaka {
class Persistent;
class Settings;
} // namespace chabaka
namespace chabaka::grid {
class InstintiateCareaux;
}
namespace chabaka::social {
class GoogleAds;
}
namespace chabaka::sync {
struct Services;
}
namespace chabaka::ui {
class Button;
class Text;
} // namespace chabaka::ui

namespace chabaka::online {

class Chat_Manager;
class LoobyManager;
class Scors_spawner;
class Winer_Controller;

// A record read from the database with the moment of its read: reads run one
// after another on the database's worker, so a later stamp is a newer copy.
template <class T> struct Stamped {
    T record;
    std::int64_t readAt = 0;
};
std::int64_t readStamp();

class RoomController : public social::RoomLink {
public:
    // ---- room state
    std::string WinerName;                     // the recorded winner, once there is one
    int32_t WinerScore = 0;                    // the winner's count
    Room RoomSelected;                         // the room as last read (newest read wins)
    Chat ChatSelected;                         // the chat as last read
    std::vector<std::string> Resultat_Origine; // "name/count" per member, in list order
    bool Player_Leave_Room = false;            // set to leave at the next Update
    int32_t week = 0;                          // week of the year, for the rating offer

    // ---- scene: set by buildOnlineScreens (app/OnlineScreens.cpp).
    // Observed, not owned; they live in the game scene's tree as long as the
    // scene. In the game all are set; a test may leave any of them null.
    menus::Demarage* demarage = nullptr;          // the main controller: screens, grid opener
    Node* LoobyPanel = nullptr;                   // the lobby screen
    Scors_spawner* scors_Spawner = nullptr;       // the scoreboard list
    Winer_Controller* winer_Controller = nullptr; // the winner and loser panels
    Chat_Manager* chat_Manager = nullptr;         // the chat's message list
    LoobyManager* loobyManager = nullptr;         // the lobby's room list (RoomsName)
    grid::InstintiateCareaux* instintiateCareaux = nullptr; // the grid controller
    ui::Button* Home_MenuSetting_Online = nullptr;          // the online menu's home button
    Node* Rating_panel = nullptr;                           // the rating prompt
    Node* Score_Panel = nullptr;                            // the scoreboard panel
    Node* Chat_Panel = nullptr;                             // the chat panel
    Node* SettingMenu_Online = nullptr;                     // the grid screen's online menu
    Node* Leave_Confirm = nullptr;                          // asks before a live race is left

    // ---- services (unset: the process's ones)
    const sync::Services* services = nullptr;
    Persistent* persistent = nullptr;
    Settings* settings = nullptr;
    social::GoogleAds* googleAds = nullptr;
    std::function<menus::CivilDate()> today = menus::localToday;
    // Where the room screens tell the player what went wrong.
    std::function<void(const std::string& logicalArabic)> tellPlayer;

    void GetRoom();
    void GetChat();
    void play();
    void Play_Again();
    void Request_Ads();
    void Force_Reset();
    void Quit_Room();
    // The home button and Escape: asks first while the race is live.
    void Ask_Quit_Room();
    // No winner recorded: leaving now gives the race up.
    bool raceLive() const;
    void Quitt_Because_Error();
    void Delete_Room();
    void View_Rating_panel();
    void xxx();
    void Send_GameFinish();
    // The room send: the player's counts for the room grid into its own entry,
    // then the rooms history saved.
    void Send_ChabakaInfo();
    // Appends a chat message to the room's chat; messages that meet an
    // outage wait, in order, and are sent again while the room is open.
    void sendChatMessage(const std::string& message);

    // A tile's copy of the current room, taken only when newer than ours.
    void offerRecord(const Room& room, std::int64_t readAt);

    // A room write (our entry, the finish) waits to be made again.
    bool waitingForNetwork() const {
        return m_sendRetry.waiting() || m_finishRetry.waiting() || m_chatRetry.waiting();
    }

    bool Room_Updated() const { return m_room->raised(); }
    bool Chat_Updated() const { return m_chat->raised(); }

    void QuitRoom() override { Quit_Room(); }
    void PlayAgainAfterAdvert() override { Play_Again(); }

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    Persistent* state() const;
    std::string userName() const;
    void leave();
    // Tells the other members we are away (our entry stays in the list).
    void markLeft();
    void detach();
    void startGrid();
    void bindHomeButton();
    void handleSend(const RoomWriteResult& result);
    void handleFinish(const RoomWriteResult& result);
    // The loser panel's second message and replay control, the grid torn down.
    void offerLoserReplay();

    // Our entry as we last sent it, to write it back at once when another
    // client's whole-record write took it away.
    void restoreOwnEntry();
    bool newGameStarted() const;

    std::optional<Players> m_lastSent;
    Chabaka_proposed m_lastSentGrid;
    // Sends made and answered: none is under way when they are equal.
    std::string m_doubted; // a winner not believed, logged once
    std::shared_ptr<std::atomic<bool>> m_gone = std::make_shared<std::atomic<bool>>(false);
    bool m_weekKnown = false;
    std::int64_t m_selectedAt = 0;
    std::string m_listening; // the room our listeners follow
    db::ListenerId m_roomListener, m_chatListener;
    db::DatabaseReference m_listenRef;
    std::shared_ptr<sync::Mailbox<Stamped<Room>>> m_room = sync::makeMailbox<Stamped<Room>>();
    std::shared_ptr<sync::Mailbox<Chat>> m_chat = sync::makeMailbox<Chat>();
    using Outcome = std::pair<std::uint64_t, RoomWriteResult>;
    std::shared_ptr<sync::Mailbox<Outcome>> m_sent = sync::makeMailbox<Outcome>();
    std::shared_ptr<sync::Mailbox<Outcome>> m_finished = sync::makeMailbox<Outcome>();
    RetryWithBackoff m_sendRetry, m_finishRetry, m_chatRetry;
    std::deque<std::string> m_chatOutbox;
    std::shared_ptr<sync::Mailbox<std::pair<std::uint64_t, bool>>> m_chatSent =
        sync::makeMailbox<std::pair<std::uint64_t, bool>>();
    void sendNextChatMessage();
    // Sends of our entry not answered yet (counted on the database's worker).
    std::shared_ptr<std::atomic<int>> m_entriesInFlight = std::make_shared<std::atomic<int>>(0);
    // Our entry, through the retry: a newer one replaces one still waiting.
    void sendEntry(const db::DatabaseReference& ref, const Players& me,
                   const Chabaka_proposed& playing);
};

} // namespace chabaka::online
