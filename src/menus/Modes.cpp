/*
 * Chooses a grid for each of three solo modes from the loaded content and the player's progress,
 * and prepares the screen that plays it. The choice travels through shared state: a handler writes
 * the level and grid numbers into PlayState and the mode into typeChabaka. The day and random
 * handlers then bind the home button, show the grid screen and call SetupPref, which reads those
 * values back to look up the grid and its progress record. They must therefore be written first.
 * The week's handler stops at the stage list instead, with the chosen stage unlocked.
 */
#include "menus/Modes.h"

#include "core/CellKinds.h"
#include "core/Persistent.h"
#include "core/Progress.h"
#include "grid/InstintiateCareaux.h"
#include "grid/PanZoom.h"
#include "menus/Demarage.h"
#include "menus/Stages.h"
#include "platform/device/Log.h"
#include "platform/engine/Node.h"
#include "platform/engine/Wiring.h"
#include "platform/ui/Layout.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"

#include <algorithm>

namespace chabaka::menus {
namespace {

// Accepts a null node, so optional or unwired nodes need no check at the call sites.
void setActive(Node* n, bool on) {
    if (n)
        n->setActive(on);
}

// Uses the controller's own state when there is a controller, else the process-wide one; callers
// still check the result for null.
Persistent* stateOf(const Demarage* d) {
    return d ? d->state() : Persistent::instance();
}

// The first grid of the range a draw in this level uses, and its last.
std::pair<int32_t, int32_t> drawRange(const ChabakaData& content, std::size_t level) {
    // Both ends are inclusive and index 0 is never in the range. The last level stops one short of
    // its final entry, which is the grid of the day: 10 grids give 1..8. With two grids or fewer
    // the end falls below 1 and the range is empty. Other levels get 1..100 whatever their size,
    // so callers must also check against the real grid count.
    const bool last = level + 1 == content.level.size();
    if (!last)
        return {1, 100};
    return {1, static_cast<int32_t>(content.level[level].chabaka.size()) - 2};
}

} // namespace

// The final grid of the final level: with 3 levels, the last holding 10 grids, this is level 2,
// grid 9. Nothing is returned when there is no level or the last one is empty.
std::optional<GridRef> gridOfTheDay(const ChabakaData& content) {
    if (content.level.empty() || content.level.back().chabaka.empty())
        return std::nullopt;
    return GridRef{static_cast<int32_t>(content.level.size()) - 1,
                   static_cast<int32_t>(content.level.back().chabaka.size()) - 1};
}

std::optional<GridRef> gridOfTheWeek(const ChabakaData& content) {
    // Walks from the last level down to level 1 and takes the first with at least 7 grids; level 0
    // is never considered. The pick is the seventh grid from the end, so 10 grids give index 3.
    for (std::size_t l = content.level.size(); l-- > 1;) {
        const std::size_t n = content.level[l].chabaka.size();
        if (n >= 7)
            return GridRef{static_cast<int32_t>(l), static_cast<int32_t>(n) - 7};
    }
    return std::nullopt;
}

std::vector<GridRef> randomCandidates(const ChabakaData& content, const PlayerData& progress) {
    std::vector<GridRef> out;
    for (std::size_t l = 0; l < content.level.size(); ++l) {
        const auto [first, last] = drawRange(content, l);
        const auto grids = static_cast<int32_t>(content.level[l].chabaka.size());
        // The second bound matters for levels holding fewer grids than the nominal 100.
        for (int32_t g = first; g <= last && g < grids; ++g) {
            const ChabakaInfo* info = findChabakaInfo(progress, static_cast<int32_t>(l), g);
            // A grid without a progress record is left out, just like a finished one.
            if (info && !isComplete(*info))
                out.push_back({static_cast<int32_t>(l), g});
        }
    }
    return out;
}

std::optional<GridRef> drawRandomGrid(const ChabakaData& content, const PlayerData& progress,
                                      std::mt19937& rng) {
    const std::vector<GridRef> candidates = randomCandidates(content, progress);
    if (candidates.empty())
        return std::nullopt;
    std::vector<double> weights;
    weights.reserve(candidates.size());
    for (const GridRef& c : candidates) {
        const auto [first, last] = drawRange(content, static_cast<std::size_t>(c.level));
        // Each grid weighs one over the length of its level's range, not over the number of grids
        // still unfinished. With 12 grids in the last level its range is 1..10 and each weighs
        // 0.1, against 0.01 elsewhere, so 10 unfinished grids there are as likely in total as 100
        // in another level. As a level is completed, its share of the draw shrinks. The length is
        // at least 1, since a candidate can only come from a non-empty range.
        weights.push_back(1.0 / static_cast<double>(last - first + 1));
    }
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    return candidates[pick(rng)];
}

// ---- grid of the day --------------------------------------------------

bool playToday::recompute() {
    Persistent* p = stateOf(demarage);
    const auto day = p ? gridOfTheDay(p->chabakaData) : std::nullopt;
    // On failure Last_Level and Last_chabaka keep their earlier values, so callers must test the
    // result before using them.
    if (!day)
        return false;
    Last_Level = day->level;
    Last_chabaka = day->grid;
    return true;
}

void playToday::OnEnable() {
    if (!recompute()) {
        chabaka_Today = State::Empty;
        if (text)
            text->text = kTodayEmpty;
        return;
    }
    // Not null here: recompute fails when there is no state.
    Persistent* p = stateOf(demarage);
    const ChabakaInfo* info = findChabakaInfo(p->playerData, Last_Level, Last_chabaka);
    // A missing progress record counts as not filled.
    chabaka_Today = info && isComplete(*info) ? State::Filled : State::Empty;
    if (text)
        text->text = chabaka_Today == State::Filled ? kTodayFilled : kTodayEmpty;
}

void playToday::PlayToday() {
    if (!demarage || !recompute()) {
        log::error("No grid of the day in the content");
        return;
    }
    // Numbers and mode come before Setup_Home_Button, which binds for the current mode, and before
    // SetupPref, which looks the grid up by these numbers.
    PlayState::LevelNumber() = Last_Level;
    PlayState::ChabakaNumber() = Last_chabaka;
    if (Persistent* p = demarage->state())
        p->typeChabaka = TypeChabaka::Today;
    demarage->Setup_Home_Button();
    setActive(demarage->GrandChabakaPanel, true);
    if (RdmPref* opener = demarage->rdmPref) {
        // Relies on the state found by the last OnEnable; a grid already filled then opens with
        // the flag off.
        opener->We_Can_Show_Tween = chabaka_Today == State::Empty;
        opener->SetupPref();
    }
    setActive(menuPanel, false);
}

// ---- grid of the week -------------------------------------------------

void playWeak::OnEnable() {
    setActive(sliderObject, false);
}

void playWeak::PlayWeak() {
    setActive(sliderObject, true);
    Persistent* p = stateOf(demarage);
    const auto week = p ? gridOfTheWeek(p->chabakaData) : std::nullopt;
    // A week's grid implies that p is not null, so p needs no check of its own below.
    if (!week || !demarage)
        return;
    PlayState::LevelNumber() = week->level;
    PlayState::ChabakaNumber() = week->grid;
    p->typeChabaka = TypeChabaka::Weak;
    demarage->showStagesOfLevel(week->level);
    StageManager* stage = nullptr;
    // Buttons are indexed by grid number. Without one for this grid the list still opens, but
    // LastStageClicked becomes null and nothing is unlocked or scrolled to.
    if (static_cast<std::size_t>(week->grid) < demarage->sliders.size())
        stage = demarage->sliders[static_cast<std::size_t>(week->grid)];
    else
        log::error("No stage button for grid " + std::to_string(week->grid));
    setActive(stagePanel, true);
    demarage->LastStageClicked = stage;
    if (stage) {
        // Open whatever its lock, after the refresh that showing the list ran;
        // shown even when it is a grid the list leaves out.
        stage->node().setActive(true);
        stage->opened = true;
        if (stagePanel)
            if (auto* mover = stagePanel->getComponentInChildren<ScrollMover>()) {
                // The target counts from 1, so 5 means sliders[4]. Zero or a value past the end
                // falls back to the stage itself; a negative one does too, as the cast makes it
                // huge.
                const auto at = static_cast<std::size_t>(stage->target);
                mover->target =
                    at >= 1 && at <= demarage->sliders.size() ? demarage->sliders[at - 1] : stage;
                mover->go = true;
            }
    }
    setActive(menuPanel, false);
}

// ---- random grid ------------------------------------------------------

void Play_Random::PlayRandom() {
    Persistent* p = stateOf(demarage);
    if (!p || !demarage)
        return;
    const auto drawn = drawRandomGrid(p->chabakaData, p->playerData, rng);
    if (!drawn) {
        // Nothing has been written to the play state yet, so the menu stays up with its previous
        // values and only the notice appears.
        log::debug("No unfinished grid left to draw");
        setActive(noneLeft, true);
        return;
    }
    PlayState::LevelNumber() = drawn->level;
    PlayState::ChabakaNumber() = drawn->grid;
    p->typeChabaka = TypeChabaka::Random;
    demarage->Setup_Home_Button();
    setActive(demarage->GrandChabakaPanel, true);
    if (RdmPref* opener = demarage->rdmPref) {
        // Drawn grids are always unfinished, so the flag needs no test here.
        opener->We_Can_Show_Tween = true;
        opener->SetupPref();
    }
    setActive(menuPanel, false);
}

// ---- the grid opener --------------------------------------------------

void RdmPref::SetupPref() {
    Persistent* p = stateOf(demarage);
    if (!p)
        return;
    // May be null when the numbers match no grid; the steps below that need the grid check for it.
    chabaka = findChabaka(p->chabakaData, PlayState::LevelNumber(), PlayState::ChabakaNumber());
    // Bound for this grid's mode: a binding made for an earlier grid of
    // another mode would lead home to the wrong screen.
    if (demarage)
        demarage->Setup_Home_Button();
    // A room's record comes from Persistent, which must look it up before the pointer is read; the
    // other modes find theirs by level and grid number.
    if (p->typeChabaka == TypeChabaka::OnLine) {
        p->Find_Current_ChabakaInfo();
        chabakaInfo = p->Current_ChabakaInfo;
        setActive(Setting_Online, true);
        setActive(Setting, false);
    } else {
        setActive(Setting, true);
        setActive(Setting_Online, false);
        chabakaInfo =
            findChabakaInfo(p->playerData, PlayState::LevelNumber(), PlayState::ChabakaNumber());
        // Prepares a record that has no saved letters: a grid with 40 letter cells gets 40 empty
        // strings, a total of 40 and 0 correct. A record that already has letters is left alone,
        // otherwise reopening a grid would wipe the player's entries.
        if (chabakaInfo && chabaka && chabakaInfo->CharactersSaved.absent()) {
            const int32_t n = countSetupLetterCells(*chabaka);
            chabakaInfo->CharactersSaved = std::vector<std::string>(static_cast<std::size_t>(n));
            chabakaInfo->TotalCharacters = n;
            chabakaInfo->TotalCorrectCharacters = 0;
        }
    }
    setActive(ChabakaPanel, true);
    if (demarage)
        setActive(demarage->TashihPanel, false);
    grid::InstintiateCareaux* g = instintiateCareaux;
    if (g && chabaka && chabaka->HorizontalCareaux > 0 && scroll && g->layout) {
        // Fit the grid to the view's width; pan and zoom starts from this reference.
        const float viewWidth = scroll->node().size().x;
        const float cell = g->layout->cellSize.x + g->layout->spacing.x;
        // The cell step includes the spacing, and the ratio is capped at 1 so small grids are not
        // enlarged at this stage. In a 600 wide view with a step of 100, 10 columns give 0.6 and a
        // final scale of 0.78; 4 columns give 1.5, capped to 1, and end at 1.3. When the
        // surrounding test fails, the previous ParentLocalScale stays in use.
        const float fit =
            std::min(1.0f, viewWidth / (cell * static_cast<float>(chabaka->HorizontalCareaux)));
        ParentLocalScale = {fit * 1.3f, fit * 1.3f};
    }
    if (panZoom) {
        panZoom->setEnabled(true);
        panZoom->ParentLocalScale = ParentLocalScale;
        panZoom->Start();
    }
    if (scroll && ChabakaPanel)
        scroll->setContent(ChabakaPanel);
    if (ChabakaPanel)
        ChabakaPanel->rect().anchoredPosition = {0, 0};
    if (g) {
        g->setEnabled(true);
        // Set before PortNormal so that it is in place during the call, and again afterwards so
        // that the grid controller ends with the opener's value whatever the call did to it.
        g->We_Can_Show_Tween = We_Can_Show_Tween;
        g->PortNormal();
        g->We_Can_Show_Tween = We_Can_Show_Tween;
    }
}

void playToday::checkWiring() const {
    requireWired(*this, "playToday",
                 {{"text", text}, {"menuPanel", menuPanel}, {"demarage", demarage}});
}

void playWeak::checkWiring() const {
    requireWired(*this, "playWeak",
                 {{"stagePanel", stagePanel},
                  {"menuPanel", menuPanel},
                  {"sliderObject", sliderObject},
                  {"demarage", demarage}});
}

void Play_Random::checkWiring() const {
    requireWired(*this, "Play_Random",
                 {{"menuPanel", menuPanel}, {"noneLeft", noneLeft}, {"demarage", demarage}});
}

// Setting_Online is not listed, so it may stay null; SetupPref only passes it to setActive, which
// accepts that.
void RdmPref::checkWiring() const {
    requireWired(*this, "RdmPref",
                 {{"ChabakaPanel", ChabakaPanel},
                  {"Setting", Setting},
                  {"instintiateCareaux", instintiateCareaux},
                  {"panZoom", panZoom},
                  {"scroll", scroll},
                  {"demarage", demarage}});
}

} // namespace chabaka::menus
