// The grid screen on the 1080 x 1920 canvas: the grid in a scroll view with
// two-finger zoom, the entry strip, the keyboard, the hint, clear and info
// controls, the loading panel, the win panel. `buildGridScreen` makes the
// nodes and wires the grid's components; `openGrid` shows a grid.
#pragma once

#include "app/Art.h"
#include "app/CellTemplates.h"
#include "app/Keyboard.h"
#include "platform/device/Status.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace chabaka {
class Node;
class Persistent;
} // namespace chabaka
namespace chabaka::net {
class WebClient;
}
namespace chabaka::ui {
class ScrollRect;
class Text;
} // namespace chabaka::ui
namespace chabaka::grid {
class AideManager;
class DemarageGrid;
class GridAudio;
class InstintiateCareaux;
class PanZoom;
} // namespace chabaka::grid

namespace chabaka::app {

struct GridScreenSetup {
    const art::ArtLibrary* art = nullptr; // required; must outlive the screen
    grid::GridAudio* audio = nullptr;     // null: a silent one of the screen's own
    net::WebClient* web = nullptr;        // null: pictures only from the cache
    std::filesystem::path dataFolder;     // the picture cache
    Persistent* persistent = nullptr;     // null: the global state's instance
    KeyRows keyboard;                     // empty: the shipped layout
    std::function<void()> onStages;       // after the grid went back to the stage list
};

struct GridScreen {
    Node* root = nullptr;  // "GridScreen": stays active, holds the controller's share
    Node* panel = nullptr; // "GridScreen/Grid": shown while a grid is open
    Node* gridArea = nullptr;
    Node* keyboard = nullptr;
    Node* strip = nullptr;
    Node* loading = nullptr;
    Node* winPanel = nullptr;
    ui::ScrollRect* scroll = nullptr;
    ui::Text* title = nullptr; // level and grid numbers
    grid::DemarageGrid* demarage = nullptr;
    grid::InstintiateCareaux* grid = nullptr;
    grid::AideManager* aide = nullptr;
    grid::PanZoom* zoom = nullptr;
    CellTemplates* templates = nullptr;
};

GridScreen buildGridScreen(Node& parent, const GridScreenSetup& setup);

// Shows the grid (level, grid) of the content: sets the shared play state,
// fits the grid to the view's width and starts the builder.
void openGrid(const GridScreen& screen, int level, int grid, bool weCanShowTween);
// Back to the stage list: hides the grid, which tears it down.
void closeGrid(const GridScreen& screen);

struct GridShotOptions {
    std::filesystem::path assetDir;   // empty: the build's assets
    std::filesystem::path dataFolder; // read only: its content cache; empty: the sample content
    bool selectFirstClue = true;      // show the keyboard and the strip
    int width = 1080, height = 1920;
};
// Builds the grid headless from the content cache of the data folder (else
// the shipped sample content), runs it to playable and writes a PNG.
Status renderGridScreenshot(const std::filesystem::path& png, int level, int grid,
                            const GridShotOptions& options = {});

} // namespace chabaka::app
