/*
 * Drives the menu screens and is the one place where the chosen appearance is loaded, stored and
 * sent to the grid. A colour or font index goes through `pick` to a value, `pushAppearanceToGrid`
 * copies the result into `gridShare`, and the grid controller then repaints. Screens change by
 * showing and hiding panels, while the level lives in the shared `LevelNumber()`. `Awake` must run
 * before `OnEnable` and `Start`, which use the week and first-run flag it sets. Leaving a grid,
 * reporting a clue error and opening web pages are handled here too.
 */
#include "menus/Demarage.h"

#include "ui/Contrast.h"

#include "core/Persistent.h"
#include "core/Progress.h"
#include "grid/DemarageGrid.h"
#include "grid/GridAudio.h"
#include "grid/InstintiateCareaux.h"
#include "menus/Modes.h"
#include "menus/Stages.h"
#include "platform/audio/SoundPlayer.h"
#include "platform/device/Log.h"
#include "platform/device/OpenAddress.h"
#include "platform/device/Settings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Wiring.h"
#include "platform/text/ArabicShaper.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "social/ErrorReport.h"
#include "social/GoogleAds.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace chabaka::menus {
namespace {

// "The one to be answered" (display form): the prompt's resting text.
constexpr const char* kDefaultPrompt =
    // Exact text below: players see it as written
    "\uFEEA\uFEE8\uFECB \uFE94\uFE91\uFE8E\uFE9F\uFEFB\uFE8D \uFEA9\uFE8D\uFEAE\uFEE4\uFEDF\uFE8D";

// Century years are leap years only when 400 divides them: 1900 is not, 2000 is.
bool leapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// 0 = Sunday (Sakamoto's method).
int weekday(int y, int m, int d) {
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the previous year, so that a leap day falls at the end of
    // the counted year. For 1 January 2024, y becomes 2023 and the sum is 2023 + 505 - 20 + 5 + 0
    // + 1 = 2514, which leaves 1, a Monday.
    if (m < 3)
        y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

// Accepts null because the room's nodes are optional in `checkWiring`, so the screen methods can
// switch them without testing each one.
void setActive(Node* n, bool on) {
    if (n)
        n->setActive(on);
}

bool shown(const Node* n) {
    return n && n->activeSelf();
}

using anim::distance;
using anim::luminance;
using anim::mix;
using anim::readableOn;

// Takes the index by reference and corrects it in the caller's field, so later tests on that field
// see the entry really used. An empty array gives index 0 and a default-built value.
template <typename T> T pick(const std::vector<T>& items, int32_t& index) {
    // A stored index beyond the array (the arrays were shortened) falls back to 0.
    if (index < 0 || static_cast<std::size_t>(index) >= items.size())
        index = 0;
    return items.empty() ? T{} : items[static_cast<std::size_t>(index)];
}

} // namespace

// Weeks start on Sunday and week 1 is the one holding 1 January, however short. For 1 March 2024
// the day of year is 59 + 1 - 1, plus 1 for the leap day, so 60; the year began on weekday 1, and
// (60 + 1) / 7 + 1 gives week 9.
int weekOfYear(CivilDate date) {
    static const int before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // Keeps the table lookup in range: a month below 1 reads as January, one above 12 as December.
    // The day is not limited.
    const int month = date.month < 1 ? 1 : (date.month > 12 ? 12 : date.month);
    int dayOfYear = before[month - 1] + date.day - 1;
    if (month > 2 && leapYear(date.year))
        dayOfYear += 1;
    const int firstWeekday = weekday(date.year, 1, 1);
    return (dayOfYear + firstWeekday) / 7 + 1;
}

CivilDate localToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // `tm_year` counts from 1900 and `tm_mon` from 0, while `CivilDate` and `weekday` expect the
    // full year and months from 1.
    return CivilDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

Persistent* Demarage::state() const {
    // A `persistent` set on this object wins over the global instance. Either way the result may
    // be null, so callers test it.
    return persistent ? persistent : Persistent::instance();
}

social::GoogleAds* Demarage::ads() const {
    return googleAds ? googleAds : social::GoogleAds::instance();
}

void Demarage::playSound(const audio::ClipPtr& clip) {
    // 0 is the sound-on value. The player and the clip may each be missing, in which case nothing
    // plays.
    if (Sound() == 0 && audio && clip)
        audio->play(clip);
}

void Demarage::clickSound() {
    playSound(Clik);
}

void Demarage::storeInt(const char* key, int32_t value) {
    if (!settings)
        return;
    // A failed write is logged and goes no further: the value already applied in memory stays in
    // force for this run.
    if (Status stored = settings->setInt(key, value); !stored)
        log::error(std::string("setting ") + key + " not stored: " + stored.error());
}

void Demarage::storeString(const char* key, const std::string& value) {
    if (!settings)
        return;
    if (Status stored = settings->setString(key, value); !stored)
        log::error(std::string("setting ") + key + " not stored: " + stored.error());
}

// ---- life cycle -------------------------------------------------------

void Demarage::checkWiring() const {
    // The room's parts (lobby script, room and winner objects, scoreboard,
    // chat) come only with a database: those stay optional.
    requireWired(*this, "Demarage",
                 {
                     {"Menu1", Menu1},
                     {"TypeChabakaPanael", TypeChabakaPanael},
                     {"stagesPanel", stagesPanel},
                     {"GrandChabakaPanel", GrandChabakaPanel},
                     {"SettingMenu", SettingMenu},
                     {"Setting_Panel", Setting_Panel},
                     {"LobbyManager_Panel", LobbyManager_Panel},
                     {"loobyManager_panel", loobyManager_panel},
                     {"AideOuPanel", AideOuPanel},
                     {"Error_Sender_Panel", Error_Sender_Panel},
                     {"inputField_Eroor", inputField_Eroor},
                     {"Level_NumberText", Level_NumberText},
                     {"Chabaka_NumberText", Chabaka_NumberText},
                     {"Question_NumberText", Question_NumberText},
                     {"Question_Text", Question_Text},
                     {"TashihPanel", TashihPanel},
                     {"panelClavier", panelClavier},
                     {"InfoToClickQuestion", InfoToClickQuestion},
                     {"InfoToClickQuestionText", InfoToClickQuestionText},
                     {"Rating_Panel", Rating_Panel},
                     {"Home_MenuSetting_Horline", Home_MenuSetting_Horline},
                     {"instintiateCareaux", instintiateCareaux},
                     {"gridShare", gridShare},
                     {"rdmPref", rdmPref},
                     {"audio", audio},
                     {"settings", settings},
                 });
}

void Demarage::Awake() {
    // `today`, when set, replaces the system clock. The week is needed by `Setup_Home_Button`,
    // which `OnEnable` calls.
    week = weekOfYear(today ? today() : localToday());
    Persistent* p = state();
    if (p && p->adsType == AdsType::Ios) {
        // With the iOS ads type the stored sound setting is not read: the value starts at 0 and
        // the listed screen sources are disabled instead.
        Sound() = 0;
        for (audio::SoundPlayer* s : screenSources)
            if (s)
                s->setEnabled(false);
    } else {
        Sound() = settings ? settings->getInt(kKeySound) : 0;
    }
    // Without settings this is 0, so `restoreAppearance` takes its first-run defaults.
    ferstTime = settings ? settings->getInt(kKeyFirstRun) : 0;
}

void Demarage::OnEnable() {
    // The ads object closes this panel after a rewarded advert.
    if (social::GoogleAds* a = ads())
        a->setAideOuPanel(AideOuPanel);
    Setup_Home_Button();
}

void Demarage::Start() {
    if (social::GoogleAds* a = ads())
        a->ShowBanner();
    restoreAppearance();
}

// ---- appearance -------------------------------------------------------

void Demarage::restoreAppearance() {
    // The first run sets the three grid colours and leaves the font and letter colour as the
    // object holds them. The literals are stored rather than the fields, because `pick` may have
    // reset a field to 0 when its array is short.
    if (ferstTime == 0) {
        CurrentQuestionColorNumber = 1;
        CurrentBackgroundColorNumber = 3;
        CurrentFlecheColorNumber = 3;
        CurrentQuestionColor = pick(MyChabakaColors, CurrentQuestionColorNumber);
        CurrentBackgroundColor = pick(MyChabakaColors, CurrentBackgroundColorNumber);
        CurrentFlechesColor = pick(MyFlecheColors, CurrentFlecheColorNumber);
        storeInt(kKeyQuestionColor, 1);
        storeInt(kKeyBackgroundColor, 3);
        storeInt(kKeyFlecheColor, 3);
        storeInt(kKeyFirstRun, 1);
        ferstTime = 1;
        // The clue-cell index is 1 whatever the array held.
        CurrentQuestionColorNumber = 1;
    } else {
        auto read = [this](const char* key) { return settings ? settings->getInt(key) : 0; };
        CurrentFontNumber = read(kKeyFont);
        CurrentFontColorNumber = read(kKeyFontColor);
        CurrentQuestionColorNumber = read(kKeyQuestionColor);
        CurrentBackgroundColorNumber = read(kKeyBackgroundColor);
        CurrentFlecheColorNumber = read(kKeyFlecheColor);
        // Each `pick` also repairs its number, so from here on the number fields match the values
        // chosen, even if the stored index was out of range.
        CurrentFonts = pick(MyFonts, CurrentFontNumber);
        CurrentFontReponceColor = pick(MyFontsColors, CurrentFontColorNumber);
        CurrentQuestionColor = pick(MyChabakaColors, CurrentQuestionColorNumber);
        CurrentBackgroundColor = pick(MyChabakaColors, CurrentBackgroundColorNumber);
        CurrentFlechesColor = pick(MyFlecheColors, CurrentFlecheColorNumber);
    }
    // Must follow the `pick` calls, since it tests the repaired number. A stored clue colour of 1
    // gives the green selection; an out-of-range one has become 0 by now and gives the pink.
    CurrentSelecterColor =
        CurrentQuestionColorNumber == 1 ? SelecterColorGreen : SelecterColorPinck;
    pushAppearanceToGrid();
}

// Derives the colours the grid draws with and copies them to `gridShare`. It repaints nothing by
// itself: the `apply` methods call the matching `Setup` method of the grid controller afterwards.
void Demarage::pushAppearanceToGrid() {
    if (!gridShare)
        return;
    // The cell colour follows the background's index but has its own array, which may be shorter.
    // Out of range means white here, not entry 0 as in `pick`, and the index itself is left alone
    // because the background still uses it.
    const Colour cell =
        CurrentBackgroundColorNumber >= 0 &&
                static_cast<std::size_t>(CurrentBackgroundColorNumber) < MyCellColors.size()
            ? MyCellColors[static_cast<std::size_t>(CurrentBackgroundColorNumber)]
            : Colour{1, 1, 1, 1};
    // This one test switches the selection tint, the unmarked letter colour and the check on the
    // right-letter colour, so the three change together.
    const bool dark = luminance(cell) < 0.2f;
    gridShare->CurrentCellColor = cell;
    // On a dark cell the light selection colours would swallow the letters.
    gridShare->CurrentSelecterColor =
        dark ? mix(cell, CurrentSelecterColor, 0.25f) : CurrentSelecterColor;
    // Right, wrong (grey) and not yet marked letters must stay apart on the
    // cell, each readable on it.
    const Colour unmarked = dark ? Colour{0.93f, 0.95f, 0.98f, 1} : Colour{0.11f, 0.16f, 0.27f, 1};
    const Colour wrong = readableOn(grid::kWrongGrey, cell);
    Colour right = readableOn(CurrentFontReponceColor, cell);
    // On a dark cell the player's colour, once adjusted by `readableOn`, may land within 0.3 of
    // the pale unmarked letters or of the wrong grey. Marking would then hardly show, so amber
    // takes its place. On other cells the adjusted choice is kept.
    if (dark && (distance(right, unmarked) < 0.3f || distance(right, wrong) < 0.3f))
        right = readableOn(Colour{0.98f, 0.78f, 0.30f, 1}, cell);
    gridShare->CurrentFontReponceColor = right;
    gridShare->unmarkedLetterColour = unmarked;
    gridShare->wrongLetterColour = wrong;
    // What a hint wrote, apart from what the player typed.
    Colour revealed = readableOn(Colour{0.55f, 0.25f, 0.70f, 1}, cell);
    // Hinted letters are violet unless the right-letter colour is nearly the same, as when the
    // player has picked a violet for letters; then they turn orange. The test needs the final
    // value of `right`, so it comes after the amber replacement.
    if (distance(revealed, right) < 0.3f)
        revealed = readableOn(Colour{0.85f, 0.35f, 0.10f, 1}, cell);
    gridShare->revealedLetterColour = revealed;
    gridShare->CurrentQuestionColor = CurrentQuestionColor;
    gridShare->CurrentBackgroundColor = CurrentBackgroundColor;
    gridShare->CurrentFlecheColor = CurrentFlechesColor;
    gridShare->CurrentFont = CurrentFonts;
}

// Sets the pattern for the five `apply` methods: keep the number, resolve it, store it, push to
// the share, then repaint. The push has to precede the repaint, because the grid controller takes
// its colours from that share.
void Demarage::applyQuestionColor(int32_t index) {
    CurrentQuestionColorNumber = index;
    CurrentQuestionColor = pick(MyChabakaColors, CurrentQuestionColorNumber);
    // Stores the index as passed, not as `pick` repaired it; `restoreAppearance` runs it through
    // `pick` again at the next start.
    storeInt(kKeyQuestionColor, index);
    pushAppearanceToGrid();
    if (instintiateCareaux)
        instintiateCareaux->SetupColorQuestions();
}

void Demarage::applyBackgroundColor(int32_t index) {
    CurrentBackgroundColorNumber = index;
    CurrentBackgroundColor = pick(MyChabakaColors, CurrentBackgroundColorNumber);
    storeInt(kKeyBackgroundColor, index);
    // The background number also selects the cell colour, so this push works out the letter and
    // selection colours anew as well.
    pushAppearanceToGrid();
    if (instintiateCareaux)
        instintiateCareaux->SetupColorBackground();
}

void Demarage::applyFlecheColor(int32_t index) {
    CurrentFlecheColorNumber = index;
    CurrentFlechesColor = pick(MyFlecheColors, CurrentFlecheColorNumber);
    storeInt(kKeyFlecheColor, index);
    pushAppearanceToGrid();
    if (instintiateCareaux)
        instintiateCareaux->SetupColorFleche();
}

void Demarage::applyFont(int32_t index) {
    CurrentFontNumber = index;
    CurrentFonts = pick(MyFonts, CurrentFontNumber);
    storeInt(kKeyFont, index);
    pushAppearanceToGrid();
    if (instintiateCareaux)
        instintiateCareaux->SetupFonts();
}

void Demarage::applyFontColor(int32_t index) {
    CurrentFontColorNumber = index;
    // Keeps the player's choice unadjusted; the readable variant goes to the share alone. A later
    // change of cell colour therefore starts again from the real choice, not from an already
    // shifted one.
    CurrentFontReponceColor = pick(MyFontsColors, CurrentFontColorNumber);
    storeInt(kKeyFontColor, index);
    pushAppearanceToGrid();
    if (instintiateCareaux)
        instintiateCareaux->SetupColorFont();
}

// ---- screens ----------------------------------------------------------

void Demarage::Play_All() {
    if (Persistent* p = state())
        p->typeChabaka = TypeChabaka::All;
    setActive(TypeChabakaPanael, true);
    setActive(Menu1, false);
}

void Demarage::OrderlyPlaying() {
    clickSound();
    LevelNumber() = 0;
}

void Demarage::PlayOnline() {
    if (Persistent* p = state())
        p->typeChabaka = TypeChabaka::OnLine;
    setActive(loobyManager_panel, true);
    setActive(loobyManager_scripte, true);
    setActive(Menu1, false);
}

void Demarage::HomeBlocPanel() {
    setActive(Menu1, true);
    setActive(TypeChabakaPanael, false);
}

// Tells whether a level has a playable grid of this number. A level with 21 entries has stages 1
// to 20; a missing state or unknown level has none.
bool Demarage::stageOfLevel(int level, int32_t grid) const {
    Persistent* p = state();
    if (!p || level < 0 || static_cast<std::size_t>(level) >= p->chabakaData.level.size())
        return false;
    const std::size_t grids = p->chabakaData.level[static_cast<std::size_t>(level)].chabaka.size();
    // Grid 0 of a level is never played (no stage opens it, no mode draws it):
    // a button for it would stay locked and keep the bloc from ever filling.
    return grid >= 1 && static_cast<std::size_t>(grid) < grids;
}

// Counts buttons, not grids: a grid without a button in `sliders` is left out, and empty slots are
// skipped.
int Demarage::stagesOfLevel(int level) const {
    int n = 0;
    for (const StageManager* s : sliders)
        if (s && stageOfLevel(level, s->ChabakaN))
            ++n;
    return n;
}

void Demarage::showStagesOfLevel(int level) {
    for (StageManager* s : sliders)
        if (s)
            s->node().setActive(stageOfLevel(level, s->ChabakaN));
}

void Demarage::openBloc(int k) {
    Persistent* p = state();
    // Blocs are numbered from 1 and levels from 0, so bloc 3 opens level 2. A refused bloc leaves
    // the level and the panels as they were.
    if (k < 1 || k > 7 || !p || static_cast<std::size_t>(k) > p->chabakaData.level.size()) {
        log::error("No level " + std::to_string(k - 1) + " in the content for its bloc");
        return;
    }
    LevelNumber() = k - 1;
    // Buttons first, so that only the shown ones refresh when the list appears.
    showStagesOfLevel(LevelNumber());
    setActive(stagesPanel, true);
    setActive(TypeChabakaPanael, false);
}

void Demarage::Stages_To_Type() {
    LevelNumber() = 0;
    setActive(stagesPanel, false);
    setActive(TypeChabakaPanael, true);
}

void Demarage::ResetType() {
    if (Persistent* p = state())
        p->typeChabaka = TypeChabaka::All;
}

void Demarage::ResetBlocsSelected() {
    LevelNumber() = 0;
}

// The common way out of a grid, to the menu or to the stage list. The grid is cleared before
// progress is copied, and its panel is hidden after that.
void Demarage::leaveGrid(bool toMenu) {
    clickSound();
    // Back to the list with a score to count up: the advert would hide the
    // count-up and the unlock, so it comes once they end (Stages.cpp).
    Persistent* ps = state();
    // The record of the stage last clicked, looked up on the current level. It stays null when
    // going to the menu, when no stage was clicked or when there is no state, and then nothing
    // delays the advert.
    const ChabakaInfo* left =
        !toMenu && LastStageClicked && ps
            ? findChabakaInfo(ps->playerData, LevelNumber(), LastStageClicked->ChabakaN)
            : nullptr;
    const bool countUp =
        left && stageScore(left->TotalCharacters, left->TotalCorrectCharacters) >= 1;
    // The flag is set only when an advert is ready; otherwise neither branch runs and leaving goes
    // on without one.
    if (social::GoogleAds* a = ads(); a && a->interstitialReady()) {
        if (countUp)
            interstitialAfterCountUp = true;
        else
            a->ShowInterstitial();
    }
    setActive(SettingMenu, false);
    setActive(SettingMenu_Online, false);
    // `ClearGrid` first applies key presses still waiting for their click, so it must come before
    // the cloud copy below or the last letters could be left out of it.
    if (instintiateCareaux)
        instintiateCareaux->ClearGrid();
    Persistent* p = state();
    if (p && p->play_Method == Play_Method::With_Internet && copyProgressToCloud)
        copyProgressToCloud();
    setActive(GrandChabakaPanel, false);
    if (toMenu) {
        setActive(stagesPanel, false);
        setActive(Menu1, true);
    } else {
        setActive(stagesPanel, true);
    }
}

void Demarage::Chabaka_To_Menu() {
    leaveGrid(true);
}

void Demarage::Chabaka_To_Stages() {
    leaveGrid(false);
}

void Demarage::From_Lobby_To_Menu2() {
    setActive(Menu1, true);
    setActive(SettingMenu_Online, false);
    setActive(LobbyManager_Panel, false);
    setActive(roomControllerObject, false);
    setActive(winerControllerObject, false);
}

// Decides what the home button does. Until the stored rating text is "Rated", it opens the rating
// panel from week 17 of the year on; in week 16 or earlier it leaves the grid. It runs on each
// enabling, so the button follows the stored text.
void Demarage::Setup_Home_Button() {
    Rate = settings ? settings->getString(kKeyRate) : std::string{};
    if (!Home_MenuSetting_Horline)
        return;
    auto& click = Home_MenuSetting_Horline->onClick;
    // Old listeners go first; otherwise each enabling would add one more and a single press would
    // act several times.
    click.removeAllListeners();
    // The listener holds a handle and looks the object up at the click, so a press after this
    // object is gone does nothing.
    Handle<Demarage> self = handleAs<Demarage>();
    if (Rate != "Rated" && week > 16) {
        click.addListener([self] {
            if (Demarage* d = self.get())
                d->View_Rating_panel();
        });
        return;
    }
    bindHomeToLeave();
}

void Demarage::bindHomeToLeave() {
    if (Home_MenuSetting_Horline)
        bindLeaveGrid(*Home_MenuSetting_Horline);
}

void Demarage::bindLeaveGrid(ui::Button& button) {
    auto& click = button.onClick;
    click.removeAllListeners();
    Handle<Demarage> self = handleAs<Demarage>();
    Persistent* p = state();
    // The mode is read now, not at the click: the listener keeps the destination fixed here. After
    // a change of `typeChabaka` the button has to be bound again to follow it.
    const TypeChabaka mode = p ? p->typeChabaka : TypeChabaka::All;
    // Random and Today go back to the main menu, the other modes to the stage list.
    const bool toMenu = mode == TypeChabaka::Random || mode == TypeChabaka::Today;
    click.addListener([self, toMenu] {
        if (Demarage* d = self.get()) {
            if (toMenu)
                d->Chabaka_To_Menu();
            else
                d->Chabaka_To_Stages();
        }
    });
}

void Demarage::View_Hide_SettingPanel() {
    setActive(Setting_Panel, !shown(Setting_Panel));
}

void Demarage::View_Hide_Score() {
    // Score and chat exclude each other: opening either one first hides the other.
    setActive(Chat_Panel, false);
    setActive(score_Panel, !shown(score_Panel));
}

void Demarage::View_Hide_Chat() {
    setActive(score_Panel, false);
    if (shown(Chat_Panel)) {
        setActive(Chat_Panel, false);
        return;
    }
    // Opening the chat also hides `Signe` and empties `Last_Chat`; closing it, above, leaves both
    // alone.
    setActive(Chat_Panel, true);
    setActive(Signe, false);
    if (Last_Chat)
        Last_Chat->text.clear();
}

void Demarage::View_Rating_panel() {
    setActive(Rating_Panel, true);
}

// Puts the resting prompt back before hiding the entry panels, so the next showing does not begin
// with the previous message.
void Demarage::closeAideOu() {
    if (InfoToClickQuestionText) {
        InfoToClickQuestionText->text = kDefaultPrompt;
        InfoToClickQuestionText->shaping.reset(); // stored ready to show
    }
    setActive(InfoToClickQuestion, false);
    setActive(panelClavier, false);
    setActive(TashihPanel, false);
}

// Fills the report panel from the shared level, grid and clue numbers. Level 2 and clue 4 appear
// as 3 and 5, yet `Upload_Error` sends 2 and 4.
void Demarage::Send_Error() {
    // Shown as the player counts them: level and clue from 1, the grid as its
    // stage; the report stores the numbers as they are.
    if (Level_NumberText)
        Level_NumberText->text = std::to_string(LevelNumber() + 1);
    if (Chabaka_NumberText) {
        // The displayed stage number is worked out from the content, so without a state the raw
        // grid number is shown.
        const Persistent* p = state();
        Chabaka_NumberText->text = std::to_string(
            p ? shownGridNumber(p->chabakaData, LevelNumber(), ChabakaNumber()) : ChabakaNumber());
    }
    if (Question_NumberText)
        Question_NumberText->text = std::to_string(QN + 1);
    if (Question_Text) {
        // Shaped as it is drawn, line by line, so a long clue wraps in reading order.
        Question_Text->shaping = text::ShapeOptions{.tashkeel = true, .hinduNumbers = true};
        Question_Text->text = QError;
    }
    // Opening the panel uses up the request, so the flag is lowered here.
    PlayerWhantSendError() = false;
    setActive(Error_Sender_Panel, true);
}

void Demarage::Upload_Error() {
    Persistent* p = state();
    social::ErrorReportInput in;
    if (p)
        in.email = p->account.UserEmail.get();
    in.level = LevelNumber();
    in.grid = ChabakaNumber();
    in.clueNumber = std::to_string(QN);
    in.comment = inputField_Eroor ? inputField_Eroor->text() : std::string{};
    in.question = QError;
    in.answer = AError;
    // The report is built before the input field is emptied below, since the player's comment is
    // read from that field.
    const Error report = social::makeError(in);
    const std::string userName = p ? p->account.UserName.get() : std::string{};
    if (inputField_Eroor)
        inputField_Eroor->setText("");
    // The panel closes and the comment is cleared whether or not sending succeeds; the notice is
    // what tells the player the outcome.
    setActive(Error_Sender_Panel, false);
    // The write itself is not waited for; the player hears whether it went out.
    Status sent = services ? social::uploadError(*services, userName, report)
                           : Status::failure("no database in this run");
    if (!services)
        log::error("error report not sent: no database in this run"); // the upload logs its own
    // "Thank you, your report is on its way" / "The report could not be sent"
    if (notify)
        notify(sent ? "\u0634\u0643\u0631\u064B\u0627\u060C \u0623\u064F\u0631\u0633\u0650\u0644 "
                      "\u0628\u0644\u0627\u063A\u0643"
                    : "\u062A\u0639\u0630\u0651\u0631 \u0625\u0631\u0633\u0627\u0644 "
                      "\u0627\u0644\u0628\u0644\u0627\u063A");
}

void Demarage::openLink(const std::string& address) {
    if (address.empty())
        return;
    // An `openAddress` function set on this object replaces the platform's opener, and its result
    // is not checked, so no failure notice follows.
    if (openAddress) {
        openAddress(address);
        return;
    }
    // The `chabaka::` prefix is needed: inside this class the plain name means the member tested
    // above.
    if (Status s = chabaka::openAddress(address); !s) {
        log::error("Address not opened: " + s.error());
        // "The page could not be opened: no browser was found"
        if (notify)
            notify("\u062A\u0639\u0630\u0651\u0631 \u0641\u062A\u062D "
                   "\u0627\u0644\u0635\u0641\u062D\u0629: "
                   "\u0644\u0645 \u064A\u064F\u0639\u062B\u0631 \u0639\u0644\u0649 "
                   "\u0645\u062A\u0635\u0641\u062D");
    }
}

void Demarage::Rating() {
    // The store address comes from the state, so without one the button does nothing; an empty
    // address is dropped by `openLink`.
    if (Persistent* p = state())
        openLink(p->LinkApp);
}

void Demarage::More() {
    openLink(moreAddress);
}

void Demarage::privacy() {
    openLink(privacyAddress);
}

void Demarage::Youtube() {
    openLink(youtubeAddress);
}

void Demarage::ToPersistent() {
    engine().loadScene("Persistent");
}

void Demarage::Quitt() {
    engine().quit();
}

} // namespace chabaka::menus
