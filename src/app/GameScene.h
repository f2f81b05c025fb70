// The game scene: main menu, bloc choice, stage list, the grid screen with
// its menu and win panel, and the settings panel, all run by one main
// controller. `buildGameScreens` makes them from explicit services (tests,
// benchmarks); `buildGameScene` is the scene builder of the app.
#pragma once

#include "app/AppContext.h"
#include "app/Art.h"
#include "app/GridScreen.h"
#include "app/OnlineScreens.h"
#include "app/SocialPanels.h"
#include "menus/Demarage.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace chabaka {
class Engine;
class LoadNew;
class Node;
class Persistent;
class Recuperation;
class Settings;
} // namespace chabaka
namespace chabaka::social {
class GoogleAds;
class Share;
} // namespace chabaka::social
namespace chabaka::sync {
struct Services;
}
namespace chabaka::grid {
class GridAudio;
}
namespace chabaka::ui {
class Button;
}
namespace chabaka::anim {
class StatusLine;
class Tween_Winer;
} // namespace chabaka::anim
namespace chabaka::menus {
class LevelSlider;
class Menu_Controller;
class Next_Manager;
class Play_Random;
class RdmPref;
class ScrollMover;
class SoundManager;
class StageManager;
class ThemeManager;
class playToday;
class playWeak;
} // namespace chabaka::menus

namespace chabaka::app {

// The appearance choices offered: colour and font arrays and the themes.
struct AppearanceData {
    std::vector<menus::FontFamilies> fonts;
    std::vector<Colour> fontColors;
    std::vector<Colour> chabakaColors; // clue cells and background
    std::vector<Colour> flecheColors;
    std::vector<Colour> cellColors; // letter cells, by the background's entry of chabakaColors
    Colour selecterPink, selecterGreen;
    struct ThemeChoice {
        std::string name; // logical Arabic
        int clue, background, arrows;
    };
    std::vector<ThemeChoice> themes;
};
const AppearanceData& appearanceData();

struct GameSceneSetup {
    const art::ArtLibrary* art = nullptr;    // required; must outlive the scene
    Settings* settings = nullptr;            // required for stored choices
    grid::GridAudio* audio = nullptr;        // null: a silent one of the scene's own
    social::GoogleAds* googleAds = nullptr;  // null: the game's ads object
    Persistent* persistent = nullptr;        // null: the global state's instance
    std::function<menus::CivilDate()> today; // null: the local date
    net::WebClient* web = nullptr;
    std::filesystem::path dataFolder; // the picture cache
    std::function<void()> copyProgressToCloud;
    // Where error reports go, new grids and the recovered progress come from;
    // null: reports are logged as not sent and the downloads fail.
    const sync::Services* services = nullptr;
    // The screen capture and share sheet of the share buttons (the
    // confirmation is the scene's own).
    ShareSetup share;
    // The online screens' services; without a database the lobby is a
    // placeholder that leads back to the main menu.
    OnlineSetup online;
    // Stage buttons in the list; 0: as many as the largest level of the content.
    int stageCount = 0;
};

struct GameScene {
    Node* root = nullptr; // "Game"
    menus::Demarage* demarage = nullptr;
    Node* menu = nullptr;
    Node* blocs = nullptr;
    Node* stages = nullptr;
    Node* settingsPanel = nullptr;
    GridScreen grid;
    Node* settingMenu = nullptr;
    ui::Button* homeButton = nullptr;
    Node* winPanel = nullptr;
    anim::Tween_Winer* winTween = nullptr;
    menus::Next_Manager* next = nullptr;
    std::vector<menus::LevelSlider*> blocButtons;
    std::vector<menus::StageManager*> stageButtons;
    menus::ScrollMover* mover = nullptr;
    menus::playToday* today = nullptr;
    menus::playWeak* week = nullptr;
    menus::Play_Random* random = nullptr;
    menus::RdmPref* opener = nullptr;
    menus::Menu_Controller* menuController = nullptr;
    std::vector<menus::ThemeManager*> themeButtons;
    menus::SoundManager* sound = nullptr;
    Node* ratingPanel = nullptr;
    ui::Button* reportButton = nullptr; // in the settings panel
    LoadNew* loadNew = nullptr;         // on the main menu's new-grids button
    Recuperation* recovery = nullptr;   // its panel opens from the settings panel
    ErrorReportPanels errorReport;
    Node* shareConfirmation = nullptr;
    Node* notice = nullptr;             // short messages to the player, above everything
    social::Share* gridShare = nullptr; // the grid screen's top bar
    social::Share* winShare = nullptr;  // the win panel
    OnlineScreens online;               // empty without a database
    // Saves failing, room moves waiting for the network: above everything.
    anim::StatusLine* statusLine = nullptr;
};

// Builds the scene under `parent`, inactive until its parts are wired, then
// shows it (the controller starts then).
GameScene buildGameScreens(Node& parent, const GameSceneSetup& setup);

// The "Game" scene of the app: settings and pictures from the run's context;
// `web` (observed, may be null) downloads picture clues not in the cache.
void buildGameScene(Engine& engine, Node& root, AppContext& context, net::WebClient* web = nullptr);

} // namespace chabaka::app
