// Whether a clue is drawn whole where the grid screen puts it. A clue's box
// depends on its cell (one, two or three clues share it) and on the grid's
// width: the screen fits the grid's width to the window, so a wide grid's
// cells are small. The fit is judged in the default window with the
// renderer's own fonts and line breaking, as the presenter lays a clue out:
// from the cell's size down to the readable floor, wrapped, never cut.
//
// The geometry mirrors the grid screen (src/app/GridScreen.cpp, CellTemplates.cpp);
// tests/app/clue_render_test.cpp draws every sample grid to hold the two together.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace chabaka::content {

// The default window, in pixels, and the design canvas it shows.
inline constexpr float kDefaultWindowWidth = 540;
inline constexpr float kDefaultWindowHeight = 960;
inline constexpr float kCanvasWidth = 1080;

// The smallest clue text a player reads on the grid screen of the default
// window, in that window's pixels (the font's size, not its ink).
inline constexpr float kClueMinScreenPx = 10;

// The same floor on the canvas, where the grid screen's texts are sized.
inline constexpr float kClueMinCanvasPx = kClueMinScreenPx * kCanvasWidth / kDefaultWindowWidth;

// The grid screen's cells, on the canvas before the grid's zoom.
inline constexpr float kGridCell = 160;
inline constexpr float kGridSpacing = 4;
inline constexpr float kGridViewWidth = 1040; // the canvas less 20 px on each side
// The clue text of a cell part: its size before shrinking, by the number of
// clues in the cell, and its inset from the part's edges.
inline constexpr float kClueFontSize = 36;
inline constexpr float kCluePartScale[3] = {1.0f, 0.78f, 0.64f};
inline constexpr float kClueInsetX = 5;
inline constexpr float kClueInsetY = 3;
inline constexpr float kClueLineSpacing = 0.95f;

// The scale the grid screen opens a grid of that many columns at.
float gridZoom(int columns);

// One part of a clue cell as drawn in the default window.
struct ClueBox {
    float width = 0; // the text's box in the cell's units
    float height = 0;
    float fontSize = 0; // the size the text starts from
    float zoom = 1;     // the grid's scale on the canvas
};
ClueBox clueBox(int columns, int parts);

// The line breaking and font measure of the renderer, without a window.
// Results are kept per clue and box. Main thread only.
class ClueFitter {
public:
    ClueFitter();
    ~ClueFitter();
    ClueFitter(const ClueFitter&) = delete;
    ClueFitter& operator=(const ClueFitter&) = delete;

    // False when no font could be opened: nothing can be judged (logged).
    bool ready() const;

    // The clue is drawn in the box whole (no line left out or cut, so no
    // ellipsis) at kClueMinScreenPx or more.
    bool fits(std::string_view clue, const ClueBox& box);
    // fits for a clue of a cell with `parts` clues in a grid of `columns`.
    bool fits(std::string_view clue, int columns, int parts);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace chabaka::content
