// One font file at one size, shaped with HarfBuzz and drawn with FreeType:
// Arabic is laid out by the font's own joining and positioning rules, so the
// glyphs of a word never run into each other. Made and owned by FontLibrary.
#pragma once

#include "platform/engine/Math.h"

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

    // Shapes logical-order text, right to left as Arabic (kept: wrapping
    // measures the same words again and again).
    ShapedRun shapeRightToLeft(std::u32string_view logical) const;

    // Draws the run with its left edge at x and its baseline at row `baseline`
    // of a 32-bit RGBA surface, keeping the larger coverage where glyphs meet.
    void draw(const ShapedRun& run, SDL_Surface& out, int x, int baseline, SDL_Color colour) const;

    // Drops the kept glyphs and shaped runs (they are made again on use).
    void releaseCaches() const {
        m_bitmaps.clear();
        m_runs.clear();
    }

private:
    GlyphShaper(FT_FaceRec_* face, hb_font_t* font) : m_face(face), m_font(font) {}
    // A glyph's coverage as FreeType draws it, kept: texts repeat their letters.
    struct Bitmap {
        std::vector<unsigned char> coverage; // width x rows, no padding
        int width = 0, rows = 0, left = 0, top = 0;
    };
    const Bitmap* bitmap(unsigned glyph) const;
    FT_FaceRec_* m_face;
    hb_font_t* m_font;
    // Both bounded: they start again when full (a long chat shows many words).
    static constexpr std::size_t kMaxGlyphs = 1024;
    static constexpr std::size_t kMaxRuns = 1024;
    mutable std::unordered_map<unsigned, std::optional<Bitmap>> m_bitmaps;
    mutable std::unordered_map<std::u32string, ShapedRun> m_runs;
};

} // namespace chabaka::render
