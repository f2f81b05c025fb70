// One font file at one size, shaped with HarfBuzz and drawn with FreeType:
// Arabic is laid out by the font's own joining and positioning rules, so the
// glyphs of a word never run into each other. Made and owned by FontLibrary.
#pragma once

#include "platform/engine/Math.h"

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;
struct hb_font_t;

namespace chabaka::render {

struct ShapedGlyph {
    unsigned glyph = 0; // index in the font
    float x = 0;        // pen position of the glyph's origin, from the run's left edge
    float y = 0;        // offset above the baseline
    Rect ink;           // the glyph's ink, x to the right and y down from the baseline
    bool mark = false;  // a combining mark, drawn over another glyph
};

struct ShapedRun {
    std::vector<ShapedGlyph> glyphs; // left to right as drawn
    float advance = 0;               // width of the run
};

class GlyphShaper {
public:
    // Nullptr when the file cannot be opened or sized (logged).
    static std::unique_ptr<GlyphShaper> open(FT_LibraryRec_* library,
                                             const std::filesystem::path& file, int pointSize);
    ~GlyphShaper();
    GlyphShaper(const GlyphShaper&) = delete;
    GlyphShaper& operator=(const GlyphShaper&) = delete;

    // Shapes logical-order text, right to left as Arabic.
    ShapedRun shapeRightToLeft(std::u32string_view logical) const;

    // Draws the run with its left edge at x and its baseline at row `baseline`
    // of a 32-bit RGBA surface, keeping the larger coverage where glyphs meet.
    void draw(const ShapedRun& run, SDL_Surface& out, int x, int baseline, SDL_Color colour) const;

private:
    GlyphShaper(FT_FaceRec_* face, hb_font_t* font) : m_face(face), m_font(font) {}
    FT_FaceRec_* m_face;
    hb_font_t* m_font;
};

} // namespace chabaka::render
