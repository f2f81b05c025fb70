// The grid screen's share of the main game controller: the keyboard panel,
// the entry strip, the current colours and letter font, the sounds, the info
// bubble and the controls that act on the whole grid (delete key, clear the
// grid, the content-check runs). Whatever leaves the grid (back to the stage
// list, error report, room send, cloud copy, the win panel's animation) is a
// hook the screen assembly wires to its owner.
#pragma once

#include "platform/audio/AudioClip.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/DrawContext.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace chabaka {
class Persistent;
}
namespace chabaka::ui {
class Button;
class Text;
} // namespace chabaka::ui

namespace chabaka::grid {

class CareauxReponcesManager;
class GridAudio;
class InstintiateCareaux;

inline constexpr Colour kWhite{1, 1, 1, 1};
inline constexpr Colour kWrongGrey{0.5f, 0.5f, 0.5f, 1};
// The clue texts' ink, moved to read on the clue colour picked.
inline constexpr Colour kClueInk{0.11f, 0.16f, 0.27f, 1};

class DemarageGrid : public Behaviour {
public:
    // ---- parts of the screen design
    // Set by buildGridScreen (app/GridScreen.cpp): observed, not owned,
    // scene-long; all required (checkWiring) but `persistent`.
    Node* panelClavier = nullptr; // the keyboard panel
    Node* TashihPanel = nullptr;  // the entry strip
    ui::Text* TashihText = nullptr;
    Node* tween_Winer = nullptr; // the win panel
    Node* InfoToClickQuestion = nullptr;
    ui::Text* InfoToClickQuestionText = nullptr;
    std::vector<ui::Button*> sliders; // the stage buttons, for the content-check run
    InstintiateCareaux* instintiateCareaux = nullptr;
    GridAudio* audio = nullptr;
    // Optional: unset, the global state's instance.
    Persistent* persistent = nullptr;

    // ---- the current choices (appearance settings)
    Colour CurrentSelecterColor{1.0f, 0.86f, 0.45f, 1};
    Colour CurrentFontReponceColor{0.05f, 0.45f, 0.75f, 1};
    Colour CurrentQuestionColor{0.85f, 0.91f, 0.95f, 1};
    Colour CurrentBackgroundColor{0.11f, 0.16f, 0.27f, 1};
    Colour CurrentFlecheColor{0.11f, 0.16f, 0.27f, 1};
    // A letter not marked yet (typed, before its pass).
    Colour unmarkedLetterColour{0.11f, 0.16f, 0.27f, 1};
    Colour wrongLetterColour = kWrongGrey;               // readable on the letter cells
    Colour revealedLetterColour{0.55f, 0.25f, 0.70f, 1}; // letters a hint wrote
    // A letter cell at rest: white, but for a dark theme's own cell colour.
    Colour CurrentCellColor{1, 1, 1, 1};
    std::vector<std::string> CurrentFont; // letter font families; empty = default

    // ---- play state held by the main controller
    CareauxReponcesManager* Character_To_Writ = nullptr;
    int32_t QN = 0;
    std::string QError;
    std::string AError;

    // ---- hooks to the rest of the game
    std::function<void()> Chabaka_To_Stages;              // back to the stage list
    std::function<void()> Send_Error;                     // the error report of QN, QError, AError
    std::function<void()> Send_ChabakaInfo;               // publish the player's room entry
    std::function<void()> Save_One_DataSaved_In_Firebase; // per-grid cloud copy
    std::function<void()> onWinPanel;                     // the win panel was shown
    // A marking pass is about to erase these wrong letters (cell, letter).
    std::function<void(const std::vector<std::pair<CareauxReponcesManager*, std::string>>&)>
        onWrongLetters;

    Persistent* state() const;
    void checkWiring() const override;

    // ---- the entry's operations: the on-screen keys and a physical keyboard
    // both act through these, never through each other's controls.
    // An entry is open on a playable grid: typed letters go into it.
    bool entryOpen() const;
    // One letter into the open entry (the word's next blank, or the chosen
    // letter cell), once the key's click has played (at once with sound off).
    void typeLetter(const std::string& letter, bool tashkeel = true, bool hinduNumbers = true);
    // To the next clue with letters left to type (step 1) or the one before
    // (-1), wrapping; false when the grid has no clue or no entry can move.
    bool moveToClue(int step);

    // ---- controls
    void DeleteOneCharacter();
    void SoundOneCharacter();
    void DeleteAllChabaka();
    void indicateText();
    void closeAideOu();
    void FillAllNow();
    void AutomaticFill();
    // Enter on a physical keyboard: the letters typed so far go into their
    // cells (blanks stay empty) and are marked, as when the last blank is typed.
    void confirmEntry();
    // Closes the keyboard without writing, as a second tap on the clue does.
    void closeEntry();

    // ---- used by the grid
    void showKeyboard(bool on);
    void showStrip(bool on);
    void setStripText(const std::string& display);
    bool keyboardShowing() const;
    bool soundOn() const;
    void playSound(const audio::ClipPtr& clip);
    void showWinPanel();
    // The clips of the grid's sounds (null without audio).
    audio::ClipPtr clipDelete() const;
    audio::ClipPtr clipOneCharacter() const;

private:
    Task automaticFill();
    Task pressKey(std::string letter, bool tashkeel, bool hinduNumbers);
    void applyLetter(const std::string& letter, bool tashkeel, bool hinduNumbers);
    CallHandle m_infoClose;
};

} // namespace chabaka::grid
