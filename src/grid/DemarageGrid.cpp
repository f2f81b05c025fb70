/*
 * Runs the typing side of a grid, where the letters of a word gather in an entry strip before they
 * reach the cells. A clue tap lays out the slots in the grid's TashihListToView; typeLetter()
 * plays the key's click, then applyLetter() fills the slot that NumberCharacterToWrite leads to.
 * The PlayState flags decide whether a letter goes to a whole word or to one cell. Completing or
 * confirming a word writes and saves its cells and recounts the totals, while closing drops what
 * was typed. The rest drives the info bubble and the runs that reveal whole grids.
 */
#include "grid/DemarageGrid.h"

#include "core/Persistent.h"
#include "core/PlayState.h"
#include "grid/GridAudio.h"
#include "grid/GridCells.h"
#include "grid/InstintiateCareaux.h"
#include "platform/device/Log.h"
#include "platform/engine/Node.h"
#include "platform/engine/Wiring.h"
#include "platform/text/ArabicShaper.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace chabaka::grid {
namespace {

// A short help, in logical order (shaped as shown): "Touch a clue, then type
// its answer. The star reveals an answer, the cross clears the grid."
constexpr const char* kInfoShown =
    "\u0627\u0644\u0645\u0633 \u062A\u0639\u0631\u064A\u0641\u064B\u0627 \u062B\u0645 "
    "\u0627\u0643\u062A\u0628 \u062C\u0648\u0627\u0628\u0647. \u2605 \u064A\u0643\u0634"
    "\u0641 \u062C\u0648\u0627\u0628\u064B\u0627\u060C \u2715 \u064A\u0645\u0633\u062D "
    "\u0627\u0644\u0634\u0628\u0643\u0629.";
// Display form (visual order): "the one to be answered".
constexpr const char* kInfoClosed =
    // Exact text below: players see it as written
    "\uFEEA\uFEE8\uFECB \uFE94\uFE91\uFE8E\uFE9F\uFEFB\uFE8D \uFEA9\uFE8D\uFEAE\uFEE4\uFEDF\uFE8D";

void logCount(InstintiateCareaux* g) {
    ChabakaInfo* record = g ? g->Current_ChabakaInfo() : nullptr;
    if (record)
        log::debug(std::to_string(record->TotalCorrectCharacters) + "/" +
                   std::to_string(record->TotalCharacters));
    else
        log::debug("0/0");
    log::debug("FFFFFFFFFFFFFFin");
}

} // namespace

void DemarageGrid::checkWiring() const {
    requireWired(*this, "DemarageGrid",
                 {{"panelClavier", panelClavier},
                  {"TashihPanel", TashihPanel},
                  {"TashihText", TashihText},
                  {"tween_Winer", tween_Winer},
                  {"InfoToClickQuestion", InfoToClickQuestion},
                  {"InfoToClickQuestionText", InfoToClickQuestionText},
                  {"instintiateCareaux", instintiateCareaux},
                  {"audio", audio}});
}

Persistent* DemarageGrid::state() const {
    return persistent ? persistent : Persistent::instance();
}

// The setting is stored the other way round: 0 means sound on, and any other value means off.
bool DemarageGrid::soundOn() const {
    return PlayState::Sound() == 0;
}

void DemarageGrid::playSound(const audio::ClipPtr& clip) {
    if (audio)
        audio->play(clip);
}

audio::ClipPtr DemarageGrid::clipDelete() const {
    return audio ? audio->clips().deleteKey : nullptr;
}

audio::ClipPtr DemarageGrid::clipOneCharacter() const {
    return audio ? audio->clips().keyClick : nullptr;
}

void DemarageGrid::confirmEntry() {
    InstintiateCareaux* g = instintiateCareaux;
    if (!g || !keyboardShowing())
        return;
    if (!PlayState::Player_Want_Fill_All_Question() || g->QuestionSelectioné.empty()) {
        closeEntry();
        return;
    }
    CareauxQuestionsManager* selected = g->QuestionSelectioné.front();
    std::vector<std::string> letters;
    // Space slots are dropped because the cells in TextHer have none, while blanks stay as empty
    // strings to hold their place. For example A, blank, space, B becomes A, "", B, so B lands in
    // the third cell.
    for (const std::string& e : g->TashihListToView)
        if (e != kSpaceSlot)
            letters.push_back(e == kBlank ? std::string() : e);
    showKeyboard(false);
    showStrip(false);
    for (std::size_t p = 0; p < selected->TextHer.size(); ++p) {
        CareauxReponcesManager& r = *selected->TextHer[p];
        r.setLetter(p < letters.size() ? letters[p] : std::string());
        r.setBackground(CurrentCellColor);
        r.SaveCharacterText();
    }
    selected->QuestionSelectioned = false;
    g->CalculeTotaleQuestionsCorrect();
    g->ReponcesSelectedToWrite.clear();
    g->QuestionSelectioné.clear();
    setStripText("");
}

bool DemarageGrid::entryOpen() const {
    return keyboardShowing() && instintiateCareaux && instintiateCareaux->playable();
}

// pressKey() takes its letter by value: it can suspend for the length of the click, by which time
// the caller's string may be gone.
void DemarageGrid::typeLetter(const std::string& letter, bool tashkeel, bool hinduNumbers) {
    startTask(pressKey(letter, tashkeel, hinduNumbers));
}

// The press waits for its click in the grid's keeping, so that leaving the
// grid (or hiding the keyboard) during the click applies it rather than
// dropping it with this task.
Task DemarageGrid::pressKey(std::string letter, bool tashkeel, bool hinduNumbers) {
    if (soundOn()) {
        const audio::ClipPtr clip = clipOneCharacter();
        playSound(clip);
        if (clip && clip->length() > 0 && instintiateCareaux) {
            const std::uint64_t key = instintiateCareaux->holdKeyPress(
                [self = handleAs<DemarageGrid>(), letter, tashkeel, hinduNumbers] {
                    if (DemarageGrid* d = self.get())
                        d->applyLetter(letter, tashkeel, hinduNumbers);
                });
            co_await seconds(clip->length());
            // False means the grid ran the held press during the wait; applying it here as well
            // would type the letter twice.
            if (!instintiateCareaux->releaseKeyPress(key))
                co_return; // applied already
        }
    }
    applyLetter(letter, tashkeel, hinduNumbers);
}

void DemarageGrid::applyLetter(const std::string& letter, bool tashkeel, bool hinduNumbers) {
    InstintiateCareaux* g = instintiateCareaux;
    if (!g)
        return;
    if (PlayState::Player_Want_Fill_All_Question()) {
        std::vector<std::string>& list = g->TashihListToView;
        const auto n = static_cast<int32_t>(list.size());
        // The cursor names the last slot dealt with, so it moves on before the write. The loop
        // then pushes it past filled and space slots: with A, blank, space, blank and the cursor
        // at -1, the first letter goes to slot 1 and the second skips the space to slot 3.
        g->NumberCharacterToWrite += 1;
        for (int32_t i = 0; i < n; ++i) {
            if (i != g->NumberCharacterToWrite)
                continue;
            if (list[static_cast<std::size_t>(i)] == kBlank) {
                list[static_cast<std::size_t>(i)] = letter;
                setStripText(
                    text::shape(g->entryText(),
                                text::ShapeOptions{tashkeel, hinduNumbers, text::Direction::Auto}));
            } else {
                g->NumberCharacterToWrite += 1;
            }
        }
        bool blankLeft = false;
        for (const std::string& e : list)
            blankLeft = blankLeft || e == kBlank;
        CareauxQuestionsManager* selected =
            g->QuestionSelectioné.empty() ? nullptr : g->QuestionSelectioné.front();
        // The word is done when the cursor reaches the last slot, or earlier if the rest was
        // filled already: with blank, blank, C the second letter leaves the cursor at 1 of 3 slots
        // but no blank.
        if (g->NumberCharacterToWrite >= n - 1 || !blankLeft) {
            showKeyboard(false);
            showStrip(false);
            std::string word;
            for (const std::string& e : list)
                if (e != kSpaceSlot)
                    word += e;
            if (selected) {
                for (std::size_t p = 0; p < selected->TextHer.size(); ++p) {
                    CareauxReponcesManager& r = *selected->TextHer[p];
                    // Takes one code point per cell, so each list entry has to be a single code
                    // point for the letters to stay in step with the cells.
                    r.setLetter(utf8::substr(word, p, 1));
                    r.setBackground(CurrentCellColor);
                    r.SaveCharacterText();
                }
            }
            g->CalculeTotaleQuestionsCorrect();
        }
        if (selected)
            selected->QuestionSelectioned = false;
    } else if (PlayState::Player_Want_Fill_One_Char()) {
        // One-cell entry needs no slot list: the letter goes straight to the cell chosen in
        // CareauxReponcesManager::ClickSupprime(), and the keyboard closes after this one letter.
        CareauxReponcesManager* cell = Character_To_Writ;
        showKeyboard(false);
        showStrip(false);
        if (cell) {
            cell->setLetter(letter);
            cell->setBackground(CurrentCellColor);
            cell->SaveCharacterText();
        }
        g->CalculeTotaleQuestionsCorrect();
    }
}

namespace {
// Solved clues have nothing left to type: moving passes them by.
bool solved(const CareauxQuestionsManager& q) {
    if (q.TextHer.empty())
        return false;
    for (const CareauxReponcesManager* cell : q.TextHer)
        if (!cell || cell->mark() != LetterMark::Right)
            return false;
    return true;
}
} // namespace

bool DemarageGrid::moveToClue(int step) {
    InstintiateCareaux* g = instintiateCareaux;
    if (!g)
        return false;
    const auto& clues = g->AllTextQuestionOrmek;
    if (clues.empty())
        return false;
    int at = -1;
    if (!g->QuestionSelectioné.empty())
        for (std::size_t i = 0; i < clues.size(); ++i)
            if (clues[i] == g->QuestionSelectioné.front())
                at = static_cast<int>(i);
    const int n = static_cast<int>(clues.size());
    // With nothing selected, a forward move starts at the first clue and a backward one at the
    // last. The second modulo is needed because % keeps the sign in C++: from clue 0 of 5 with
    // step -1, -1 % 5 is -1, and adding 5 gives 4, the last clue.
    int next = at < 0 ? (step > 0 ? 0 : n - 1) : ((at + step) % n + n) % n;
    for (int tries = 0; tries < n && solved(*clues[static_cast<std::size_t>(next)]); ++tries)
        next = ((next + step) % n + n) % n;
    if (solved(*clues[static_cast<std::size_t>(next)]))
        return true; // every clue solved: nowhere to go
    // OnClick() only closes an entry when the keyboard is showing, so the old entry has to go
    // first for the new one to open. `next` is already known, since closeEntry() clears the
    // selection it was worked out from.
    closeEntry();
    clues[static_cast<std::size_t>(next)]->OnClick();
    return true;
}

void DemarageGrid::closeEntry() {
    InstintiateCareaux* g = instintiateCareaux;
    if (!keyboardShowing() && !(TashihPanel && TashihPanel->activeSelf()))
        return;
    // What a second tap on the clue does, without its other meanings (an armed
    // hint, report mode): letters typed into the strip only are dropped.
    showKeyboard(false);
    // This comes after the keyboard is hidden: hiding it can apply a held key press
    // (ClavierButtons::OnDisable()), and applyLetter() still needs the selection and its slots
    // then.
    if (g) {
        g->DeselectAllQuestions();
        g->ResiliationAllReponceCareauxColors();
        g->CalculeTotaleQuestionsCorrect();
        g->ReponcesSelectedToWrite.clear();
        g->QuestionSelectioné.clear();
    }
    showStrip(false);
    setStripText("");
}

void DemarageGrid::showKeyboard(bool on) {
    if (panelClavier)
        panelClavier->setActive(on);
}

bool DemarageGrid::keyboardShowing() const {
    return panelClavier && panelClavier->activeSelf();
}

void DemarageGrid::showStrip(bool on) {
    if (TashihPanel)
        TashihPanel->setActive(on);
}

void DemarageGrid::setStripText(const std::string& display) {
    if (TashihText)
        TashihText->text = display;
}

void DemarageGrid::showWinPanel() {
    if (tween_Winer)
        tween_Winer->setActive(true);
    if (onWinPanel)
        onWinPanel();
}

void DemarageGrid::DeleteOneCharacter() {
    if (soundOn())
        playSound(clipDelete());
    InstintiateCareaux* g = instintiateCareaux;
    if (!g || g->NumberCharacterToWrite < 0)
        return;
    auto& list = g->TashihListToView;
    const auto at = static_cast<std::size_t>(g->NumberCharacterToWrite);
    // A space slot keeps its place, so a press there only moves the cursor back. Deleting in A, B,
    // blank with the cursor at 1 gives A, blank, blank and cursor 0, and the next letter typed
    // goes to slot 1 again.
    if (at < list.size() && list[at] != kSpaceSlot)
        list[at] = kBlank;
    setStripText(
        text::shape(g->entryText(), text::ShapeOptions{true, true, text::Direction::Auto}));
    g->NumberCharacterToWrite -= 1;
}

void DemarageGrid::SoundOneCharacter() {
    if (soundOn())
        playSound(clipOneCharacter());
}

void DemarageGrid::DeleteAllChabaka() {
    InstintiateCareaux* g = instintiateCareaux;
    if (!g)
        return;
    for (CareauxReponcesManager* r : g->AllTextReponceOrmek)
        r->setLetter("");
    g->CalculeTotaleQuestionsCorrect();
}

void DemarageGrid::indicateText() {
    if (InfoToClickQuestionText) {
        InfoToClickQuestionText->text = kInfoShown;
        InfoToClickQuestionText->shaping = text::ShapeOptions{};
    }
    if (InfoToClickQuestion)
        InfoToClickQuestion->setActive(true);
    // Asking again while the bubble is up restarts its time: shown at 0 and again at 4, it closes
    // at 10 instead of 6.
    m_infoClose.cancel();
    m_infoClose = invoke(6, [this] { closeAideOu(); });
}

void DemarageGrid::closeAideOu() {
    if (InfoToClickQuestionText) {
        InfoToClickQuestionText->text = kInfoClosed;
        InfoToClickQuestionText->shaping.reset(); // stored ready to show
    }
    if (InfoToClickQuestion)
        InfoToClickQuestion->setActive(false);
    showKeyboard(false);
    showStrip(false);
}

void DemarageGrid::FillAllNow() {
    // OnClick() takes its reveal branch while this is set. Nothing here sets it back, so later
    // clue taps reveal their answers too.
    if (Persistent* p = state())
        p->fillAuto = FillAuto::Yes;
    InstintiateCareaux* g = instintiateCareaux;
    if (!g)
        return;
    const auto clues = g->AllTextQuestionOrmek; // a reveal never changes the list
    for (CareauxQuestionsManager* q : clues)
        q->OnClick();
    logCount(g);
}

void DemarageGrid::AutomaticFill() {
    if (Persistent* p = state()) {
        p->ads = Ads::No;
        p->fillAuto = FillAuto::Yes;
    }
    startTask(automaticFill());
}

Task DemarageGrid::automaticFill() {
    // Each stage takes 4 + 3 + 5 + 5 = 17 seconds of waits plus a frame per clue. The run ends at
    // the first missing button, at a stage that is not playable, or after 101 stages.
    for (std::size_t i = 0; i < 101; ++i) {
        if (i >= sliders.size() || !sliders[i])
            co_return;
        sliders[i]->click();
        co_await seconds(4);
        if (!instintiateCareaux || !instintiateCareaux->playable()) {
            // A locked stage opened nothing: stop at the log step.
            logCount(nullptr);
            co_return;
        }
        DeleteAllChabaka();
        co_await seconds(3);
        // Copied, because the loop suspends at every clue and a change to the grid's own list
        // meanwhile could invalidate its iterators.
        const auto clues = instintiateCareaux->AllTextQuestionOrmek;
        for (CareauxQuestionsManager* q : clues) {
            q->OnClick();
            co_await endOfFrame();
        }
        logCount(instintiateCareaux);
        co_await seconds(5);
        if (Chabaka_To_Stages)
            Chabaka_To_Stages();
        co_await seconds(5);
    }
}

} // namespace chabaka::grid
