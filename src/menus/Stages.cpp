/*
 * Turns the stored progress into what the level and stage buttons show, and runs the sequence
 * after a grid is left. A press on a stage stores it in LastStageClicked and opens the grid; when
 * that stage is enabled again it finds itself there and counts its score up instead of drawing it
 * at once. At 100, delayed calls then go through UnlockNextLevel to AdsAfterSameTime, which clears
 * LastStageClicked. Buttons share state through their `opened` flags: one button sets the flag of
 * the next, and that one's Update shows it.
 */
#include "menus/Stages.h"

#include "core/Persistent.h"
#include "core/Progress.h"
#include "menus/Demarage.h"
#include "menus/Modes.h"
#include "platform/device/Log.h"
#include "platform/engine/Node.h"
#include "platform/engine/Wiring.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "social/GoogleAds.h"

#include <string>

namespace chabaka::menus {
namespace {

void setActive(Node* n, bool on) {
    if (n)
        n->setActive(on);
}

// A total of 0 counts as unfinished, so an empty record cannot help to fill a bloc.
bool complete(int32_t total, int32_t correct) {
    return total != 0 && correct >= total;
}

std::string percent(int value, const char* sep) {
    return std::to_string(value) + sep + "%";
}

void interstitialIfAllowed(Demarage* d) {
    if (!d)
        return;
    Persistent* p = d->state();
    social::GoogleAds* a = d->ads();
    // The advert of leaving the grid, held back until now, takes the place of
    // this one: one advert once the count-up is over, not two in a row.
    if (d->interstitialAfterCountUp) {
        // Cleared even when no advert is ready, so the held-back one is tried once and
        // ScrollMover::OnDisable does not show it again.
        d->interstitialAfterCountUp = false;
        if (a && a->interstitialReady())
            a->ShowInterstitial();
        return;
    }
    if (p && p->ads == Ads::Yes && a && a->interstitialReady())
        a->ShowInterstitial();
}

} // namespace

int32_t stageScore(int32_t total, int32_t correct) {
    if (total == 0 || correct == 0)
        return 0;
    // The product is taken in 64 bits so that correct × 100 cannot overflow. Truncation keeps 100
    // for finished grids: 199 of 200 gives 99.
    return static_cast<int32_t>((static_cast<int64_t>(correct) * 100) / total);
}

// ---- LevelSlider ------------------------------------------------------

bool LevelSlider::levelExists() const {
    Persistent* p = demarage ? demarage->state() : Persistent::instance();
    // The sign test comes before the cast, since a negative Number would become a huge index.
    return p && Number >= 0 && Number <= 6 &&
           static_cast<std::size_t>(Number) < p->chabakaData.level.size();
}

void LevelSlider::OnClickLevel() {
    if (!opened && onLockedPress)
        onLockedPress();
    if (!opened || !demarage || Number < 0 || Number > 6 || !levelExists())
        return;
    // Number counts from 0 and openBloc from 1.
    demarage->openBloc(Number + 1);
}

void LevelSlider::show(float v) {
    valeur = v;
    if (slider)
        slider->setValue(v, false);
    if (Conter)
        Conter->text = percent(static_cast<int>(v), " ");
}

void LevelSlider::OnEnable() {
    // The totals are copied out here because fill() runs over many frames; it works on this
    // snapshot and holds no reference into the progress records.
    m_filled = false;
    TotalAnswer.clear();
    TotalCorrect.clear();
    Persistent* p = demarage ? demarage->state() : Persistent::instance();
    if (p && Number >= 0) {
        const auto& levels = p->playerData.levelInfos.get();
        if (static_cast<std::size_t>(Number) < levels.size()) {
            for (const ChabakaInfo& info : levels[static_cast<std::size_t>(Number)].chabakaInfos) {
                TotalAnswer.push_back(info.TotalCharacters);
                TotalCorrect.push_back(info.TotalCorrectCharacters);
            }
        }
    }
    startTask(fill());
}

// Counts one grid per frame. The value shown is the number of finished stages, not a share: with
// 20 stages, 19 finished leave it at 19, while the 20th makes it jump to 100.
Task LevelSlider::fill() {
    show(0);
    for (std::size_t i = 0; i < TotalAnswer.size(); ++i) {
        // Only grids the stage list holds count: the bloc fills as its stages do.
        const bool listed = demarage && demarage->stageOfLevel(Number, static_cast<int32_t>(i));
        if (listed && complete(TotalAnswer[i], TotalCorrect[i]))
            show(valeur + 1);
        co_await nextFrame();
    }
    const int stages = demarage ? demarage->stagesOfLevel(Number) : 0;
    // Without the test for stages > 0, a level with no stages would pass as 0 >= 0 and open the
    // next bloc.
    if (stages > 0 && valeur >= static_cast<float>(stages) && levelExists()) {
        show(100);
        if (NextLevel)
            NextLevel->opened = true;
        setActive(NextLocker, false);
    }
    m_filled = true;
}

// Runs every frame because `opened` may be set from outside, by the fill() of the bloc before.
void LevelSlider::Update() {
    // A bloc whose level the content lacks stays locked.
    const bool open = opened && levelExists();
    if (slider)
        slider->node().setActive(open);
    setActive(Locker, !open);
}

// ---- StageManager -----------------------------------------------------

StageManager* StageManager::next() const {
    return NextLevels && NextLevels->hasNode() && NextLevels->node().activeSelf() ? NextLevels
                                                                                  : nullptr;
}

// Looks in the level currently chosen in PlayState, so the same button gives another record once
// the level changes.
const ChabakaInfo* StageManager::record(int32_t grid) const {
    Persistent* p = demarage ? demarage->state() : Persistent::instance();
    if (!p)
        return nullptr;
    return findChabakaInfo(p->playerData, PlayState::LevelNumber(), grid);
}

void StageManager::OnEnable() {
    refresh();
}

// Everything is reset first, so that the early returns below leave a stage without stars, at 0%,
// rather than with values of the level shown before.
void StageManager::refresh() {
    setActive(Start1, false);
    setActive(Start2, false);
    setActive(Start3, false);
    ScoreValue = 0;
    if (points)
        points->text = "0%";
    TotalAnswers = 0;
    TotalCorrectAnswers = 0;
    const ChabakaInfo* info = record(ChabakaN);
    Persistent* p = demarage ? demarage->state() : Persistent::instance();
    // Both are needed: a progress record to score and the grid itself in the content to open.
    const bool gridExists =
        info && p && findChabaka(p->chabakaData, PlayState::LevelNumber(), ChabakaN);
    if (!gridExists) {
        opened = false; // a stage whose grid is missing stays locked
        return;
    }
    const std::string shown =
        std::to_string(shownGridNumber(p->chabakaData, PlayState::LevelNumber(), ChabakaN));
    if (numberText)
        numberText->text = shown;
    if (nameText)
        nameText->text = "\u0634\u0628\u0643\u0629 " + shown; // "Grid n"
    TotalAnswers = info->TotalCharacters;
    TotalCorrectAnswers = info->TotalCorrectCharacters;
    ScoreValue = static_cast<float>(stageScore(TotalAnswers, TotalCorrectAnswers));

    // The predecessor's record, not its refreshed state: the outcome must not
    // depend on the order in which the stages refresh.
    // A predecessor whose grid was just left opens this stage itself, at the
    // end of its count-up.
    bool afterFinished = false;
    // While this holds, the stage stays locked if its own score is 0, although the record before
    // may already say 100; UnlockNextLevel opens it later, with its animation.
    const bool predecessorCounting =
        demarage && demarage->LastStageClicked && demarage->LastStageClicked->NextLevels == this;
    if (ChabakaN > 0 && !predecessorCounting)
        if (const ChabakaInfo* before = record(ChabakaN - 1))
            afterFinished =
                stageScore(before->TotalCharacters, before->TotalCorrectCharacters) >= 100;
    // Grid 1 needs no predecessor. Any other grid opens by its own score or by a finished grid
    // before it: grid 5 at 0 opens if grid 4 has 100, and grid 5 at 30 is open whatever grid 4
    // has.
    if (ChabakaN != 1 && ScoreValue == 0 && !afterFinished) {
        opened = false;
        return;
    }
    opened = true;
    if (demarage && demarage->LastStageClicked == this) {
        // A running count-up is stopped first; a second refresh would otherwise leave two of them
        // writing the same text.
        m_count.stop();
        m_count = startTask(scoreAnimation());
        return;
    }
    light(static_cast<int32_t>(ScoreValue));
    if (points)
        points->text = percent(static_cast<int>(ScoreValue), "");
}

// Draws the final state without animation; a score of 60 lights two stars. At 100 it also opens
// the next stage, which that stage's own refresh would conclude from the record as well.
void StageManager::light(int32_t score) {
    setActive(Start1, score >= 20);
    setActive(Start2, score >= 50);
    setActive(Start3, score >= 100);
    if (score >= 100 && next())
        next()->opened = true;
}

// Shows 1, 2, 3 and so on up to the score, one number per fixed tick. A score of 0 skips the loop
// and goes straight to the advert.
Task StageManager::scoreAnimation() {
    if (!demarage || demarage->LastStageClicked != this)
        co_return;
    int i = 1;
    if (ScoreValue >= 1) {
        for (;;) {
            if (points)
                points->text = percent(i, "");
            co_await fixedTick();
            i += 1;
            if (ScoreValue < static_cast<float>(i))
                break;
            // Tested after the increment, so a star lights together with its number: with a score
            // of 20, i becomes 20, Start1 lights, "20%" is written, and the next step to 21 ends
            // the loop.
            Node* star = i == 20 ? Start1 : i == 50 ? Start2 : i == 100 ? Start3 : nullptr;
            if (star) {
                star->setActive(true);
                demarage->playSound(clip1);
            }
        }
    }
    // A finished grid delays the advert until the unlock has played; any lower score has no unlock
    // to wait for.
    if (ScoreValue >= 100) {
        m_unlock = invoke(1, [this] { UnlockNextLevel(); });
    } else {
        interstitialIfAllowed(demarage);
    }
}

// The sound and the advert follow even when no next stage is shown, as after the last stage of a
// level.
void StageManager::UnlockNextLevel() {
    if (StageManager* n = next()) {
        n->opened = true;
        setActive(n->unlockAnimation, true);
    }
    if (demarage)
        demarage->playSound(clip3);
    m_ads = invoke(1.5, [this] { AdsAfterSameTime(); });
}

void StageManager::AdsAfterSameTime() {
    if (NextLevels) // even one hidden meanwhile
        setActive(NextLevels->unlockAnimation, false);
    // From here on this stage draws its score at once when refreshed, and the next stage judges
    // itself by the record again.
    if (demarage)
        demarage->LastStageClicked = nullptr;
    interstitialIfAllowed(demarage);
}

void StageManager::indexlevelValue() {
    if (!opened && onLockedPress)
        onLockedPress();
    if (!opened || !demarage)
        return;
    // The stage and the grid number must be set before SetupPref, which opens the grid named by
    // PlayState. The level number is taken as already chosen.
    demarage->LastStageClicked = this;
    PlayState::ChabakaNumber() = ChabakaN;
    setActive(demarage->GrandChabakaPanel, true);
    if (RdmPref* opener = demarage->rdmPref) {
        opener->We_Can_Show_Tween = ScoreValue < 100;
        opener->SetupPref();
    }
    setActive(StagePanel, false);
}

// Follows `opened` each frame, whoever set it. Nodes are switched only on a difference; the locker
// is wrong when its state equals `opened`, as it must be the opposite.
void StageManager::Update() {
    if (MyImage) {
        const ui::Sprite& s = opened ? StageOn : StageOff;
        if (s)
            MyImage->sprite = s;
    }
    if (Locker && Locker->activeSelf() == opened)
        Locker->setActive(!opened);
    if (pointsParent && pointsParent->activeSelf() != opened)
        pointsParent->setActive(opened);
}

// ---- ScrollMover ------------------------------------------------------

StageManager* ScrollMover::search() const {
    for (StageManager* s : stageManagers) {
        // Hidden buttons (beyond the level's grids) keep another level's scores.
        if (!s || !s->node().activeSelf() || s->ScoreValue != 100)
            continue;
        const StageManager* n = s->next();
        // Gives the 1-based place to scroll to, or -1 to keep looking. With scores 100, 100, 40
        // the first stage yields -1, the second yields 3, and the third button is returned.
        const int32_t at = !n ? s->target : n->ScoreValue != 100 ? n->target : -1;
        if (at < 1)
            continue;
        if (static_cast<std::size_t>(at) <= stageManagers.size())
            return stageManagers[static_cast<std::size_t>(at - 1)];
        return nullptr;
    }
    return nullptr;
}

void ScrollMover::OnEnable() {
    Persistent* p = demarage ? demarage->state() : Persistent::instance();
    if (!p || p->typeChabaka != TypeChabaka::All)
        return;
    // Cancelling the earlier call leaves one pending search when the list is shown again quickly.
    // The delay comes before the scores are read, as the search relies on what each stage's
    // refresh stored.
    m_search.cancel();
    m_search = invoke(1, [this] {
        if (StageManager* s = search()) {
            target = s;
            go = true;
        }
    });
}

// `go` is taken down before the move, so each search scrolls the list once and the player can
// scroll freely afterwards.
void ScrollMover::LateUpdate() {
    if (!go)
        return;
    go = false;
    if (scrollRect && target && target->hasNode())
        scrollRect->bringToOrigin(target->node());
}

void ScrollMover::OnDisable() {
    target = nullptr;
    go = false;
    // The list left before its count-up ended: the advert held back goes now.
    if (demarage && demarage->interstitialAfterCountUp) {
        // Taken down here too, so that a later count-up does not show the same advert.
        demarage->interstitialAfterCountUp = false;
        if (social::GoogleAds* a = demarage->ads(); a && a->interstitialReady())
            a->ShowInterstitial();
    }
}

// ---- Next_Manager and Menu_Controller ---------------------------------

void Next_Manager::Next() {
    Persistent* p = demarage ? demarage->state() : Persistent::instance();
    const TypeChabaka mode = p ? p->typeChabaka : TypeChabaka::All;
    if (demarage) {
        // These two modes start from the main menu and return there; the others, and a missing
        // state, lead back to the stage list.
        if (mode == TypeChabaka::Random || mode == TypeChabaka::Today)
            demarage->Chabaka_To_Menu();
        else
            demarage->Chabaka_To_Stages();
    }
    setActive(WinerPanel, false);
}

void Menu_Controller::OnEnable() {
    Persistent* p = demarage ? demarage->state() : Persistent::instance();
    setActive(Play_OnLine, p && p->play_Method == Play_Method::With_Internet);
}

void Menu_Controller::Start() {
    Persistent* p = demarage ? demarage->state() : Persistent::instance();
    // A 0 in either level leaves the button as it was, since there is nothing to compare.
    if (!p || p->OldLastLevel == 0 || p->NewLastLevel == 0)
        return;
    const bool same = p->NewLastLevel == p->OldLastLevel && p->NewLastChabaka == p->OldLastChabaka;
    setActive(Load_Btn, !same);
}

void Menu_Controller::Update() {
    Persistent* p = demarage ? demarage->state() : Persistent::instance();
    // Needs the same level and a higher grid: 3/12 to 3/15 shows "1".
    const bool fresh =
        p && p->OldLastLevel == p->NewLastLevel && p->NewLastChabaka > p->OldLastChabaka;
    if (SigneText) {
        const char* value = fresh ? "1" : "0";
        if (SigneText->text != value)
            SigneText->text = value;
    }
    if (anim && anim->activeSelf() != fresh)
        anim->setActive(fresh);
}

void LevelSlider::checkWiring() const {
    requireWired(
        *this, "LevelSlider",
        {{"slider", slider}, {"Conter", Conter}, {"Locker", Locker}, {"demarage", demarage}});
}

// NextLevels is not required here, because the last stage has none.
void StageManager::checkWiring() const {
    requireWired(*this, "StageManager",
                 {{"points", points},
                  {"numberText", numberText},
                  {"nameText", nameText},
                  {"pointsParent", pointsParent},
                  {"Locker", Locker},
                  {"MyImage", MyImage},
                  {"Start1", Start1},
                  {"Start2", Start2},
                  {"Start3", Start3},
                  {"unlockAnimation", unlockAnimation},
                  {"StagePanel", StagePanel},
                  {"demarage", demarage}});
}

void ScrollMover::checkWiring() const {
    requireWired(
        *this, "ScrollMover",
        {{"scrollRect", scrollRect}, {"contentPanel", contentPanel}, {"demarage", demarage}});
}

void Menu_Controller::checkWiring() const {
    requireWired(*this, "Menu_Controller",
                 {{"Play_OnLine", Play_OnLine},
                  {"Load_Btn", Load_Btn},
                  {"Notification", Notification},
                  {"SigneText", SigneText},
                  {"anim", anim},
                  {"demarage", demarage}});
}

} // namespace chabaka::menus
