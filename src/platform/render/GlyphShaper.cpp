/*
 * Turns Arabic text into positioned glyphs with HarfBuzz and paints them with FreeType onto a
 * surface. Both libraries work on one sized face, so the positions from shaping fit the bitmaps
 * drawn later. A caller shapes text into a run, then hands that run to draw, which fetches glyph
 * coverage through a cache. The run and bitmap caches are mutable, so const calls still change
 * them.
 */
#include "platform/render/GlyphShaper.h"

#include "platform/device/Log.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

namespace chabaka::render {
namespace {

// FreeType and HarfBuzz give lengths here in 26.6 fixed point, 64 units to a pixel: 96 units
// become 1.5 pixels.
constexpr float k26_6 = 1.0f / 64.0f;

} // namespace

std::unique_ptr<GlyphShaper> GlyphShaper::open(FT_LibraryRec_* library,
                                               const std::filesystem::path& file, int pointSize) {
    // The library is null when FreeType could not start; FontLibrary passes it on unchecked, so it
    // is caught here.
    if (!library || pointSize <= 0)
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), 0, &face) != 0) {
        log::error("Fonts: FreeType cannot open " + file.string());
        return nullptr;
    }
    // The size SDL_ttf gives the same point size (72 dots per inch), so that
    // both draw runs of one line at one scale.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pointSize) * 64, 0, 0) != 0) {
        log::error("Fonts: FreeType cannot size " + file.string());
        FT_Done_Face(face);
        return nullptr;
    }
    // The size has to be set before this, because HarfBuzz takes its scale from the face when the
    // font is created. The font holds its own reference to the face, and the shaper keeps the
    // first one, which is why the destructor releases both.
    hb_font_t* font = hb_ft_font_create_referenced(face);
    return std::unique_ptr<GlyphShaper>(new GlyphShaper(face, font));
}

GlyphShaper::~GlyphShaper() {
    hb_font_destroy(m_font);
    FT_Done_Face(m_face);
}

// The run is returned by value, so a caller's copy survives the cache being cleared. Positions
// come from adding up HarfBuzz advances and are left unrounded until draw.
ShapedRun GlyphShaper::shapeRightToLeft(std::u32string_view logical) const {
    std::u32string key(logical);
    if (auto it = m_runs.find(key); it != m_runs.end())
        return it->second;
    if (m_runs.size() >= kMaxRuns)
        m_runs.clear();
    ShapedRun run;
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(logical.data()),
                        static_cast<int>(logical.size()), 0, static_cast<int>(logical.size()));
    hb_buffer_set_direction(buffer, HB_DIRECTION_RTL);
    hb_buffer_set_script(buffer, HB_SCRIPT_ARABIC);
    hb_buffer_set_language(buffer, hb_language_from_string("ar", -1));
    hb_shape(m_font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    hb_face_t* face = hb_font_get_face(m_font);
    // For right-to-left text HarfBuzz returns glyphs in visual order, leftmost first, so the pen
    // starts at 0 and moves right.
    float pen = 0;
    run.glyphs.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        ShapedGlyph g;
        g.glyph = info[i].codepoint;
        g.x = pen + static_cast<float>(pos[i].x_offset) * k26_6;
        g.y = static_cast<float>(pos[i].y_offset) * k26_6;
        g.mark = hb_ot_layout_get_glyph_class(face, g.glyph) == HB_OT_LAYOUT_GLYPH_CLASS_MARK;
        hb_glyph_extents_t e{};
        // HarfBuzz extents have y upwards and usually a negative height, while ink has y
        // downwards. With g.y 0, a y_bearing of 640 and a height of -768, top is -10 and bottom is
        // -10 + 12 = 2, two pixels below the baseline.
        if (hb_font_get_glyph_extents(m_font, g.glyph, &e)) {
            const float left = g.x + static_cast<float>(e.x_bearing) * k26_6;
            const float top = -(g.y + static_cast<float>(e.y_bearing) * k26_6);
            g.ink = Rect{{left, top},
                         {left + static_cast<float>(e.width) * k26_6,
                          top - static_cast<float>(e.height) * k26_6}};
        }
        run.glyphs.push_back(g);
        pen += static_cast<float>(pos[i].x_advance) * k26_6;
    }
    run.advance = pen;
    hb_buffer_destroy(buffer);
    m_runs.emplace(std::move(key), run);
    return run;
}

// The pointer refers into the cache and stays valid until the map is cleared, which a later call
// for a new glyph may do. Use it before asking for another glyph.
const GlyphShaper::Bitmap* GlyphShaper::bitmap(unsigned glyph) const {
    if (auto it = m_bitmaps.find(glyph); it != m_bitmaps.end())
        return it->second ? &*it->second : nullptr;
    if (m_bitmaps.size() >= kMaxGlyphs)
        m_bitmaps.clear();
    std::optional<Bitmap> made;
    // FreeType renders into the face's single glyph slot, which the next load overwrites, so the
    // coverage is copied out. Rows are copied one at a time because the pitch may differ from the
    // width.
    if (FT_Load_Glyph(m_face, glyph, FT_LOAD_DEFAULT) == 0 &&
        FT_Render_Glyph(m_face->glyph, FT_RENDER_MODE_NORMAL) == 0 &&
        m_face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        const FT_Bitmap& b = m_face->glyph->bitmap;
        Bitmap out;
        out.width = static_cast<int>(b.width);
        out.rows = static_cast<int>(b.rows);
        out.left = m_face->glyph->bitmap_left;
        out.top = m_face->glyph->bitmap_top;
        out.coverage.resize(static_cast<std::size_t>(out.width) * out.rows);
        for (int row = 0; row < out.rows; ++row)
            std::copy_n(b.buffer + static_cast<long>(row) * b.pitch, out.width,
                        out.coverage.begin() + static_cast<long>(row) * out.width);
        made = std::move(out);
    }
    // A glyph that failed is stored as an empty optional, so it is not loaded again on later
    // draws.
    auto& slot = m_bitmaps[glyph];
    slot = std::move(made);
    return slot ? &*slot : nullptr;
}

void GlyphShaper::draw(const ShapedRun& run, SDL_Surface& out, int x, int baseline,
                       SDL_Color colour) const {
    if (SDL_LockSurface(&out) != 0)
        return;
    for (const ShapedGlyph& g : run.glyphs) {
        const Bitmap* bitmap = this->bitmap(g.glyph);
        if (!bitmap)
            continue;
        // Rounding is done per glyph, on its offset from x. With x 10, g.x 2.4 and bitmap left 1,
        // the first column is 13; with baseline 20, g.y 3 and bitmap top 8, the first row is 9.
        const int left = x + static_cast<int>(std::lround(g.x)) + bitmap->left;
        const int top = baseline - static_cast<int>(std::lround(g.y)) - bitmap->top;
        for (int row = 0; row < bitmap->rows; ++row) {
            const int ty = top + row;
            if (ty < 0 || ty >= out.h)
                continue;
            const unsigned char* src =
                bitmap->coverage.data() + static_cast<long>(row) * bitmap->width;
            auto* dst = static_cast<Uint8*>(out.pixels) + ty * out.pitch;
            for (int col = 0; col < bitmap->width; ++col) {
                const int tx = left + col;
                if (tx < 0 || tx >= out.w || src[col] == 0)
                    continue;
                Uint8* d = dst + tx * 4;
                // Taking the larger coverage keeps overlapping joins from darkening: 200 over 120
                // replaces it, 120 over 200 changes nothing. Coverage goes into alpha and the
                // colour is stored unmultiplied; colour.a is not used.
                if (src[col] > d[3]) {
                    d[0] = colour.r;
                    d[1] = colour.g;
                    d[2] = colour.b;
                    d[3] = src[col];
                }
            }
        }
    }
    SDL_UnlockSurface(&out);
}

} // namespace chabaka::render
