// The online screens of the game scene: the lobby (creation form and the
// live list of room tiles), the room's online menu on the grid screen, the
// scoreboard panel, the loser panel (the win panel serves the winner), and
// the room components wired to them.
#pragma once

#include "app/Art.h"

namespace chabaka {
class Node;
class Settings;
} // namespace chabaka
namespace chabaka::net {
class WebClient;
}
namespace chabaka::sync {
struct Services;
}
namespace chabaka::social {
class GoogleAds;
}
namespace chabaka::ui {
class Text;
}
namespace chabaka::online {
class Chat_Manager;
class Creat_Chat;
class CurrentWiner;
class Distributeur_Controller;
class LoobyManager;
class Looby;
class RoomController;
class Rooms_Inactive_Deleter;
class Scors_spawner;
class Winer_Controller;
} // namespace chabaka::online

namespace chabaka::app {

struct GameScene;

struct OnlineScreens {
    Node* lobby = nullptr;       // "Game/Lobby"
    Node* lobbyScript = nullptr; // "Game/LobbyScript": the lobby's controller, active once opened
    Node* tiles = nullptr;       // the list's content
    Node* tilesView = nullptr;   // the list's viewport
    ui::Text* message = nullptr; // the lobby's message line
    Node* onlineMenu = nullptr;  // the grid screen's room menu
    Node* scorePanel = nullptr;
    Node* chatPanel = nullptr;
    Node* loserPanel = nullptr;
    Node* leaveConfirm = nullptr; // "leave the room?" over the grid
    online::LoobyManager* lobbyManager = nullptr;
    online::Looby* form = nullptr;
    online::Distributeur_Controller* creator = nullptr;
    online::RoomController* room = nullptr;
    online::Winer_Controller* winner = nullptr;
    online::Scors_spawner* scores = nullptr;
    online::Chat_Manager* chat = nullptr;
    online::Creat_Chat* chatInput = nullptr;
    Node* badge = nullptr;           // on the chat button
    ui::Text* lastMessage = nullptr; // beside it
    online::CurrentWiner* winnerTile = nullptr;
    online::Rooms_Inactive_Deleter* deleter = nullptr; // the lobby's way back to the main menu
    Node* waitPanel = nullptr;
};

struct OnlineSetup {
    const sync::Services* services = nullptr; // the database; null: online play fails, logged
    Settings* settings = nullptr;
    social::GoogleAds* googleAds = nullptr;
    net::WebClient* web = nullptr;
};

// Builds the screens into the scene (the lobby hidden) and wires them to the
// main controller, the grid screen, the win panel and the rating panel.
OnlineScreens buildOnlineScreens(GameScene& scene, const art::ArtLibrary& art,
                                 const OnlineSetup& setup);

} // namespace chabaka::app
