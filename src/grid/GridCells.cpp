/*
 * Carries out taps on the clue and letter cells, and marks, colours and saves the letters. A clue
 * tap reveals the answer, sends an error report, closes an open entry or opens a new one. Opening
 * fills the grid's TashihListToView, which DemarageGrid then types into. Correcter() compares the
 * cells with the answer and sets each mark, from which refreshColour() picks the colour. Setting a
 * letter does not save it: SaveCharacterText() writes it to the current record, and Commence()
 * reads it back.
 */
#include "grid/GridCells.h"

#include "core/Persistent.h"
#include "core/PlayState.h"
#include "grid/DemarageGrid.h"
#include "grid/GridAudio.h"
#include "grid/InstintiateCareaux.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Wiring.h"
#include "platform/text/ArabicShaper.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

#include <cmath>

namespace chabaka::grid {

namespace {

// After the keyboard went: the totals again, no selection, the strip hidden and empty.
void endEntry(InstintiateCareaux& g, DemarageGrid& d) {
    g.CalculeTotaleQuestionsCorrect();
    g.ReponcesSelectedToWrite.clear();
    g.QuestionSelectioné.clear();
    d.showStrip(false);
    d.setStripText("");
}

// Character p of a text, by code points; empty past the end.
std::string characterAt(std::string_view textValue, std::size_t p) {
    return utf8::substr(textValue, p, 1);
}

std::string shapeForStrip(const std::string& logical, bool tashkeel, bool hinduNumbers) {
    return text::shape(logical, text::ShapeOptions{tashkeel, hinduNumbers, text::Direction::Auto});
}

} // namespace

// ---- TypeCareaux --------------------------------------------------------

void TypeCareaux::Start() {
    // Only A, B and C set beforehand are kept; a cell with any other Typee takes its template's
    // name.
    if (Typee != "A" && Typee != "B" && Typee != "C")
        Typee = templateName;
}

// ---- CareauxQuestionsManager --------------------------------------------

void CareauxQuestionsManager::OnClick() {
    InstintiateCareaux* g = instintiateCareaux;
    DemarageGrid* d = demarage;
    if (!g || !d)
        return;
    if (d->soundOn() && d->audio)
        d->playSound(d->audio->clips().clueTap);
    TextHer2.clear();

    Persistent* p = d->state();
    // Tested before an armed hint, so noteHelp() is not called for clues revealed by a fill-all
    // run, even with a hint armed.
    if (p && p->fillAuto == FillAuto::Yes) {
        d->showStrip(false);
        g->DeselectAllQuestions();
        QuestionSelectioned = true;
        d->showKeyboard(false);
        useHint();
        return;
    }
    if (PlayState::PlayerWhantHelp()) {
        QuestionSelectioned = true;
        d->showKeyboard(false);
        d->showStrip(false);
        useHint();
        g->noteHelp(QuestionNumber);
        return;
    }
    // Report mode returns before any selection changes, so an entry that is open stays as it is.
    if (PlayState::PlayerWhantSendError()) {
        d->QN = QuestionNumber;
        d->QError = Question_Her;
        d->AError = CorrectAnswerHer;
        if (d->Send_Error)
            d->Send_Error();
        return;
    }
    PlayState::Player_Want_Fill_All_Question() = true;
    PlayState::Player_Want_Fill_One_Char() = false;
    g->DeselectAllQuestions();

    // This holds for a tap on another clue too: it closes the open entry, and a further tap is
    // needed to open the new one.
    if (d->keyboardShowing()) {
        // The tap closes the entry; letters typed into the strip only are dropped.
        g->DeselectAllQuestions();
        d->showKeyboard(false);
        g->ResiliationAllReponceCareauxColors();
        endEntry(*g, *d);
        return;
    }
    openEntry();
}

// Both pointers must be set, which OnClick() checks. The cells are added to
// ReponcesSelectedToWrite, which endEntry(), closeEntry() and confirmEntry() empty again.
void CareauxQuestionsManager::openEntry() {
    InstintiateCareaux* g = instintiateCareaux;
    DemarageGrid* d = demarage;
    QuestionSelectioned = true;
    d->showKeyboard(true);
    g->selectQuestion(*this);
    d->showStrip(true);
    d->setStripText("");
    g->TashihListToView.clear();
    for (CareauxReponcesManager* r : TextHer) {
        g->ReponcesSelectedToWrite.push_back(r);
        r->Selecter();
    }
    // Empty slots (nullptr) stand for the answer's spaces.
    TextHer2.assign(TextHer.begin(), TextHer.end());
    // Decoded so that k counts characters, not bytes. Going up through the answer keeps k right
    // after each insertion: "AB CD" has four cells, and the space at k = 2 gives A, B, nullptr, C,
    // D. std::min puts the slot at the end when there are fewer cells than the answer needs.
    const std::u32string answer = utf8::decode(CorrectAnswerHer);
    for (std::size_t k = 0; k < answer.size(); ++k)
        if (answer[k] == U' ')
            TextHer2.insert(TextHer2.begin() +
                                static_cast<std::ptrdiff_t>(std::min(k, TextHer2.size())),
                            nullptr);
    // Letters already in the cells go into the list as well, so applyLetter() steps over them.
    // With only B filled, "AB CD" becomes blank, B, space, blank, blank.
    for (CareauxReponcesManager* slot : TextHer2) {
        if (!slot)
            g->TashihListToView.emplace_back(kSpaceSlot);
        else if (!slot->letter().empty())
            g->TashihListToView.push_back(slot->letter());
        else
            g->TashihListToView.emplace_back(kBlank);
    }
    d->setStripText(shapeForStrip(g->entryText(), tashkeel, hinduNumbers));
}

void CareauxQuestionsManager::useHint() {
    InstintiateCareaux* g = instintiateCareaux;
    g->CalculeTotaleQuestionsCorrect();
    g->selectQuestion(*this);
    Helpa();
}

void CareauxQuestionsManager::Helpa() {
    InstintiateCareaux* g = instintiateCareaux;
    if (!g)
        return;
    TextCreé.clear();
    const std::size_t length = utf8::length(CorrectAnswerNoSpace);
    // Writes what fits: with 5 cells for 4 letters, four are filled, the fifth keeps its content
    // and the mismatch is logged. An answer longer than the cells is cut short without a log line.
    for (std::size_t p = 0; p < TextHer.size(); ++p) {
        if (p >= length) {
            log::error("Hint: clue " + std::to_string(QuestionNumber) + " has " +
                       std::to_string(TextHer.size()) + " cells for an answer of " +
                       std::to_string(length) + " letters");
            break;
        }
        const std::string c = characterAt(CorrectAnswerNoSpace, p);
        TextHer[p]->setLetter(c);
        TextCreé += c;
        TextHer[p]->SaveCharacterText();
    }
    g->ResiliationAllReponceCareauxColors();
    g->CalculeTotaleQuestionsCorrect();
    QuestionSelectioned = false;
    g->QuestionSelectioné.clear();
}

void CareauxQuestionsManager::InitializedQuestion() {
    if (instintiateCareaux)
        instintiateCareaux->InitializedQuestion();
}

void CareauxQuestionsManager::Correcter() {
    const std::size_t length = utf8::length(CorrectAnswerNoSpace);
    // Unlike in Helpa(), a length mismatch stops the whole pass, leaving marks and saved letters
    // as they were. The logged cell is -1 when the clue has no JADDI component or its Jaddi is
    // unset.
    if (TextHer.size() != length) {
        auto* jaddi = node().getComponent<JADDI>();
        const int32_t cell = jaddi && jaddi->Jaddi ? jaddi->Jaddi->Number : -1;
        // Exact text below: tests and operators match this line
        log::error("TextHer.Count != CorrectAnswerNoSpace.Length Chabaka: " +
                   std::to_string(PlayState::ChabakaNumber()) + " Question: " +
                   std::to_string(QuestionNumber) + " Careaux: " + std::to_string(cell));
        return;
    }
    for (std::size_t p = 0; p < TextHer.size(); ++p) {
        CareauxReponcesManager& r = *TextHer[p];
        // An empty cell is marked Wrong too, since p is inside the answer and the character there
        // is never empty.
        r.setMark(r.letter() == characterAt(CorrectAnswerNoSpace, p) ? LetterMark::Right
                                                                     : LetterMark::Wrong);
        r.SaveCharacterText();
    }
}

// ---- CareauxReponcesManager ---------------------------------------------

const std::string& CareauxReponcesManager::letter() const {
    static const std::string kNone;
    return text ? text->text : kNone;
}

void CareauxReponcesManager::setLetter(std::string value) {
    if (text)
        text->text = std::move(value);
}

void CareauxReponcesManager::setMark(LetterMark mark) {
    m_mark = mark;
    refreshColour();
}

void CareauxReponcesManager::refreshColour() {
    if (!text)
        return;
    if (m_mark == LetterMark::Right && revealed && demarage)
        text->colour = demarage->revealedLetterColour;
    else if (m_mark == LetterMark::Right)
        text->colour = demarage ? demarage->CurrentFontReponceColor : Colour{0, 0, 0, 1};
    else if (m_mark == LetterMark::Wrong)
        text->colour = demarage ? demarage->wrongLetterColour : kWrongGrey;
    else
        text->colour = demarage ? demarage->unmarkedLetterColour : Colour{0, 0, 0, 1};
}

void CareauxReponcesManager::setBackground(Colour colour) {
    if (image)
        image->colour = colour;
}

void CareauxReponcesManager::Selecter() {
    if (demarage)
        setBackground(demarage->CurrentSelecterColor);
}

void CareauxReponcesManager::Commence() {
    ChabakaInfo* record = instintiateCareaux ? instintiateCareaux->Current_ChabakaInfo() : nullptr;
    const auto index = static_cast<std::size_t>(ReponceNumber);
    // A cell the record does not reach starts empty: with 10 saved letters, number 9 is restored
    // and number 10 is not.
    if (record && ReponceNumber >= 0 && index < record->CharactersSaved.size())
        setLetter(record->CharactersSaved.get()[index]);
    else
        setLetter("");
}

void CareauxReponcesManager::SaveCharacterText() {
    ChabakaInfo* record = instintiateCareaux ? instintiateCareaux->Current_ChabakaInfo() : nullptr;
    if (!record || ReponceNumber < 0)
        return;
    auto& saved = record->CharactersSaved.set();
    const auto index = static_cast<std::size_t>(ReponceNumber);
    if (index >= saved.size())
        saved.resize(index + 1); // a short record grows instead of losing the letter
    saved[index] = letter();
}

// What a tap does depends on the cell: a letter not marked Right is erased and the entry closed, a
// Right one stays, and an empty cell turns one-letter entry on or, if already on, off.
void CareauxReponcesManager::ClickSupprime() {
    InstintiateCareaux* g = instintiateCareaux;
    DemarageGrid* d = demarage;
    if (!g || !d)
        return;
    g->ResiliationAllReponceCareauxColors();
    if (!letter().empty() && m_mark != LetterMark::Right) {
        setLetter("");
        if (d->soundOn())
            d->playSound(d->clipDelete());
        // -1 is the place before the first slot: applyLetter() moves on to 0 before writing, and
        // DeleteOneCharacter() changes nothing there.
        g->NumberCharacterToWrite = -1;
        g->DeselectAllQuestions();
        d->showKeyboard(false);
        endEntry(*g, *d);
        return;
    }
    if (!letter().empty())
        return;
    // The flag belongs to the whole grid, so a tap on a different empty cell cancels as well
    // instead of moving the entry there.
    if (PlayState::Player_Want_Fill_One_Char()) {
        PlayState::Player_Want_Fill_All_Question() = false;
        PlayState::Player_Want_Fill_One_Char() = false;
        d->Character_To_Writ = nullptr;
        d->showKeyboard(false);
        d->showStrip(false);
        g->ResiliationAllReponceCareauxColors();
        return;
    }
    PlayState::Player_Want_Fill_All_Question() = false;
    PlayState::Player_Want_Fill_One_Char() = true;
    d->showKeyboard(true);
    d->showStrip(true);
    d->setStripText("_");
    Selecter();
    d->Character_To_Writ = this;
}

// ---- MyQuestionManager ----------------------------------------------------

void MyQuestionManager::PhotosClicked() {
    if (owner)
        owner->OnClick();
}

// ---- Smanager -------------------------------------------------------------

void Smanager::Update() {
    Node& n = target ? *target : node();
    if (!anim) {
        n.rect().localScale = {1, 1};
        return;
    }
    // The phase stops while `anim` is off, so the pulse resumes where it left off. The scale
    // swings between 0.96 and 1.04, one full swing taking 2π / 4, about 1.57 seconds.
    m_phase += engine().deltaTime();
    const auto s = static_cast<float>(1.0 + 0.04 * std::sin(m_phase * 4.0));
    n.rect().localScale = {s, s};
}

// ---- ClavierButtons -------------------------------------------------------

void ClavierButtons::ClickCharacter() {
    if (demarage)
        demarage->typeLetter(character, tashkeel, hinduNumbers);
}

void ClavierButtons::checkWiring() const {
    requireWired(*this, "ClavierButtons",
                 {{"demarage", demarage}, {"instintiateCareaux", instintiateCareaux}});
}

void ClavierButtons::OnDisable() {
    // The keyboard going (the entry closed, the grid left) during a click:
    // the press takes effect first, with the flags of this moment.
    if (instintiateCareaux)
        instintiateCareaux->applyPendingKeyPresses();
}

} // namespace chabaka::grid
