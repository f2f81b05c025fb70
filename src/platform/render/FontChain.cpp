/*
 * Draws one line of mixed text with several fonts. The constructor opens the families and fills
 * lists that share one index; a string is then cut into runs, each tied to such an index.
 * Measuring and drawing both start from those runs: one marked right to left is put into reading
 * order and goes through its font's shaper, the rest go through SDL_ttf. Both take run widths from
 * the same helper, so a measured line and a drawn one agree, and the largest ascent of the chain
 * gives the runs of a line a common baseline.
 */
#include "platform/render/FontChain.h"

#include "platform/device/Log.h"
#include "platform/text/ArabicShaper.h"
#include "platform/text/PresentationForms.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <cmath>

namespace chabaka::render {

namespace {

// The last two ranges hold presentation forms, the ready-joined shapes of Arabic letters.
bool isArabicBlock(char32_t cp) {
    return (cp >= 0x0600 && cp <= 0x06FF) || (cp >= 0x0750 && cp <= 0x077F) ||
           (cp >= 0x08A0 && cp <= 0x08FF) || (cp >= 0xFB50 && cp <= 0xFDFF) ||
           (cp >= 0xFE70 && cp <= 0xFEFF);
}

// Characters that read the same in any font: they stay in the run before them
// when its font has them, so "User 12" or "،" does not hop between fonts.
bool isNeutral(char32_t cp) {
    if (cp < 0x80)
        return !((cp >= U'a' && cp <= U'z') || (cp >= U'A' && cp <= U'Z'));
    return (cp >= 0x0660 && cp <= 0x0669) || cp == 0x060C || cp == 0x061B || cp == 0x061F ||
           (cp >= 0x2000 && cp <= 0x206F) || cp == 0x00A0;
}

// A combining mark must be drawn with the letter it sits on.
bool isMark(char32_t cp) {
    return text::isDiacritic(cp) || (cp >= 0x0300 && cp <= 0x036F);
}

char32_t mirrored(char32_t cp) {
    switch (cp) {
    case U'(':
        return U')';
    case U')':
        return U'(';
    case U'[':
        return U']';
    case U']':
        return U'[';
    case U'{':
        return U'}';
    case U'}':
        return U'{';
    case U'<':
        return U'>';
    case U'>':
        return U'<';
    case U'\u00AB':
        return U'\u00BB';
    case U'\u00BB':
        return U'\u00AB';
    default:
        return cp;
    }
}

} // namespace

// Clusters are reversed whole, so a mark stays behind its letter: display order A+mark, B, "("
// comes out as ")", B, A+mark. A mark at the very start has no letter before it and begins a
// cluster of its own.
std::u32string readingOrder(std::string_view display) {
    const std::u32string cps = utf8::decode(display);
    // Clusters in display order: a base and the marks drawn after it.
    std::vector<std::u32string> clusters;
    for (char32_t cp : cps) {
        if (isMark(cp) && !clusters.empty())
            clusters.back().push_back(cp);
        else
            clusters.emplace_back(1, cp);
    }
    std::u32string out;
    out.reserve(cps.size() + 4);
    for (auto it = clusters.rbegin(); it != clusters.rend(); ++it)
        for (char32_t cp : *it)
            out += text::lettersOf(mirrored(cp));
    return out;
}

std::vector<std::string> FontChain::defaultFamilies() {
    return {std::string(kNaskhArabic), std::string(kSansArabic), std::string(kDejaVuSans)};
}

FontChain::FontChain(FontLibrary& library, std::vector<std::string> families, int pointSize)
    : m_library(library), m_pointSize(pointSize) {
    if (std::none_of(families.begin(), families.end(),
                     [](const std::string& f) { return f == kDejaVuSans; }))
        families.emplace_back(kDejaVuSans);
    // The four lists grow together, and only for a font that opened, so one index fits them all. A
    // family named twice keeps its first place.
    for (std::string& family : families) {
        if (std::find(m_families.begin(), m_families.end(), family) != m_families.end())
            continue;
        const auto file = m_library.findFamily(family);
        TTF_Font* font = file ? m_library.open(*file, pointSize) : nullptr;
        if (!font)
            continue;
        const bool shaped = FontLibrary::hasPresentationForms(font);
        if (!shaped)
            log::debug("Fonts: " + family +
                       " lacks the Arabic presentation forms; Arabic goes to the next font");
        m_families.push_back(std::move(family));
        m_fonts.push_back(font);
        m_shapedOk.push_back(shaped);
        m_shapers.push_back(shaped ? m_library.shaper(*file, pointSize) : nullptr);
    }
    if (m_fonts.empty())
        log::error("Fonts: no font of the chain could be opened; text will not be drawn");
    // SDL_ttf gives the descent as a negative number, hence the sign. Ascents of 20 and 24 with
    // descents of -6 and -5 give 24 and 6, a line of 30, taller than either font.
    for (TTF_Font* font : m_fonts) {
        m_ascent = std::max(m_ascent, TTF_FontAscent(font));
        m_descent = std::max(m_descent, -TTF_FontDescent(font));
        m_lineSkip = std::max(m_lineSkip, TTF_FontLineSkip(font));
    }
}

// A font without presentation forms is passed over for Arabic even where it has a glyph, so that a
// word is not split between fonts letter by letter.
bool FontChain::provides(std::size_t index, char32_t cp) const {
    if (!m_shapedOk[index] && isArabicBlock(cp))
        return false;
    return TTF_GlyphIsProvided32(m_fonts[index], cp) != 0;
}

std::size_t FontChain::fontFor(char32_t cp) const {
    for (std::size_t i = 0; i < m_fonts.size(); ++i) {
        if (provides(i, cp))
            return i;
    }
    return kNoFont;
}

std::vector<FontRun> FontChain::runs(std::string_view textUtf8) const {
    std::vector<FontRun> out;
    if (m_fonts.empty())
        return out;
    for (std::size_t pos = 0; pos < textUtf8.size();) {
        const std::size_t start = pos;
        const char32_t cp = utf8::next(textUtf8, pos);
        if (cp < 0x20 || cp == 0x7F)
            continue; // tabs, newlines and other controls have no glyph: lines are split before
        std::size_t index = kNoFont;
        // Say font 0 lacks "x" and both fonts have "1": in "x1" the digit stays with the letter in
        // font 1, while in "1x" it comes first and takes font 0, which makes two runs.
        if (!out.empty() && (isNeutral(cp) || isMark(cp)) && provides(out.back().fontIndex, cp))
            index = out.back().fontIndex;
        if (index == kNoFont)
            index = fontFor(cp);
        if (index == kNoFont) // no font has it: its box is drawn where the text already is
            index = out.empty() ? 0 : out.back().fontIndex;
        std::string_view bytes = textUtf8.substr(start, pos - start);
        // A replacement character is encoded anew rather than copied, so undecodable bytes that
        // were read as one do not reach the renderers.
        std::string piece = cp == utf8::kReplacement ? utf8::encode(cp) : std::string(bytes);
        if (!out.empty() && out.back().fontIndex == index)
            out.back().text += piece;
        else
            out.push_back(FontRun{std::move(piece), index});
        // One Arabic character marks the whole run, with any spaces, digits or Latin letters in
        // it. readingOrder reverses the run and the shaper lays it out from the right, so the
        // display order is kept.
        if (isArabicBlock(cp) && m_shapers[index])
            out.back().rightToLeft = true;
    }
    return out;
}

ShapedRun FontChain::shapeRun(const FontRun& run) const {
    if (!run.rightToLeft || run.fontIndex >= m_shapers.size() || !m_shapers[run.fontIndex])
        return {};
    return m_shapers[run.fontIndex]->shapeRightToLeft(readingOrder(run.text));
}

// A shaped advance is rounded up to whole pixels, as in renderRun: 30.2 takes 31. Text that
// SDL_ttf cannot size counts as 0.
int FontChain::runWidth(const FontRun& run) const {
    if (run.rightToLeft && m_shapers[run.fontIndex])
        return static_cast<int>(std::ceil(shapeRun(run).advance));
    int w = 0;
    int h = 0;
    if (run.text.empty() || TTF_SizeUTF8(m_fonts[run.fontIndex], run.text.c_str(), &w, &h) != 0)
        return 0;
    return w;
}

// The cache changes in this const method without a lock, so calls on one chain must not overlap
// between threads. Empty text has width 0 but full height.
TextSize FontChain::measure(std::string_view textUtf8) const {
    std::string key(textUtf8);
    if (auto it = m_measured.find(key); it != m_measured.end())
        return it->second;
    TextSize size{0, m_ascent + m_descent};
    for (const FontRun& run : runs(textUtf8))
        size.width += runWidth(run);
    if (m_measured.size() >= kMaxMeasured)
        m_measured.clear();
    m_measured.emplace(std::move(key), size);
    return size;
}

// A shaped run comes back as tall as the chain's line, with its baseline at m_ascent; an SDL_ttf
// run has its own font's height, which renderText makes up for.
SurfacePtr FontChain::renderRun(const FontRun& run, SDL_Color colour) const {
    if (m_fonts.empty() || run.fontIndex >= m_fonts.size() || run.text.empty())
        return nullptr;
    if (run.rightToLeft && m_shapers[run.fontIndex]) {
        const ShapedRun shaped = shapeRun(run);
        SurfacePtr out(SDL_CreateRGBSurfaceWithFormat(
            0, std::max(1, static_cast<int>(std::ceil(shaped.advance))), std::max(1, height()), 32,
            SDL_PIXELFORMAT_RGBA32));
        if (!out) {
            log::error(std::string("Fonts: cannot make a text surface: ") + SDL_GetError());
            return nullptr;
        }
        // Empty pixels get the text colour with alpha 0, so smoothing at the edges when scaled
        // does not mix in black.
        SDL_FillRect(out.get(), nullptr, SDL_MapRGBA(out->format, colour.r, colour.g, colour.b, 0));
        m_shapers[run.fontIndex]->draw(shaped, *out, 0, m_ascent, colour);
        return out;
    }
    SurfacePtr drawn(TTF_RenderUTF8_Blended(m_fonts[run.fontIndex], run.text.c_str(), colour));
    if (!drawn) {
        log::error(std::string("Fonts: cannot draw text: ") + TTF_GetError());
        return nullptr;
    }
    // RGBA32 puts red, green, blue and alpha in that byte order on any machine; the byte access in
    // renderText relies on it.
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(drawn.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba)
        log::error(std::string("Fonts: cannot convert text surface: ") + SDL_GetError());
    return rgba;
}

SurfacePtr FontChain::renderText(std::string_view textUtf8, SDL_Color colour) const {
    if (m_fonts.empty())
        return nullptr;
    const std::vector<FontRun> pieces = runs(textUtf8);
    std::vector<int> widths;
    int total = 0;
    for (const FontRun& run : pieces) {
        widths.push_back(runWidth(run));
        total += widths.back();
    }
    const int height = std::max(1, m_ascent + m_descent);
    SurfacePtr out(
        SDL_CreateRGBSurfaceWithFormat(0, std::max(1, total), height, 32, SDL_PIXELFORMAT_RGBA32));
    if (!out) {
        log::error(std::string("Fonts: cannot make a text surface: ") + SDL_GetError());
        return nullptr;
    }
    SDL_FillRect(out.get(), nullptr, SDL_MapRGBA(out->format, colour.r, colour.g, colour.b, 0));
    int x = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].rightToLeft && m_shapers[pieces[i].fontIndex]) {
            // Straight into the line, so that a glyph's overhang is kept.
            m_shapers[pieces[i].fontIndex]->draw(shapeRun(pieces[i]), *out, x, m_ascent, colour);
            x += widths[i];
            continue;
        }
        SurfacePtr run = renderRun(pieces[i], colour);
        if (run) {
            // Runs share one baseline; their boxes may overlap by a glyph's
            // overhang, so coverage is merged (largest alpha) rather than copied.
            const int dy = m_ascent - TTF_FontAscent(m_fonts[pieces[i].fontIndex]);
            SDL_LockSurface(run.get());
            SDL_LockSurface(out.get());
            for (int y = 0; y < run->h; ++y) {
                // dy lines up the baselines: with m_ascent 24 and a font ascent of 20 it is 4, so
                // row 20 of the run falls on row 24 of the line.
                const int ty = y + dy;
                if (ty < 0 || ty >= out->h)
                    continue;
                const auto* src = static_cast<const Uint8*>(run->pixels) + y * run->pitch;
                auto* dst = static_cast<Uint8*>(out->pixels) + ty * out->pitch;
                for (int px = 0; px < run->w; ++px) {
                    const int tx = x + px;
                    if (tx < 0 || tx >= out->w)
                        continue;
                    Uint8* d = dst + tx * 4;
                    const Uint8* s = src + px * 4;
                    // Alpha 200 over 120 gives 200, while 90 over 120 changes nothing.
                    if (s[3] > d[3]) {
                        d[0] = colour.r;
                        d[1] = colour.g;
                        d[2] = colour.b;
                        d[3] = s[3];
                    }
                }
            }
            SDL_UnlockSurface(out.get());
            SDL_UnlockSurface(run.get());
        }
        // x moves on even when a run could not be drawn, so the runs after it keep their places.
        x += widths[i];
    }
    return out;
}

} // namespace chabaka::render
