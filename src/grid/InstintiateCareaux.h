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
    Node* gridArea = nullptr; // the grid's rectangle, with a GridLayout
    ui::GridLayout* layout = nullptr;
    PanZoom* panZoom = nullptr;
    Node* LoadingPanel = nullptr;
    ui::Text* info = nullptr;
    Node* LoadingBack = nullptr; // shown with a message when a grid cannot be opened
    Node* parent = nullptr;      // where loading tiles go
    DemarageGrid* demarage = nullptr;
    CellTemplateSource* templates = nullptr;
    net::WebClient* web = nullptr;    // null: every download fails
    std::filesystem::path dataFolder; // the picture cache
    Persistent* persistent = nullptr; // unset: the global state's instance

    // ---- builder state
    Chabaka* Currentchabaka = nullptr;
    std::vector<TypeCareaux*> AllCareaux;
    std::vector<CareauxQuestionsManager*> AllTextQuestionOrmek;
    std::vector<CareauxReponcesManager*> AllTextReponceOrmek;
    std::vector<TypeCareaux*> CareauxSoura;
    std::vector<LoadingTile> InstintiatedEnCour;
    float width = 0, height = 0; // the designed grid area, measured once
    float FirstHeight = 0, FirstWidth = 0;
    int32_t Num = 0;
    int32_t numberCarux = 0;

    // ---- play state
    std::vector<CareauxQuestionsManager*> QuestionSelectioné;
    std::vector<CareauxReponcesManager*> ReponcesSelectedToWrite;
    std::string CurrentCorrectAnswer;
    std::vector<std::string> TashihListToView;
    int32_t NumberCharacterToWrite = -1;
    int32_t PointsInThisChabaka = 0;
    std::string created;
    bool We_Can_Show_Tween = false;
    Node* AideOuPanel = nullptr; // the hint prompt

    // The progress record of the grid on screen, or nullptr.
    ChabakaInfo* Current_ChabakaInfo();

    // ---- entry and tear-down
    void PortNormal();
    void ClearGrid();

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
    void OnDisable() override;

private:
    Task build();
    Task Loaderder();
    bool ChargementDesListQuestionAnsReponces();
    bool ChargementAllTexts();
    bool ChargementHolders();
    void SouraManagaer();
    void after();
    void AllList();
    void fail(const std::string& why);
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
