// The per-cell records of a grid on screen: the cell itself (`TypeCareaux`),
// one record per clue (`CareauxQuestionsManager`), one per letter cell
// (`CareauxReponcesManager`), the tap forwarders of a picture block
// (`MyQuestionManager`), the clue's way back to its cell (`JADDI`), the
// picture's attention animation (`Smanager`) and a keyboard key
// (`ClavierButtons`). The cell templates (src/app) attach them; the grid
// controller links them.
#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/DrawContext.h"

#include <cstdint>
#include <string>
#include <vector>

namespace chabaka::ui {
class Image;
class Text;
} // namespace chabaka::ui

namespace chabaka::grid {

class InstintiateCareaux;
class DemarageGrid;
class CareauxReponcesManager;

// The mark of a letter after the last marking pass; its colour is drawn from it.
enum class LetterMark { None, Right, Wrong };

// Part names of the clues of a two- or three-clue cell, and what a taken part is renamed to.
inline constexpr const char* kPartUp = "Image_Question_Double_UP";
inline constexpr const char* kPartMiddle = "Image_Question_Double_Midle";
inline constexpr const char* kPartDown = "Image_Question_Double_Down";
inline constexpr const char* kPartUpTaken = "upAded";
inline constexpr const char* kPartMiddleTaken = "midleAded";
inline constexpr const char* kPartDownTaken = "downAded";

class TypeCareaux : public Behaviour {
public:
    std::string TypeCareau;            // category: "Question", "Reponce", "S", or none
    std::string Typee;                 // kind name, from the template at its start step
    int32_t Number = 0;                // cell index
    ui::Image* ReponceImage = nullptr; // a letter cell's background
    ui::Image* Photos = nullptr;       // a picture cell's picture slot
    ui::Text* PhotoNumber = nullptr;   // template part, unused by the logic
    ui::Text* FontText = nullptr;      // template part, unused by the logic
    int32_t waw = 0;                   // unused by the logic; kept for the templates

    // Set by the template: its name, and the background of the cell.
    std::string templateName;
    ui::Image* background = nullptr;

    void Start() override;
};

class CareauxQuestionsManager : public Component {
public:
    // Filled by the builder from the content (InstintiateCareaux::ChargementAllTexts).
    int32_t QuestionNumber = 0;                   // clue number, from 0 in cell order
    std::string Question_Her;                     // the clue text, as stored in `Question`
    std::string CorrectAnswerHer;                 // the answer, as stored in `Answer`
    std::string CorrectAnswerNoSpace;             // the answer without its spaces
    std::vector<std::string> CareauxToUse;        // the answer's cell indices, as text tokens
    std::vector<int32_t> CareauxToUse2;           // the same tokens as numbers
    std::vector<CareauxReponcesManager*> TextHer; // the answer's letter cells, in answer order
    bool tashkeel = true;                         // the shaper keeps the vowel marks
    bool hinduNumbers = true;                     // digits drawn as Arabic-Indic
    std::string TitleSoura;                       // on a picture clue: its label

    // Play state (answer entry).
    bool QuestionSelectioned = false;        // this clue is under entry
    bool QuestionSelectionedIsSoura = false; // only reset on deselection; nothing sets it
    int32_t SouraNumber = -1;                // only reset on deselection; nothing sets it
    // Work list of the entry: letter cells with empty slots (nullptr) at the answer's spaces.
    std::vector<CareauxReponcesManager*> TextHer2;
    std::string TextCreé; // the letters the last hint wrote

    // Parts set by the template.
    ui::Text* text = nullptr;
    ui::Image* Separator = nullptr;
    // Links set by the builder; observed, they outlive the cell.
    InstintiateCareaux* instintiateCareaux = nullptr;
    DemarageGrid* demarage = nullptr;

    void OnClick();
    void Correcter();
    void Helpa();
    void InitializedQuestion();

private:
    void openEntry();
    void useHint();
};

class CareauxReponcesManager : public Component {
public:
    int32_t ReponceNumber = 0;                        // letter number: index into `CharactersSaved`
    ui::Image* image = nullptr;                       // cell background: shows selection
    ui::Text* text = nullptr;                         // the letter
    ui::Image* arrow = nullptr;                       // the template's arrow image, when it has one
    InstintiateCareaux* instintiateCareaux = nullptr; // set by the builder; observed
    DemarageGrid* demarage = nullptr;                 // set by the builder; observed
    // A hint revealed this cell's answer: its right letter shows in the
    // revealed colour, apart from the ones the player typed.
    bool revealed = false;

    const std::string& letter() const;
    void setLetter(std::string letter);
    LetterMark mark() const { return m_mark; }
    void setMark(LetterMark mark);
    // Draws the letter's colour from its mark and the current colours.
    void refreshColour();
    void setBackground(Colour colour);

    void ClickSupprime();
    void Selecter();
    void Commence();
    void SaveCharacterText();

private:
    LetterMark m_mark = LetterMark::None;
};

// On a picture cell and the three other cells of its block: the clue a tap selects.
class MyQuestionManager : public Component {
public:
    std::string MyQuestion;                   // the clue text a tap selects
    CareauxQuestionsManager* owner = nullptr; // the clue record holding MyQuestion
    std::string TitleSoura;                   // on the picture cell: its label
    void PhotosClicked();
};

// On a clue text: the way back up to its cell (Arabic "my grandfather"), for
// the marking pass's diagnostic.
class JADDI : public Component {
public:
    TypeCareaux* Jaddi = nullptr; // the clue's cell; observed
};

// The picture cell's attention animation: a gentle pulse while `anim` is on.
class Smanager : public Behaviour {
public:
    bool anim = false;
    Node* target = nullptr; // what pulses; the own node by default
    void Update() override;

private:
    double m_phase = 0;
};

// One key of the on-screen keyboard.
class ClavierButtons : public Behaviour {
public:
    std::string character; // what the key types
    std::string aa;        // the last text shown in the strip
    bool tashkeel = true;
    bool hinduNumbers = true;
    // Set by buildKeyboard (app/Keyboard.cpp): observed, not owned, scene-long.
    InstintiateCareaux* instintiateCareaux = nullptr;
    DemarageGrid* demarage = nullptr;

    // Types the key's letter through the grid's entry (DemarageGrid::typeLetter).
    void ClickCharacter();

    void OnDisable() override;
    void checkWiring() const override;
};

} // namespace chabaka::grid
