// A text drawn in its node's rect with a chain of font families.
//
// The string is drawn as given, left to right: fixed Arabic interface texts
// come already shaped. Set `shaping` to give logical (unshaped) text instead;
// it is then wrapped on the logical text and each line shaped, so the first
// line holds the beginning of the sentence.
#pragma once

#include "platform/engine/Math.h"
#include "platform/text/ArabicShaper.h"
#include "platform/ui/Alignment.h"
#include "platform/ui/Graphic.h"

#include <optional>
#include <string>
#include <vector>

namespace chabaka::ui {

using TextAlign = Alignment;

class Text : public Graphic {
public:
    Text() { raycastTarget = false; }
    explicit Text(std::string s, float size = 40) : text(std::move(s)), fontSize(size) {
        raycastTarget = false;
    }

    std::string text;
    // Families in preference order; empty = the game's default chain.
    std::vector<std::string> fontFamilies;
    float fontSize = 40; // canvas units
    TextAlign alignment = TextAlign::MiddleCenter;
    // Multiplier of the font's line height. Negative stacks the lines upwards
    // (the first line lowest), as right-to-left chat bubbles use it.
    float lineSpacing = 1;
    // Break lines to the rect's width; otherwise one line per "\n".
    bool wrap = true;
    // Shrink the size (down to minFontSize) until the text fits the rect.
    bool bestFit = false;
    float minFontSize = 10;
    // minFontSize counts on the canvas, after the node's own scale (a zoomed
    // grid): the text is never drawn smaller than that, and wraps instead.
    bool minFontSizeOnCanvas = false;
    // What still does not fit at the smallest size is cut: the lines that fit
    // stay, and the last one shown ends with an ellipsis, inside the rect.
    bool ellipsis = false;
    std::optional<text::ShapeOptions> shaping;

    const std::string* textContent() const override { return &text; }

    // Filled by the presenter each time it draws this text: the lines as drawn
    // and the size of the block in canvas units (zero before the first draw).
    struct Measured {
        std::vector<std::string> lines;
        Vec2 size;
        float fontSize = 0;
        // The glyphs' ink as drawn, in the node's own coordinates.
        Rect ink;
    };
    const Measured& measured() const { return m_measured; }
    void setMeasured(Measured m) { m_measured = std::move(m); }

protected:
    void paint(Painter& painter) override;

private:
    Measured m_measured;
};

} // namespace chabaka::ui
