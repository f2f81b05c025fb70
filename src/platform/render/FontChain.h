// Text drawn with a chain of font families: each string is split into runs by
// glyph coverage and every run is drawn with the first family that has all of
// its glyphs, so mixed Arabic, Latin and symbols never show empty boxes.
// Strings come in display order, left to right (text/ArabicShaper.h, or the
// game's stored display texts); a run holding Arabic goes back to its letters
// in reading order and is shaped by its font with HarfBuzz, right to left,
// which puts its glyphs back in the same display order, joined and positioned
// by the font's own rules.
#pragma once

#include "platform/render/FontLibrary.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace chabaka::render {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// A piece of a string drawn with one font of the chain.
struct FontRun {
    std::string text;         // UTF-8, display order
    std::size_t fontIndex;    // index into FontChain::families()
    bool rightToLeft = false; // Arabic: shaped with HarfBuzz from its reading order
};

// The reading order of a display-order Arabic run: clusters (a letter and the
// marks after it) reversed, presentation forms back to their letters, and
// mirrored brackets put back, since the shaper mirrors them again.
std::u32string readingOrder(std::string_view display);

struct TextSize {
    int width = 0;
    int height = 0;
};

class FontChain {
public:
    // Families in preference order; DejaVu Sans is added at the end when not
    // listed. Missing families are skipped with one log line each; families
    // without the Arabic presentation forms are kept for other glyphs only.
    // The library owns the fonts and must outlive the chain.
    FontChain(FontLibrary& library, std::vector<std::string> families, int pointSize);

    // The chain the game uses by default: Noto Naskh Arabic, Noto Sans Arabic, DejaVu Sans.
    static std::vector<std::string> defaultFamilies();

    int pointSize() const { return m_pointSize; }
    FontLibrary& library() const { return m_library; }
    // The families actually in use (installed ones), in chain order.
    const std::vector<std::string>& families() const { return m_families; }
    // False when no family of the chain could be opened: nothing can be drawn.
    bool usable() const { return !m_fonts.empty(); }

    // Runs in string order. Spaces, digits, punctuation and combining marks
    // stay in the run before them when its font has them. A code point no
    // font has stays in the run where it stands (drawn as that font's missing
    // glyph, never dropped). Control characters (newline, tab) are left out:
    // one call draws one line.
    std::vector<FontRun> runs(std::string_view text) const;

    // One line as a 32-bit RGBA surface (SDL_PIXELFORMAT_RGBA32), antialiased,
    // transparent background, height height(), baseline at ascent(). Empty text gives a
    // 1-pixel-wide surface; nullptr only when the chain is unusable or SDL fails (logged). The
    // caller owns the surface; release() it to hand it to SDL.
    SurfacePtr renderText(std::string_view text, SDL_Color colour) const;
    // One run alone, with its own font.
    SurfacePtr renderRun(const FontRun& run, SDL_Color colour) const;
    // The glyphs of a right-to-left run as HarfBuzz lays them out; empty for
    // other runs or when the font file cannot be shaped.
    ShapedRun shapeRun(const FontRun& run) const;

    // Size renderText would give, without drawing (kept: wrapping and fitting
    // measure the same lines again).
    TextSize measure(std::string_view text) const;
    // Width only, for the line wrapper (text/LineWrap.h).
    float measureWidth(std::string_view text) const {
        return static_cast<float>(measure(text).width);
    }
    // Distance between baselines of consecutive lines (the largest of the chain).
    int lineHeight() const { return std::max(m_lineSkip, m_ascent + m_descent); }
    // Height of a rendered line and where its baseline lies.
    int height() const { return m_ascent + m_descent; }
    int ascent() const { return m_ascent; }

private:
    static constexpr std::size_t kNoFont = static_cast<std::size_t>(-1);
    bool provides(std::size_t index, char32_t cp) const;
    std::size_t fontFor(char32_t cp) const;
    int runWidth(const FontRun& run) const;

    FontLibrary& m_library;
    int m_pointSize;
    std::vector<std::string> m_families;
    std::vector<TTF_Font*> m_fonts;            // parallel to m_families, owned by the library
    std::vector<const GlyphShaper*> m_shapers; // parallel too; null: drawn by SDL_ttf
    std::vector<bool> m_shapedOk;              // carries the presentation forms
    int m_ascent = 0;
    int m_descent = 0;
    int m_lineSkip = 0;
    static constexpr std::size_t kMaxMeasured = 4096; // starts again when full
    mutable std::unordered_map<std::string, TextSize> m_measured;
};

} // namespace chabaka::render
