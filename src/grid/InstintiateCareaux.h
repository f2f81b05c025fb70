// The grid controller: builds the grid on screen from the current `Chabaka`
// (`PortNormal`), loads its picture clues, restores the saved letters, and
// then holds the play state of answer entry, marking and hints. `ClearGrid`
// tears it down, also by itself when the grid screen is hidden.
#pragma once

#include "core/Records.h"
#include "grid/CellTemplateSource.h"
#include "grid/GridCells.h"
#include "platform/engine/Behaviour.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace chabaka {
class Persistent;
}
namespace chabaka::net {
class WebClient;
}
namespace chabaka::ui {
class GridLayout;
class Image;
class Text;
} // namespace chabaka::ui

namespace chabaka::grid {

class DemarageGrid;
class PanZoom;

// Entry list markers.
inline constexpr const char* kBlank = "_ ";
inline constexpr const char* kSpaceSlot = "  ";

// A plain file name that may be written in the data folder: no path
// separator, no "..", no control character, and none of the game's own files.
bool isSafeCacheName(std::string_view name);

class InstintiateCareaux : public Behaviour {
public:
    // ---- screen design
    // Set by buildGridScreen (src/app/GridScreen.cpp) from its own nodes and its
    // setup's services. Observed, not owned: they live in the game scene's tree as
    // long as the scene. Required once the scene is built (checkWiring) but
    // `web` and `persistent`; a bare test may leave them null: without
    // `templates` or `gridArea` a grid fails to open, the others are skipped.
    Node* gridArea = nullptr;         // the grid's rectangle, with a GridLayout
    ui::GridLayout* layout = nullptr; // the cell layout on `gridArea`: fixed column count
    PanZoom* panZoom = nullptr;       // pan and zoom of the grid; reset on each opening
    Node* LoadingPanel = nullptr;     // covers the grid while it builds and pictures load
    ui::Text* info = nullptr;         // the loading panel's message line
    Node* LoadingBack = nullptr;      // shown with a message when a grid cannot be opened
    Node* parent = nullptr;           // where loading tiles go
    DemarageGrid* demarage = nullptr; // the main controller's grid share: colours, strip, keyboard
    CellTemplateSource* templates = nullptr; // the cell templates, by template name
    net::WebClient* web = nullptr;           // picture downloads; null: every download fails
    std::filesystem::path dataFolder;        // the picture cache
    Persistent* persistent = nullptr;        // unset: the global state's instance

    // ---- builder state: filled by PortNormal and its steps, emptied by ClearGrid
    Chabaka* Currentchabaka = nullptr;    // the grid being shown; points into the content
    std::vector<TypeCareaux*> AllCareaux; // every cell, in cell-index order
    std::vector<CareauxQuestionsManager*> AllTextQuestionOrmek; // every clue, by clue number
    std::vector<CareauxReponcesManager*> AllTextReponceOrmek; // every letter cell, by letter number
    std::vector<TypeCareaux*> CareauxSoura;                   // the picture cells, in cell order
    std::vector<LoadingTile> InstintiatedEnCour; // loading tiles of pictures still downloading
    float width = 0, height = 0;                 // the designed grid area, measured once
    float FirstHeight = 0, FirstWidth = 0;       // the grid area's size for the current grid
    int32_t Num = 0;                             // index of the cell being created
    int32_t numberCarux = 0;                     // the same, kept for the cell templates

    // ---- play state: answer entry, marking and hints
    std::vector<CareauxQuestionsManager*> QuestionSelectioné; // the clue under entry (0 or 1)
    // The selected clue's letter cells, in answer order.
    std::vector<CareauxReponcesManager*> ReponcesSelectedToWrite;
    std::string CurrentCorrectAnswer;          // the selected clue's answer
    std::vector<std::string> TashihListToView; // the entry strip: one slot per answer character
    int32_t NumberCharacterToWrite = -1;       // the strip's cursor; -1: nothing typed yet
    int32_t PointsInThisChabaka = 0;           // letters right in this grid, at the last pass
    std::string created;                       // the answer as typed, at the last marking pass
    bool We_Can_Show_Tween = false;            // completing this grid shows the win panel (once)
    Node* AideOuPanel = nullptr;               // the hint prompt; set by buildGridScreen

    // The progress record of the grid on screen, or nullptr.
    ChabakaInfo* Current_ChabakaInfo();

    // ---- entry and tear-down
    void PortNormal();
    // Applies the key presses still waiting for their click first.
    void ClearGrid();

    // A key press waiting for its click: `apply` runs once, when the click
    // ends or when the grid closes before that, whichever comes first.
    std::uint64_t holdKeyPress(std::function<void()> apply);
    // True when the press was still waiting (it is no longer).
    bool releaseKeyPress(std::uint64_t id);
    void applyPendingKeyPresses();

    // ---- appearance
    void SetupFonts();
    void SetupColorFont();
    void SetupColorQuestions();
    void SetupColorBackground();
    void SetupColorFleche();

    // ---- play
    void DeselectAllQuestions();
    void ResiliationAllReponceCareauxColors();
    void CalculeTotaleQuestionsCorrect();
    void SaveAll();
    void InitializedQuestion();
    // A hint revealed clue `clue`: recorded for this grid, its cells marked.
    void noteHelp(int32_t clue);
    // Marks the cells of the clues the record says a hint revealed.
    void markRevealed();
    void SoundCorrect();
    void SoundWrange();
    void HelpOu();
    void CloseHelpOu();
    // Select a clue for entry: white backgrounds, the selection lists, the answer, cursor -1.
    void selectQuestion(CareauxQuestionsManager& question);
    // The entry list as the strip shows it.
    std::string entryText() const;

    // ---- state for tests and the screen
    bool building() const { return m_building.running(); }
    bool playable() const;
    // Set when the last opening could not be built.
    bool failed() const { return m_failed; }

    Persistent* state() const;

    void Awake() override;
    void checkWiring() const override;
    void OnDisable() override;

private:
    std::vector<std::pair<std::uint64_t, std::function<void()>>> m_pendingKeys;
    std::uint64_t m_keyPresses = 0;

    Task build();
    Task Loaderder();
    Task loadPicture(std::size_t i, std::vector<bool>& held);
    bool lookUpGridAgain(std::size_t pictures);
    bool ChargementDesListQuestionAnsReponces();
    bool ChargementAllTexts();
    bool ChargementHolders();
    void SouraManagaer();
    void after();
    void AllList();
    void fail(const std::string& why);
    void answerSound();
    void destroyLoadingTiles();

    TaskHandle m_building;
    CallHandle m_afterCall;
    CallHandle m_helpClose;
    bool m_failed = false;
    bool m_measured = false;
    bool m_hasRecord = false;
    int32_t m_level = 0, m_grid = 0;
    bool m_room = false;
};

} // namespace chabaka::grid
