// The game scene's main controller: the shared play state's owner, the screen
// switches of the game (main menu, bloc choice, stage list, grid screen,
// lobby), the home button's target, the appearance and sound restored at
// start, and the small menu commands. The grid's own share of the controller
// (keyboard, strip, the current colours the cells read) is grid::DemarageGrid;
// this controller keeps it in step with the appearance settings.
#pragma once

#include "core/PlayState.h"
#include "platform/audio/AudioClip.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/DrawContext.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace chabaka {
class Persistent;
class Settings;
} // namespace chabaka
namespace chabaka::social {
class GoogleAds;
}
namespace chabaka::sync {
struct Services;
}
namespace chabaka::audio {
class SoundPlayer;
}
namespace chabaka::grid {
class DemarageGrid;
class GridAudio;
class InstintiateCareaux;
} // namespace chabaka::grid
namespace chabaka::ui {
class Button;
class InputField;
class Text;
} // namespace chabaka::ui

namespace chabaka::menus {

class RdmPref;
class StageManager;

// The stored settings' keys. Four end in a doubled r; the letter colour does not.
inline constexpr const char* kKeyFirstRun = "waxa";
inline constexpr const char* kKeySound = "Sounda";
inline constexpr const char* kKeyQuestionColor = "CurrentQuestionColorNumberr";
inline constexpr const char* kKeyBackgroundColor = "CurrentBackgroundColorNumberr";
inline constexpr const char* kKeyFlecheColor = "CurrentFlecheColorNumberr";
inline constexpr const char* kKeyFont = "CurrentFontNumberr";
inline constexpr const char* kKeyFontColor = "CurrentFontColorNumber";
inline constexpr const char* kKeyRate = "Rate";

struct CivilDate {
    int year = 1970;
    int month = 1; // 1..12
    int day = 1;   // 1..31
};

// Week of the year, weeks starting on Sunday and week 1 holding 1 January:
// floor((day of year + weekday of 1 January) / 7) + 1, 1 .. 54.
int weekOfYear(CivilDate date);
// Today's local date.
CivilDate localToday();

using FontFamilies = std::vector<std::string>;

class Demarage : public Behaviour, public PlayState {
public:
    // ---- screens and panels (scene)
    // Set by buildGameScreens (src/app/GameScene.cpp); the error report's by
    // buildErrorReportPanels (SocialPanels.cpp); the room's by buildOnlineScreens
    // (OnlineScreens.cpp), only when there is a database. Observed, not owned:
    // the nodes live in the game scene's tree as long as the scene. The ones
    // `checkWiring` names are required once the scene is built; the room's
    // (SettingMenu_Online to winerControllerObject) are optional, as there is
    // no room without a database. A test that builds the controller alone may
    // leave any of them null: uses keep their checks (setActive and friends
    // take a null node).
    Node* Menu1 = nullptr;             // the main menu
    Node* TypeChabakaPanael = nullptr; // the bloc choice (one bloc per level)
    Node* stagesPanel = nullptr;       // the stage list of the current level
    Node* GrandChabakaPanel = nullptr; // the grid screen
    Node* SettingMenu = nullptr; // the grid screen's top bar when playing alone (buildGridMenu)
    Node* SettingMenu_Online = nullptr;   // the grid screen's top bar in a room
    Node* Setting_Panel = nullptr;        // the settings panel
    Node* LobbyManager_Panel = nullptr;   // the lobby screen; the same node as loobyManager_panel
    Node* loobyManager_panel = nullptr;   // the lobby screen; the same node as LobbyManager_Panel
    Node* loobyManager_scripte = nullptr; // the node that runs the lobby (LoobyManager)
    Node* AideOuPanel = nullptr;          // the hint prompt, the grid controller's
    Node* Error_Sender_Panel = nullptr;   // the error report's form
    ui::InputField* inputField_Eroor = nullptr;     // the error report's text field
    ui::Text* Level_NumberText = nullptr;           // error report: the level shown
    ui::Text* Chabaka_NumberText = nullptr;         // error report: the grid shown
    ui::Text* Question_NumberText = nullptr;        // error report: the clue number shown
    ui::Text* Question_Text = nullptr;              // error report: the clue shown
    Node* TashihPanel = nullptr;                    // the entry strip above the keyboard
    Node* panelClavier = nullptr;                   // the on-screen keyboard
    Node* InfoToClickQuestion = nullptr;            // the prompt over the grid ("touch a clue")
    ui::Text* InfoToClickQuestionText = nullptr;    // its text
    Node* score_Panel = nullptr;                    // the room's scoreboard
    Node* Chat_Panel = nullptr;                     // the room's chat
    Node* Signe = nullptr;                          // the unread-chat mark
    ui::Text* Last_Chat = nullptr;                  // the last chat message's preview
    Node* Rating_Panel = nullptr;                   // the rating prompt
    ui::Button* Home_MenuSetting_Horline = nullptr; // the home button of SettingMenu
    Node* roomControllerObject = nullptr;           // the room controller's object
    Node* winerControllerObject = nullptr;          // the winner controller's object

    // ---- other controllers (scene): set by buildGameScreens, observed, scene-long
    grid::InstintiateCareaux* instintiateCareaux = nullptr; // the grid controller
    grid::DemarageGrid* gridShare = nullptr;                // the grid's share of this controller
    RdmPref* rdmPref = nullptr; // opens the grids of the day, week and random

    // ---- stage list
    std::vector<StageManager*> sliders; // entry i opens grid i of the level
    StageManager* LastStageClicked = nullptr;
    // The advert of leaving a grid waits for the stage's count-up and unlock.
    bool interstitialAfterCountUp = false;

    // ---- sound: played through `audio` when Sound is 0
    grid::GridAudio* audio = nullptr;
    audio::ClipPtr Clik;
    // Sound players of the screens, switched off on the iOS build.
    std::vector<audio::SoundPlayer*> screenSources;

    // ---- appearance (scene arrays; colours are r, g, b, a)
    std::vector<FontFamilies> MyFonts;
    std::vector<Colour> MyFontsColors;
    std::vector<Colour> MyChabakaColors;
    std::vector<Colour> MyFlecheColors;
    // Letter-cell colour for each entry of MyChabakaColors used as the
    // background; missing entries stand for white.
    std::vector<Colour> MyCellColors;
    Colour SelecterColorPinck{1.0f, 0.72f, 0.80f, 1};
    Colour SelecterColorGreen{0.70f, 0.92f, 0.70f, 1};
    FontFamilies CurrentFonts;
    Colour CurrentFontReponceColor{0.05f, 0.45f, 0.75f, 1};
    Colour CurrentQuestionColor{0.85f, 0.91f, 0.95f, 1};
    Colour CurrentBackgroundColor{0.11f, 0.16f, 0.27f, 1};
    Colour CurrentFlechesColor{0.11f, 0.16f, 0.27f, 1};
    Colour CurrentSelecterColor{0.70f, 0.92f, 0.70f, 1};
    int32_t CurrentFontNumber = 0;
    int32_t CurrentFontColorNumber = 0;
    int32_t CurrentQuestionColorNumber = 0;
    int32_t CurrentBackgroundColorNumber = 0;
    int32_t CurrentFlecheColorNumber = 0;

    int32_t ferstTime = 0;
    int32_t week = 0;
    std::string Rate;

    // ---- error report (filled by the clue touch in report mode)
    int32_t QN = 0;
    std::string QError;
    std::string AError;

    // ---- services (unset: the process-wide ones)
    Settings* settings = nullptr;             // required
    Persistent* persistent = nullptr;         // unset: Persistent::instance()
    social::GoogleAds* googleAds = nullptr;   // unset: GoogleAds::instance()
    const sync::Services* services = nullptr; // where error reports go; none: not sent
    std::function<CivilDate()> today = localToday;
    // External addresses (settings of the build).
    std::string moreAddress = "https://play.google.com/store/apps/developer?id=Chabaka";
    std::string privacyAddress = "https://chabaka.example/privacy";
    std::string youtubeAddress = "https://www.youtube.com/results?search_query=chabaka";
    std::function<void(const std::string&)> openAddress; // unset: the system's opener
    // A short message to the player (logical Arabic); unset: none shown.
    std::function<void(const std::string&)> notify;

    // ---- hooks to other subsystems
    std::function<void()> copyProgressToCloud; // the per-grid cloud copy

    // ---- operations bound to the scene's buttons
    void Play_All();
    void OrderlyPlaying();
    void PlayOnline();
    void HomeBlocPanel();
    void Bloc1Selected() { openBloc(1); }
    void Bloc2Selected() { openBloc(2); }
    void Bloc3Selected() { openBloc(3); }
    void Bloc4Selected() { openBloc(4); }
    void Bloc5Selected() { openBloc(5); }
    void Bloc6Selected() { openBloc(6); }
    void Bloc7Selected() { openBloc(7); }
    // Bloc k (1 .. 7); a bloc whose level the content lacks opens nothing.
    void openBloc(int k);
    void Stages_To_Type();
    void ResetType();
    void ResetBlocsSelected();
    void Chabaka_To_Menu();
    void Chabaka_To_Stages();
    void From_Lobby_To_Menu2();
    void Setup_Home_Button();
    // Binds the home button to leaving the grid for the current mode (what
    // the rating panel's buttons do).
    void bindHomeToLeave();
    // Binds `button` (its run-time actions replaced) to leaving the grid for the current mode.
    void bindLeaveGrid(ui::Button& button);
    void View_Hide_SettingPanel();
    void View_Hide_Score();
    void View_Hide_Chat();
    void View_Rating_panel();
    void closeAideOu();
    void Send_Error();
    void Upload_Error();
    void Rating();
    void More();
    void privacy();
    void Youtube();
    void ToPersistent();
    void Quitt();

    // Shows or hides the stage buttons for level `level`: entry i is shown
    // when the level holds grid i and that grid can be played.
    void showStagesOfLevel(int level);
    // Whether the stage list of `level` holds a button for `grid`.
    bool stageOfLevel(int level, int32_t grid) const;
    // How many stage buttons the list of `level` shows.
    int stagesOfLevel(int level) const;

    // ---- appearance: each sets the current value and repaints the grid on screen
    void applyQuestionColor(int32_t index);
    void applyBackgroundColor(int32_t index);
    void applyFlecheColor(int32_t index);
    void applyFont(int32_t index);
    void applyFontColor(int32_t index);
    // Restores the appearance from the stored keys, or stores the first-run
    // defaults; sets the selection colour.
    void restoreAppearance();
    // Copies the current values into the grid's share (the cells read them there).
    void pushAppearanceToGrid();

    // ---- helpers for the other menu components
    Persistent* state() const;
    social::GoogleAds* ads() const;
    void clickSound();
    void playSound(const audio::ClipPtr& clip);
    // Stores an integer setting; nothing when there are no settings.
    void storeInt(const char* key, int32_t value);
    void storeString(const char* key, const std::string& value);
    // Opens an address in the system's browser or store.
    void openLink(const std::string& address);

    void Awake() override;
    void checkWiring() const override;
    void OnEnable() override;
    void Start() override;

private:
    void leaveGrid(bool toMenu);
};

} // namespace chabaka::menus
