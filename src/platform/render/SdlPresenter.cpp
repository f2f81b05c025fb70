/*
 * Draws a scene tree through SDL while redrawing as little as it can. During a frame the draw
 * calls turn canvas coordinates into pixels and append commands to m_cmds. endFrame compares that
 * list with the one kept from the frame before, replays the commands inside the rectangles that
 * differ, shows them and then trims the caches. beginFrame, the drawing and endFrame have to run
 * in that order, because clips, vertices and the pending canvas clear are shared state reset at
 * the start. Sprites, resized or turned copies, glyph runs, broken lines and text layouts are
 * cached between frames and stamped with the frame that last used them. With a software renderer,
 * tinting, scaling and turning are done once on the CPU so that later frames need just plain
 * copies.
 */
#include "platform/render/SdlPresenter.h"

#include "platform/device/Log.h"
#include "platform/render/ImageDecode.h"
#include "platform/text/LineWrap.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace chabaka::render {

namespace {

// A drawn line cut to `maxWidth` with "…" at its logical end: on the left of
// a shaped right-to-left line, on the right otherwise. `mark` puts the
// ellipsis on a line that fits, when lines after it were left out.
template <typename Width>
std::string ellipsized(const std::string& line, bool mark, float maxWidth, const Width& width) {
    // A line that fits passes through untouched unless the caller knows that text was dropped
    // after it.
    if (!mark && width(line) <= maxWidth)
        return line;
    // Cutting happens on code points, so the result can't end in the middle of a UTF-8 sequence.
    const std::u32string cps = utf8::decode(line);
    // One code point from the Hebrew or Arabic ranges, presentation forms included, makes the
    // whole line count as right-to-left.
    const bool rtl = std::any_of(cps.begin(), cps.end(), [](char32_t c) {
        return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFEFC);
    });
    const std::string dots = "\u2026";
    // A shaped right-to-left line is stored in display order, so its logical end is the front of
    // the string. Keeping n code points therefore means the last n there and the first n
    // otherwise.
    auto compose = [&](std::size_t n) {
        std::u32string kept = rtl ? cps.substr(cps.size() - n) : cps.substr(0, n);
        // No space between the word and the ellipsis.
        while (!kept.empty() && (rtl ? kept.front() : kept.back()) == U' ')
            kept.erase(rtl ? 0 : kept.size() - 1, 1);
        return rtl ? dots + utf8::encode(kept) : utf8::encode(kept) + dots;
    };
    // Tries the longest cut first and measures it with the ellipsis in place. Starting at the full
    // length lets a marked line that has room keep its text and just gain the dots.
    for (std::size_t n = cps.size(); n > 0; --n)
        if (std::string s = compose(n); width(s) <= maxWidth)
            return s;
    // Not even one character fits beside the ellipsis. The dots are returned even if they are
    // wider than maxWidth themselves.
    return dots;
}

// Out-of-range colour values are clamped before the cast, which would otherwise wrap. 0.5 gives
// 127.5 and rounds to 128.
Uint8 toByte(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

SDL_Color toSdl(Colour c) {
    return {toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)};
}

// Pixel coordinates come out of float transforms, so an upright edge may be off by a tiny amount.
// A hundredth of a pixel is still treated as equal.
bool near(float a, float b) {
    return std::abs(a - b) < 0.01f;
}

// Corner order is lower-left, upper-left, upper-right, lower-right in a space where y points up.
// The drawing code relies on it: corner 1 is the top-left one on screen for an upright quad.
Quad localQuad(const Affine2& m, float x0, float y0, float x1, float y1) {
    return {m.apply({x0, y0}), m.apply({x0, y1}), m.apply({x1, y1}), m.apply({x1, y0})};
}

// The result has at least one entry: an empty text gives one empty line, and "a\n" gives "a" and
// an empty line.
std::vector<std::string> splitLines(std::string_view s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t nl = s.find('\n', start);
        // When no newline is left, npos is passed as the length and takes the rest of the text.
        out.emplace_back(s.substr(start, nl == std::string_view::npos ? nl : nl - start));
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
    }
    return out;
}

// Greedy wrapping of display text as it is (already shaped, or Latin).
std::vector<std::string> wrapDisplay(std::string_view s, float maxWidth,
                                     const text::MeasureFn& measure) {
    std::vector<std::string> out;
    for (const auto& para : splitLines(s)) {
        std::string line;
        size_t pos = 0;
        // The test is <= so that an empty paragraph still runs once and ends normally. pos becomes
        // one past the size after the last word, which stops the loop.
        while (pos <= para.size()) {
            size_t sp = para.find(' ', pos);
            if (sp == std::string::npos)
                sp = para.size();
            std::string word = para.substr(pos, sp - pos);
            pos = sp + 1;
            // Two spaces in a row yield an empty word here. Skipping it folds runs of spaces into
            // one and drops leading ones.
            if (word.empty())
                continue;
            std::string candidate = line.empty() ? word : line + " " + word;
            if (measure(candidate) <= maxWidth) {
                line = std::move(candidate);
                continue;
            }
            // The line is moved out here and gets a new value from the remaining word further down
            // before it is read again.
            if (!line.empty())
                out.push_back(std::move(line));
            // A word too wide alone is cut between characters.
            while (measure(word) > maxWidth && utf8::length(word) > 1) {
                const size_t n = utf8::length(word);
                // Starting at one character guarantees progress even if that character alone is
                // wider than maxWidth.
                size_t fit = 1;
                // The bound fit + 1 < n leaves at least one character for the next round, so word
                // is not empty afterwards.
                while (fit + 1 < n && measure(utf8::substr(word, 0, fit + 1)) <= maxWidth)
                    ++fit;
                out.push_back(utf8::substr(word, 0, fit));
                word = utf8::substr(word, fit);
            }
            // What is left of the word opens the next line, and later words may still join it.
            line = std::move(word);
        }
        // Pushed even when empty, so a blank paragraph keeps its height in the text block.
        out.push_back(std::move(line));
    }
    return out;
}

} // namespace

// Makes a presenter that draws into its own memory surface. On a failure half way, the unique_ptr
// runs the destructor, which frees whatever had been created by then.
Expected<std::unique_ptr<SdlPresenter>>
SdlPresenter::createHeadless(int width, int height, std::shared_ptr<FontLibrary> fonts) {
    using R = Expected<std::unique_ptr<SdlPresenter>>;
    if (width <= 0 || height <= 0)
        return R::failure("bad output size");
    std::unique_ptr<SdlPresenter> p(new SdlPresenter());
    // A null library leaves m_fonts as the constructor set it.
    if (fonts)
        p->m_fonts = std::move(fonts);
    // ARGB8888 is the format SDL's software blitters have fast blending paths for.
    p->m_surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!p->m_surface)
        return R::failure(std::string("offscreen surface failed: ") + SDL_GetError());
    // The renderer writes straight into m_surface, so the surface has to outlive it.
    p->m_renderer = SDL_CreateSoftwareRenderer(p->m_surface);
    if (!p->m_renderer)
        return R::failure(std::string("software renderer failed: ") + SDL_GetError());
    p->m_headless = true;
    p->m_software = true;
    // Nothing but this renderer touches the surface, so the pixels of the last frame are still
    // there and partial redraws work.
    p->m_keepsPicture = true;
    p->refreshOutputSize();
    return R(std::move(p));
}

// Tries an accelerated renderer first and falls back to software, then asks SDL what it really
// got. The window stays the caller's: the destructor does not destroy it.
Expected<std::unique_ptr<SdlPresenter>> SdlPresenter::createForWindow(SDL_Window* window,
                                                                      bool vsync) {
    using R = Expected<std::unique_ptr<SdlPresenter>>;
    // SDL shows a software renderer's window through an OpenGL texture unless
    // told otherwise: the OpenGL libraries' memory and a whole upload each
    // frame, where the window's own surface takes just the changed rectangles.
    // Only where the video driver has such a surface of its own (Wayland's
    // has none); a player's own setting of the hint wins.
    auto plainFramebuffer = [] {
        // SDL returns null when no video driver is running; the empty name then matches none of
        // the drivers below.
        const char* video = SDL_GetCurrentVideoDriver();
        const std::string name = video ? video : "";
        if (name == "x11" || name == "windows" || name == "offscreen")
            SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    };
    // The first SDL_CreateRenderer call can already honour this hint and pick software, so the
    // framebuffer setting has to be in place before it.
    const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (asked && SDL_strcasecmp(asked, "software") == 0)
        plainFramebuffer();
    std::unique_ptr<SdlPresenter> p(new SdlPresenter());
    // Vsync is requested from the accelerated renderer alone; the software fallback below asks for
    // none.
    Uint32 flags = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    p->m_renderer = SDL_CreateRenderer(window, -1, flags);
    if (!p->m_renderer) {
        log::debug(std::string("No accelerated renderer, drawing in software: ") + SDL_GetError());
        plainFramebuffer();
        p->m_renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!p->m_renderer)
        return R::failure(std::string("no renderer for the window: ") + SDL_GetError());
    // The flags are read back instead of assumed from the request, since SDL may choose a
    // different driver or leave out vsync.
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(p->m_renderer, &info) == 0) {
        p->m_software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        p->m_vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        p->m_targets = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
        log::debug(std::string("Window renderer: ") + (info.name ? info.name : "?"));
    }
    // In software the renderer draws into the window's surface, which keeps
    // its pixels between frames.
    if (p->m_software)
        p->m_window = window;
    // A software renderer keeps its pixels in the window surface, and one with target textures can
    // keep them in m_canvasTarget. With neither, endFrame has to draw a changed frame whole.
    p->m_keepsPicture = p->m_software || p->m_targets;
    p->refreshOutputSize();
    return R(std::move(p));
}

// Order matters. Layouts point at runs, and textures belong to the renderer, so the caches are
// emptied before SDL_DestroyRenderer, which would free leftover textures itself. The surface goes
// last because the headless renderer draws into it.
SdlPresenter::~SdlPresenter() {
    m_canvasTarget.reset();
    m_textures.clear();
    m_variants.clear();
    m_layouts.clear();
    m_runs.clear();
    m_chains.clear();
    if (m_renderer)
        SDL_DestroyRenderer(m_renderer);
    if (m_surface)
        SDL_FreeSurface(m_surface);
}

void SdlPresenter::refreshOutputSize() {
    // The fallback covers the headless case, where the surface size is the output size by
    // definition.
    if (SDL_GetRendererOutputSize(m_renderer, &m_outW, &m_outH) != 0 && m_surface) {
        m_outW = m_surface->w;
        m_outH = m_surface->h;
    }
}

// Canvas units to pixels. The smaller ratio wins, so the whole canvas fits and the other axis gets
// letterbox strips. A 1920x1080 canvas in a 1280x1024 output gives min(0.667, 0.948) = 0.667, a
// 1280x720 picture. A canvas without a size gives 1 and avoids a division by zero.
float SdlPresenter::scale() const {
    if (m_canvas.x <= 0 || m_canvas.y <= 0)
        return 1;
    return std::min(m_outW / m_canvas.x, m_outH / m_canvas.y);
}

// Centres the scaled canvas and flips y, which points up on the canvas and down in the output. In
// the 1280x1024 example oy is (1024 - 720) / 2 = 152, so canvas (0, 1080) lands at (0, 152) and
// (0, 0) at (0, 872).
Vec2 SdlPresenter::canvasToPixels(Vec2 c) const {
    const float s = scale();
    const float ox = (m_outW - m_canvas.x * s) / 2;
    const float oy = (m_outH - m_canvas.y * s) / 2;
    return {ox + c.x * s, oy + (m_canvas.y - c.y) * s};
}

// The exact inverse of canvasToPixels: pixel (640, 512) of that example comes back as canvas (960,
// 540). Points on the letterbox give coordinates outside the canvas and are not clamped.
Vec2 SdlPresenter::pixelsToCanvas(Vec2 p) const {
    const float s = scale();
    const float ox = (m_outW - m_canvas.x * s) / 2;
    const float oy = (m_outH - m_canvas.y * s) / 2;
    return {(p.x - ox) / s, m_canvas.y - (p.y - oy) / s};
}

// Both sizes are fixed before beginFrame because every recorded coordinate depends on them. The
// headless surface keeps the size it was created with, so it needs no new query.
void SdlPresenter::present(Engine& engine) {
    m_canvas = engine.canvasSize();
    if (!m_headless)
        refreshOutputSize();
    beginFrame();
    engine.drawTree(*this);
    endFrame();
}

void SdlPresenter::beginFrame() {
    ++m_frame;
    m_clips.clear();
    // After the swap in endFrame these two lists hold the frame before last. They are emptied
    // together, since commands refer to vertices by index.
    m_cmds.clear();
    m_vertices.clear();
    // The canvas top edge is at y = m_canvas.y, so this corner gives the smallest pixel
    // coordinates.
    const Vec2 tl = canvasToPixels({0, m_canvas.y});
    const Vec2 br = canvasToPixels({m_canvas.x, 0});
    const int x0 = std::max(0, static_cast<int>(std::lround(tl.x)));
    const int y0 = std::max(0, static_cast<int>(std::lround(tl.y)));
    const int x1 = std::min(m_outW, static_cast<int>(std::lround(br.x)));
    const int y1 = std::min(m_outH, static_cast<int>(std::lround(br.y)));
    // Each pixel is filled once: the letterbox strips, then the canvas (a
    // full-frame fill is a good share of a software frame).
    SDL_Color lb = toSdl(letterboxColour);
    lb.a = 255;
    // Top and bottom strips span the full width; left and right ones fill the height between them,
    // so none overlap. In the 1280x1024 example the first two are 1280x152 and the side strips
    // have no width and are skipped.
    const SDL_Rect strips[4] = {{0, 0, m_outW, y0},
                                {0, y1, m_outW, m_outH - y1},
                                {0, y0, x0, y1 - y0},
                                {x1, y0, m_outW - x1, y1 - y0}};
    for (const auto& r : strips) {
        if (r.w > 0 && r.h > 0)
            emitFill(SDL_FRect{float(r.x), float(r.y), float(r.w), float(r.h)}, lb,
                     SDL_BLENDMODE_NONE, false);
    }
    // The canvas is cleared on the first draw, unless that draw covers it all.
    m_canvasPixels = {x0, y0, x1 - x0, y1 - y0};
    // Only a flag is set here. The clear is recorded later by clearCanvas, when it is known
    // whether the first draw makes it pointless.
    m_needsClear = true;
    // Nothing spills onto the letterbox.
    pushClip({{0, 0}, m_canvas});
}

// Records the background fill once per frame. Drawing code calls this before it records its own
// command, otherwise the background would land on top of it. Passing null means that nothing is
// known to cover the canvas.
void SdlPresenter::clearCanvas(const SDL_Rect* opaqueCover) {
    if (!m_needsClear)
        return;
    m_needsClear = false;
    if (opaqueCover && SDL_HasIntersection(opaqueCover, &m_canvasPixels)) {
        SDL_Rect both;
        // The fill is skipped only if the part of the cover inside the canvas is the whole canvas.
        // One uncovered pixel would otherwise have no background and show what an earlier frame
        // left.
        SDL_IntersectRect(opaqueCover, &m_canvasPixels, &both);
        if (both.x == m_canvasPixels.x && both.y == m_canvasPixels.y &&
            both.w == m_canvasPixels.w && both.h == m_canvasPixels.h)
            return;
    }
    SDL_Color bg = toSdl(clearColour);
    // Alpha is forced to opaque, so the base layer does not depend on older pixels.
    bg.a = 255;
    const SDL_Rect& c = m_canvasPixels;
    emitFill(SDL_FRect{float(c.x), float(c.y), float(c.w), float(c.h)}, bg, SDL_BLENDMODE_NONE,
             false);
}

// Turns the recorded list into pixels: find the changed areas, replay into the kept picture, save
// it for the next comparison, take captures, show the result, trim the caches.
void SdlPresenter::endFrame() {
    // A frame in which nothing was drawn still needs its background.
    clearCanvas(nullptr);
    m_clips.clear();
    const SDL_Rect output{0, 0, m_outW, m_outH};
    // Has to come before samePicture is worked out: making a new target texture resets
    // m_havePicture, and the old picture must not be used then.
    const bool keeps = prepareTarget();
    const bool samePicture = m_havePicture && m_pictureW == m_outW && m_pictureH == m_outH;
    // Comparing lists makes sense only if the last picture has the same size. The first frame and
    // a resize take the whole output instead.
    const std::vector<SDL_Rect> changed = samePicture ? damage() : std::vector<SDL_Rect>{output};
    std::vector<SDL_Rect> areas = changed;
    // Without a kept picture the back buffer holds nothing to draw onto: a
    // frame that must be shown or read is drawn whole.
    if (!keeps && (!changed.empty() || m_showAgain || !m_captures.empty()))
        areas = {output};
    // From here on drawing and captures use the kept texture rather than the window's back buffer.
    if (m_canvasTarget)
        SDL_SetRenderTarget(m_renderer, m_canvasTarget.get());
    m_redrawnPixels = 0;
    // A width of -1 can't equal a real clip, so the first replayed command sets the clip for
    // certain.
    SDL_Rect currentClip{0, 0, -1, -1};
    // One pass over the list per area, in recorded order and clipped to it. Where two areas
    // overlap, the shared pixels are drawn twice, each time from the opaque base layers upwards.
    for (const SDL_Rect& area : areas) {
        m_redrawnPixels += static_cast<long>(area.w) * area.h;
        for (const DrawCmd& cmd : m_cmds)
            if (SDL_HasIntersection(&cmd.bounds, &area))
                replay(cmd, area, currentClip);
    }
    // Takes the last area's clip off the renderer, so it does not linger after the frame. The next
    // frame starts with an unset currentClip and sets its own.
    SDL_RenderSetClipRect(m_renderer, nullptr);
    m_havePicture = true;
    m_pictureW = m_outW;
    m_pictureH = m_outH;
    // Commands and vertices are swapped as a pair because firstVertex indexes the list it was
    // recorded with. Replay reads m_vertices, so this can't move above the loop.
    std::swap(m_cmds, m_prevCmds);
    std::swap(m_vertices, m_prevVertices);
    // Captures are taken before show(), since the contents of a back buffer are undefined once it
    // has been presented.
    for (const auto& c : m_captures)
        if (Status s = capturePng(c.path, c.scale); !s)
            log::error("Screen capture not written: " + s.error());
    m_captures.clear();
    // The window has to be the target again before show() copies the texture onto it.
    if (m_canvasTarget)
        SDL_SetRenderTarget(m_renderer, nullptr);
    m_lastShown = false;
    // If nothing changed and no repeat was asked for, nothing is presented and the window keeps
    // its picture. A repeat covers the whole output even if the changes were small.
    if (!areas.empty() || m_showAgain)
        show(m_showAgain ? std::vector<SDL_Rect>{output} : areas);
    // Runs after replay because the commands hold raw texture pointers. m_prevCmds may keep
    // pointers to textures freed here; they are compared later but not drawn, and textureId tells
    // a reused address apart.
    evictUnused();
}

// Says whether the pixels of the last frame are still there to draw onto, and for an accelerated
// window creates or resizes the texture that holds them.
bool SdlPresenter::prepareTarget() {
    if (m_headless || m_window || !m_targets)
        return m_keepsPicture;
    if (m_outW <= 0 || m_outH <= 0)
        return false; // nothing to draw into (a minimised window)
    int w = 0, h = 0;
    if (m_canvasTarget)
        SDL_QueryTexture(m_canvasTarget.get(), nullptr, nullptr, &w, &h);
    // The texture is reused as long as it matches the output size, so a still window does not
    // allocate anything here.
    if (m_canvasTarget && w == m_outW && h == m_outH)
        return true;
    m_canvasTarget.reset(SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_TARGET, m_outW, m_outH));
    // A fresh texture has no defined contents, so the coming frame is drawn whole.
    m_havePicture = false;
    if (!m_canvasTarget) {
        log::error(std::string("No canvas texture for the window (") + SDL_GetError() +
                   "): each changed frame is drawn whole");
        // Clearing m_targets stops a new attempt on each frame: the first test above then returns
        // m_keepsPicture, which is false as well.
        m_targets = false;
        m_keepsPicture = false;
        return false;
    }
    // The texture is copied over the window at its own size. Without blending its alpha has no
    // effect, and nearest sampling keeps each pixel unchanged.
    SDL_SetTextureBlendMode(m_canvasTarget.get(), SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(m_canvasTarget.get(), SDL_ScaleModeNearest);
    return true;
}

// Three ways out: headless just finishes drawing, a software window copies the listed rectangles
// from its surface, and an accelerated window presents a full frame.
void SdlPresenter::show(const std::vector<SDL_Rect>& changed) {
    m_showAgain = false;
    if (m_headless) {
        // SDL queues render commands. Without the flush the surface could still lack the last ones
        // when someone reads it.
        SDL_RenderFlush(m_renderer);
        return;
    }
    m_lastShown = true;
    ++m_shownFrames;
    if (m_window) {
        // The queued drawing must reach the window surface before its rectangles are sent to the
        // screen.
        SDL_RenderFlush(m_renderer);
        if (SDL_UpdateWindowSurfaceRects(m_window, changed.data(),
                                         static_cast<int>(changed.size())) != 0) {
            // The surface went with a resize: the next frame is drawn anew.
            log::debug(std::string("Window not updated: ") + SDL_GetError());
            invalidate();
        }
        return;
    }
    // Copies the full texture even after a small change, because the back buffer can't be relied
    // on to hold the last frame.
    if (m_canvasTarget)
        SDL_RenderCopy(m_renderer, m_canvasTarget.get(), nullptr, nullptr);
    SDL_RenderPresent(m_renderer);
}

// Reads the whole output as tightly packed RGBA bytes, so the buffer needs m_outW * m_outH * 4
// bytes. It works inside endFrame and after it: the kept texture is made the target when it isn't
// already, and the earlier target is restored. The result is SDL's code, 0 on success.
int SdlPresenter::readPixels(void* rgba) {
    SDL_Texture* was = SDL_GetRenderTarget(m_renderer);
    if (m_canvasTarget && was != m_canvasTarget.get())
        SDL_SetRenderTarget(m_renderer, m_canvasTarget.get());
    const int rc =
        SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_RGBA32, rgba, m_outW * 4);
    if (m_canvasTarget && was != m_canvasTarget.get())
        SDL_SetRenderTarget(m_renderer, was);
    return rc;
}

void SdlPresenter::evictUnused() {
    // Entries are keyed by the sprite's address but hold it weakly, so the cache does not keep a
    // picture alive. Once the sprite is gone its texture is dropped.
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        if (it->second.source.expired())
            it = m_textures.erase(it);
        else
            ++it;
    }
    // Copies go with their picture, and the unused ones once they take too much memory.
    const bool over = m_variants.size() > 2048 || m_variantBytes > kVariantBudgetBytes;
    // Over the limit, copies used in this frame or the one before stay. In frame 10 an entry last
    // used in 9 is kept and one from 8 goes.
    std::erase_if(m_variants, [&](const auto& e) {
        return e.second.source.expired() || (over && e.second.lastUsed + 1 < m_frame);
    });
    // Counted afresh from the textures, because evicted and replaced entries are not subtracted
    // anywhere else.
    m_variantBytes = 0;
    for (const auto& [key, v] : m_variants) {
        int w = 0, h = 0;
        SDL_QueryTexture(v.texture.get(), nullptr, nullptr, &w, &h);
        m_variantBytes += static_cast<std::size_t>(w) * h * 4;
    }
    // Texts that stopped showing go once the caches grow; live ones were touched this frame.
    std::erase_if(m_layouts, [](const auto& e) { return e.second.alive.expired(); });
    // Layouts hold raw pointers into m_runs, so erasing runs requires dropping every layout too.
    // They are rebuilt on the next drawText, mostly from runs still cached.
    if (m_runs.size() > 3000) {
        std::erase_if(m_runs, [&](const auto& e) { return e.second.lastUsed + 1 < m_frame; });
        m_layouts.clear(); // they point at runs
    }
    // Layouts don't point at these line lists, so they can go without touching m_layouts.
    if (m_lines.size() > 3000)
        std::erase_if(m_lines, [&](const auto& e) { return e.second.lastUsed + 1 < m_frame; });
}

// ---- recorded drawing

namespace {

// Boxes that do not meet give all zeros, whatever SDL left in the output, so callers can just test
// the width and height.
SDL_Rect intersection(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect out{0, 0, 0, 0};
    if (!SDL_IntersectRect(&a, &b, &out))
        return {0, 0, 0, 0};
    return out;
}

SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect out;
    SDL_UnionRect(&a, &b, &out);
    return out;
}

// Shared edges count as inside, so a box contains itself.
bool contains(const SDL_Rect& outer, const SDL_Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// The parts of a that b does not cover: up to four boxes.
std::vector<SDL_Rect> minus(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect both;
    if (!SDL_IntersectRect(&a, &b, &both))
        return {a};
    // The upper and lower parts take the full width of a, the side parts only the rows of the
    // overlap, so the pieces are disjoint. For a = 10x10 at (0, 0) and b = 10x4 at (4, 2) the
    // overlap is 6x4. That leaves 10x2 above, 10x4 below and 4x4 on the left: 76 of 100 pixels.
    std::vector<SDL_Rect> out;
    auto add = [&](int x, int y, int w, int h) {
        if (w > 0 && h > 0)
            out.push_back({x, y, w, h});
    };
    add(a.x, a.y, a.w, both.y - a.y);                                  // above
    add(a.x, both.y + both.h, a.w, a.y + a.h - both.y - both.h);       // below
    add(a.x, both.y, both.x - a.x, both.h);                            // left
    add(both.x + both.w, both.y, a.x + a.w - both.x - both.w, both.h); // right
    return out;
}

// The output pixels around a float box, with a pixel to spare for SDL's rounding.
SDL_Rect around(float x0, float y0, float x1, float y1) {
    // The box grows outwards on both sides: 2.3 to 5.1 becomes 1 to 7, a width of 6.
    const int ix0 = static_cast<int>(std::floor(x0)) - 1;
    const int iy0 = static_cast<int>(std::floor(y0)) - 1;
    const int ix1 = static_cast<int>(std::ceil(x1)) + 1;
    const int iy1 = static_cast<int>(std::ceil(y1)) + 1;
    return {ix0, iy0, ix1 - ix0, iy1 - iy0};
}

bool sameColour(SDL_Color a, SDL_Color b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

bool sameRect(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

} // namespace

// Gives the texture a serial number in its user data. A new texture can get the address of a freed
// one, and comparing pointers alone would then take a new picture for the old one.
void SdlPresenter::tagTexture(SDL_Texture* texture) {
    SDL_SetTextureUserData(texture,
                           reinterpret_cast<void*>(static_cast<std::uintptr_t>(m_nextTextureId++)));
}

// The single entry to m_cmds. Bounds are cut to the output and then to the clip, and a command
// left without pixels is dropped, so replay and damage see visible boxes only.
void SdlPresenter::push(DrawCmd cmd) {
    cmd.bounds = intersection(cmd.bounds, SDL_Rect{0, 0, m_outW, m_outH});
    // A clip that cuts nothing off is left out, so that a command keeps
    // matching when only its view changed size.
    if (cmd.clipped && contains(cmd.clip, cmd.bounds))
        cmd.clipped = false;
    if (cmd.clipped)
        cmd.bounds = intersection(cmd.bounds, cmd.clip);
    if (cmd.bounds.w <= 0 || cmd.bounds.h <= 0)
        return; // draws nothing
    m_cmds.push_back(cmd);
}

// Records a solid rectangle. The clear and the letterbox pass clip = false, as their boxes are
// already cut to the output.
void SdlPresenter::emitFill(const SDL_FRect& r, SDL_Color c, SDL_BlendMode blend, bool clip) {
    DrawCmd cmd;
    cmd.kind = DrawCmd::Kind::Fill;
    cmd.blend = blend;
    cmd.colour = c;
    cmd.fill = r;
    // On whole pixels the bounds are exact. Otherwise SDL may round an edge either way, so the
    // bounds get spare pixels, and tight = false tells damage() not to trust the border.
    const bool whole = r.x == std::floor(r.x) && r.y == std::floor(r.y) && r.w == std::floor(r.w) &&
                       r.h == std::floor(r.h);
    cmd.bounds = whole ? SDL_Rect{int(r.x), int(r.y), int(r.w), int(r.h)}
                       : around(r.x, r.y, r.x + r.w, r.y + r.h);
    cmd.tight = whole;
    cmd.clipped = clip && !m_clips.empty();
    if (cmd.clipped)
        cmd.clip = m_clips.back();
    push(cmd);
}

void SdlPresenter::emitCopy(SDL_Texture* texture, const SDL_Rect& src, const SDL_Rect& dst,
                            SDL_Color mod) {
    DrawCmd cmd;
    cmd.kind = DrawCmd::Kind::Copy;
    cmd.colour = mod;
    cmd.texture = texture;
    // Stored beside the pointer so that sameCmd notices a different texture at the same address.
    cmd.textureId = reinterpret_cast<std::uintptr_t>(SDL_GetTextureUserData(texture));
    cmd.src = src;
    cmd.dst = dst;
    // SDL's software renderer samples a scaled copy from where its clipped
    // part starts: never clip one. A GPU's scissor leaves every pixel as it is.
    cmd.exact = !m_software || (src.w == dst.w && src.h == dst.h);
    // A scaled software copy gets spare pixels around it, and damage() widens an area until it
    // contains these bounds.
    cmd.bounds =
        cmd.exact ? dst
                  : around(float(dst.x), float(dst.y), float(dst.x + dst.w), float(dst.y + dst.h));
    cmd.clipped = !m_clips.empty();
    if (cmd.clipped)
        cmd.clip = m_clips.back();
    push(cmd);
}

// Records a quad of four vertices, for turned shapes that neither a fill nor a plain copy can
// draw. In software it is marked inexact, so an area that touches it takes it in whole.
void SdlPresenter::emitGeometry(SDL_Texture* texture, const SDL_Vertex* v) {
    DrawCmd cmd;
    cmd.kind = DrawCmd::Kind::Geometry;
    cmd.exact = !m_software;
    cmd.texture = texture;
    cmd.textureId = texture ? reinterpret_cast<std::uintptr_t>(SDL_GetTextureUserData(texture)) : 0;
    float x0 = v[0].position.x, x1 = x0, y0 = v[0].position.y, y1 = y0;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, v[i].position.x);
        x1 = std::max(x1, v[i].position.x);
        y0 = std::min(y0, v[i].position.y);
        y1 = std::max(y1, v[i].position.y);
    }
    cmd.bounds = around(x0, y0, x1, y1);
    cmd.clipped = !m_clips.empty();
    if (cmd.clipped)
        cmd.clip = m_clips.back();
    // Taken before the vertices are appended, so it is the index of the first of them.
    cmd.firstVertex = static_cast<std::uint32_t>(m_vertices.size());
    const std::size_t before = m_cmds.size();
    push(cmd);
    // push() may drop the command. The vertices are stored only if it was kept, which leaves none
    // without an owner.
    if (m_cmds.size() > before)
        m_vertices.insert(m_vertices.end(), v, v + 4);
}

// The arguments are not interchangeable: a must come from m_prevCmds and b from m_cmds, because
// geometry is looked up in the vertex list of each frame.
bool SdlPresenter::sameCmd(const DrawCmd& a, const DrawCmd& b) const {
    if (a.kind != b.kind || a.blend != b.blend || a.exact != b.exact || a.clipped != b.clipped ||
        !sameColour(a.colour, b.colour) || !sameRect(a.bounds, b.bounds) ||
        a.texture != b.texture || a.textureId != b.textureId)
        return false;
    if (a.clipped && !sameRect(a.clip, b.clip))
        return false;
    switch (a.kind) {
    case DrawCmd::Kind::Fill:
        return a.fill.x == b.fill.x && a.fill.y == b.fill.y && a.fill.w == b.fill.w &&
               a.fill.h == b.fill.h;
    case DrawCmd::Kind::Copy:
        return sameRect(a.src, b.src) && sameRect(a.dst, b.dst);
    case DrawCmd::Kind::Geometry:
        // The vertex contents are compared, not firstVertex: the index shifts whenever an earlier
        // quad appears or disappears. A bitwise difference such as 0 against -0 costs a redraw and
        // nothing more.
        return std::memcmp(&m_prevVertices[a.firstVertex], &m_vertices[b.firstVertex],
                           4 * sizeof(SDL_Vertex)) == 0;
    }
    return false;
}

// Where this frame's commands differ from the last frame's: the boxes of the
// commands that only one of the two lists has, after matching them in order.
// A pixel that none of those touch is drawn by the same commands in the same
// order in both frames, so it keeps its colour.
std::vector<SDL_Rect> SdlPresenter::damage() const {
    const SDL_Rect output{0, 0, m_outW, m_outH};
    const long outputArea = static_cast<long>(m_outW) * m_outH;
    const std::vector<SDL_Rect> whole{output};
    std::vector<SDL_Rect> boxes;
    // A plain sum in which overlapping boxes count more than once, hence the generous limit used
    // below.
    long boxArea = 0;
    auto changed = [&](const DrawCmd& c) {
        boxes.push_back(c.bounds);
        boxArea += static_cast<long>(c.bounds.w) * c.bounds.h;
    };
    // Pixels a fill certainly covers: its bounds, less the spare pixels
    // around an unaligned one (SDL rounds its edges either way).
    auto surelyFilled = [](const DrawCmd& f) {
        // Bounds made by around() start between one and two pixels outside the true edge, so an
        // inset of 3 ends more than a pixel inside it. A left edge at 10.4 has bounds from 9 and a
        // sure fill from 12.
        const int in = f.tight ? 0 : 3;
        return SDL_Rect{f.bounds.x + in, f.bounds.y + in, std::max(0, f.bounds.w - 2 * in),
                        std::max(0, f.bounds.h - 2 * in)};
    };
    // These two limits bound the work. A resync does at most 2 * 64 comparisons, so 2000 of them
    // make 256,000 before the frame is simply drawn whole.
    constexpr std::size_t kLookAhead = 64;
    constexpr int kMaxResyncs = 2000;
    const std::size_t n = m_prevCmds.size(), m = m_cmds.size();
    std::size_t i = 0, j = 0;
    int resyncs = 0;
    while (i < n && j < m) {
        if (sameCmd(m_prevCmds[i], m_cmds[j])) {
            ++i;
            ++j;
            continue;
        }
        // Boxes overlap (a key's slices, its letter): only far beyond the
        // output is it surely everything.
        if (++resyncs > kMaxResyncs || boxArea > 4 * outputArea)
            return whole;
        const DrawCmd& was = m_prevCmds[i];
        const DrawCmd& now = m_cmds[j];
        if (was.kind == DrawCmd::Kind::Fill && now.kind == DrawCmd::Kind::Fill &&
            was.blend == now.blend && sameColour(was.colour, now.colour)) {
            // A plain fill that moved or changed size: the pixels that both
            // surely fill get the same colour at the same point of the list.
            const SDL_Rect both = intersection(surelyFilled(was), surelyFilled(now));
            // Pixels covered by just one of the two fills are damaged. A bar on whole pixels that
            // grows from 100x10 to 120x10 adds a single 20x10 strip and nothing for its old box.
            for (const DrawCmd* c : {&was, &now})
                for (const SDL_Rect& r : minus(c->bounds, both)) {
                    boxes.push_back(r);
                    boxArea += static_cast<long>(r.w) * r.h;
                }
            ++i;
            ++j;
            continue;
        }
        // The nearest point where the lists meet again: commands dropped or added.
        std::size_t dropped = 1, added = 1;
        // The smallest step wins. With A B C before and A C now, B meets C, and k = 1 finds C in
        // the old list, so B alone is dropped. A swapped pair is damage too: A B turning into B A
        // drops A and later adds it again, because it now lies on top.
        for (std::size_t k = 1; k <= kLookAhead; ++k) {
            if (i + k < n && sameCmd(m_prevCmds[i + k], m_cmds[j])) {
                dropped = k;
                added = 0;
                break;
            }
            if (j + k < m && sameCmd(m_prevCmds[i], m_cmds[j + k])) {
                dropped = 0;
                added = k;
                break;
            }
        }
        for (std::size_t k = 0; k < dropped; ++k)
            changed(m_prevCmds[i + k]);
        for (std::size_t k = 0; k < added; ++k)
            changed(m_cmds[j + k]);
        i += dropped;
        j += added;
    }
    // One list has run out; what is left of the other was removed from the end or added there.
    for (; i < n; ++i)
        changed(m_prevCmds[i]);
    for (; j < m; ++j)
        changed(m_cmds[j]);
    // An empty result tells endFrame that the pictures are identical.
    if (boxes.empty())
        return {};

    // Boxes become one area where that adds little: fewer passes over the
    // list, but a letter at the top and the keyboard at the bottom stay apart.
    constexpr long kSlack = 64 * 64;
    auto sizeOf = [](const SDL_Rect& r) { return static_cast<long>(r.w) * r.h; };
    std::vector<SDL_Rect> areas;
    for (SDL_Rect box : boxes) {
        // A merged box is larger and may now be close to an area it was far from before, so the
        // search starts over until nothing joins.
        for (bool merged = true; merged;) {
            merged = false;
            for (std::size_t k = 0; k < areas.size(); ++k) {
                // Two 20x20 boxes 10 pixels apart unite to 50x20 = 1000, below 800 + 4096, and
                // merge. With 580 rows between them the union is 20x620 = 12400, and they stay
                // apart.
                if (sizeOf(unite(box, areas[k])) <= sizeOf(box) + sizeOf(areas[k]) + kSlack) {
                    box = unite(box, areas[k]);
                    areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(k));
                    merged = true;
                    break;
                }
            }
        }
        areas.push_back(box);
    }
    // An area takes in whole every command that must not be clipped.
    for (SDL_Rect& area : areas) {
        // Growing around one command can make the area touch another, so this repeats until a full
        // pass changes nothing. It ends because the bounds all lie inside the output.
        for (bool grew = true; grew;) {
            grew = false;
            for (const DrawCmd& c : m_cmds) {
                if (!c.exact && SDL_HasIntersection(&c.bounds, &area) &&
                    !contains(area, c.bounds)) {
                    area = unite(area, c.bounds);
                    grew = true;
                }
            }
        }
        area = intersection(area, output);
    }
    long total = 0;
    for (const SDL_Rect& a : areas)
        total += static_cast<long>(a.w) * a.h;
    // Above 70 % of the output, or with more than 32 passes over the list, one full redraw is
    // chosen. For 1280x720 the limit is 645,120 of 921,600 pixels.
    if (areas.size() > 32 || total * 10 > outputArea * 7)
        return whole;
    return areas;
}

// Draws one recorded command inside one area. currentClip mirrors the clip set on the renderer, so
// consecutive commands with the same clip don't set it again. Changing the clip elsewhere during
// the loop would break that.
void SdlPresenter::replay(const DrawCmd& cmd, const SDL_Rect& area, SDL_Rect& currentClip) {
    const SDL_Rect clip = cmd.clipped ? intersection(cmd.clip, area) : area;
    if (clip.w <= 0 || clip.h <= 0)
        return;
    if (!sameRect(clip, currentClip)) {
        SDL_RenderSetClipRect(m_renderer, &clip);
        currentClip = clip;
    }
    const SDL_Color c = cmd.colour;
    switch (cmd.kind) {
    case DrawCmd::Kind::Fill:
        SDL_SetRenderDrawBlendMode(m_renderer, cmd.blend);
        SDL_SetRenderDrawColor(m_renderer, c.r, c.g, c.b, c.a);
        SDL_RenderFillRectF(m_renderer, &cmd.fill);
        break;
    case DrawCmd::Kind::Copy:
        // Colour and alpha modulation belong to the texture, not the draw call. Several commands
        // can share a texture, so both are set before each copy.
        SDL_SetTextureColorMod(cmd.texture, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(cmd.texture, c.a);
        SDL_RenderCopy(m_renderer, cmd.texture, &cmd.src, &cmd.dst);
        break;
    case DrawCmd::Kind::Geometry: {
        if (cmd.texture) {
            // Here the tint is in the vertices. A modulation left by an earlier copy of the same
            // texture would be multiplied on top, so it is reset.
            SDL_SetTextureColorMod(cmd.texture, 255, 255, 255);
            SDL_SetTextureAlphaMod(cmd.texture, 255);
        }
        // Splits the quad along the diagonal from corner 0 to corner 2.
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        SDL_RenderGeometry(m_renderer, cmd.texture, &m_vertices[cmd.firstVertex], 4, idx, 6);
        break;
    }
    }
}

// Adds a clip given in canvas coordinates, already intersected with the one below it, so the top
// entry alone describes the visible region.
void SdlPresenter::pushClip(const Rect& canvasRect) {
    const Vec2 a = canvasToPixels(canvasRect.min);
    const Vec2 b = canvasToPixels(canvasRect.max);
    // y flips on the way to pixels, so min and max trade places and are sorted again. Rounding
    // goes outwards to keep pixels that are partly inside.
    const int x0 = static_cast<int>(std::floor(std::min(a.x, b.x)));
    const int y0 = static_cast<int>(std::floor(std::min(a.y, b.y)));
    const int x1 = static_cast<int>(std::ceil(std::max(a.x, b.x)));
    const int y1 = static_cast<int>(std::ceil(std::max(a.y, b.y)));
    SDL_Rect r{x0, y0, x1 - x0, y1 - y0};
    if (!m_clips.empty()) {
        SDL_Rect out;
        // Inside an empty clip everything stays empty, however large the new rectangle is.
        if (m_clips.back().w <= 0 || !SDL_IntersectRect(&m_clips.back(), &r, &out))
            out = {0, 0, 0, 0};
        r = out;
    }
    if (r.w <= 0 || r.h <= 0)
        r = {0, 0, 0, 0};
    // Pushed even when empty, so that the caller's popClip matches it.
    m_clips.push_back(r);
}

// Each pushClip needs exactly one popClip. The bottom entry is the canvas clip from beginFrame,
// and one pop too many would let drawing reach the letterbox.
void SdlPresenter::popClip() {
    if (!m_clips.empty())
        m_clips.pop_back();
}

// Solid quad: an upright one becomes a fill, any other two triangles. An invisible quad returns
// before clearCanvas and leaves the pending clear alone.
void SdlPresenter::fillQuad(const Quad& q, Colour colour) {
    if (clippedOut() || colour.a <= 0)
        return;
    Vec2 p[4];
    for (int i = 0; i < 4; ++i)
        p[i] = canvasToPixels(q[i]);
    const SDL_Color c = toSdl(colour);
    // True if edges 0-1 and 2-3 are vertical and the other two horizontal. A mirrored or
    // half-turned quad passes as well, which is why the rectangle is built with min and abs.
    if (near(p[0].x, p[1].x) && near(p[2].x, p[3].x) && near(p[1].y, p[2].y) &&
        near(p[0].y, p[3].y)) {
        SDL_FRect r{std::min(p[1].x, p[2].x), std::min(p[1].y, p[0].y), std::abs(p[2].x - p[1].x),
                    std::abs(p[0].y - p[1].y)};
        if (m_needsClear) {
            // Rounded inwards, unlike clips: only pixels the fill covers completely may replace
            // the background. An x range of 0.2 to 100.7 counts as 1 to 100.
            const SDL_Rect cover{static_cast<int>(std::ceil(r.x)), static_cast<int>(std::ceil(r.y)),
                                 static_cast<int>(std::floor(r.x + r.w) - std::ceil(r.x)),
                                 static_cast<int>(std::floor(r.y + r.h) - std::ceil(r.y))};
            // The quad can stand in for the clear only if it is opaque and no clip beyond the
            // canvas one is active, since another clip might cut it.
            clearCanvas(c.a == 255 && m_clips.size() <= 1 ? &cover : nullptr);
        }
        // An opaque fill gives the same pixels without blending, and skips reading the target.
        emitFill(r, c, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND, true);
        return;
    }
    clearCanvas(nullptr);
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = {{p[i].x, p[i].y}, c, {0, 0}};
    emitGeometry(nullptr, v);
}

// Chooses the cheapest way to draw a picture part: an upright copy, a cached turned copy, or
// triangles. A null source, as text passes, rules out cached copies. uv.min belongs to corner 1,
// the top-left one.
void SdlPresenter::drawTexturedQuad(const Quad& q, SDL_Texture* texture, Colour colour, Rect uv,
                                    const ui::Sprite* source) {
    if (!texture || clippedOut() || colour.a <= 0)
        return;
    clearCanvas(nullptr);
    Vec2 p[4];
    for (int i = 0; i < 4; ++i)
        p[i] = canvasToPixels(q[i]);
    const SDL_Color c = toSdl(colour);
    // Upright, unflipped quads take the plain copy path (faster in software).
    if (near(p[0].x, p[1].x) && near(p[2].x, p[3].x) && near(p[1].y, p[2].y) &&
        near(p[0].y, p[3].y) && p[2].x > p[1].x && p[0].y > p[1].y) {
        int tw = 0, th = 0;
        SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
        // The uv range turned into whole texture pixels. A part that rounds to nothing is not
        // drawn.
        SDL_Rect src{static_cast<int>(std::lround(uv.min.x * tw)),
                     static_cast<int>(std::lround(uv.min.y * th)),
                     static_cast<int>(std::lround((uv.max.x - uv.min.x) * tw)),
                     static_cast<int>(std::lround((uv.max.y - uv.min.y) * th))};
        if (src.w <= 0 || src.h <= 0)
            return;
        // Edges are rounded, and the size is their difference, so neighbours that share an edge
        // also share the rounded one. Edges at 10.4 and 20.6 give x = 10 and width 11, and the
        // next piece starts at 21.
        const int x0 = static_cast<int>(std::lround(p[1].x));
        const int y0 = static_cast<int>(std::lround(p[1].y));
        SDL_Rect dst{x0, y0, static_cast<int>(std::lround(p[2].x)) - x0,
                     static_cast<int>(std::lround(p[0].y)) - y0};
        if (dst.w <= 0 || dst.h <= 0)
            return;
        // A one-pixel difference is rounding, not a resize.
        if (std::abs(dst.w - src.w) <= 1 && std::abs(dst.h - src.h) <= 1) {
            // Taking the source size keeps the copy unscaled, so the software path needs no
            // resized copy and the command stays exact.
            dst.w = src.w;
            dst.h = src.h;
        }
        const long area = static_cast<long>(dst.w) * dst.h;
        // Fading big pictures would make a new copy each frame: their alpha stays a modulation.
        const SDL_Color baked{c.r, c.g, c.b, area <= kBakeAlphaPixels ? c.a : Uint8(255)};
        const bool tinted = baked.r != 255 || baked.g != 255 || baked.b != 255 || baked.a != 255;
        // Cached copies are made just for software drawing, and just if there is a tint or a new
        // size to bake in. An untinted picture at its own size is already a plain copy.
        if (m_software && source && (tinted || dst.w != src.w || dst.h != src.h) &&
            area <= kMaxCopyPixels) {
            if (SDL_Texture* v = variantFor(*source, src, dst.w, dst.h, baked)) {
                // Alpha must be applied once. If it was baked into the copy, the copy is drawn at
                // 255; if a big picture was baked opaque, c.a is applied now. For c.a = 128 that
                // means 255 for a small copy and 128 for a big one.
                emitCopy(v, SDL_Rect{0, 0, dst.w, dst.h}, dst,
                         SDL_Color{255, 255, 255, baked.a == c.a ? Uint8(255) : c.a});
                return;
            }
        }
        // The general case: SDL scales, and c is applied as modulation when the command is
        // replayed.
        emitCopy(texture, src, dst, c);
        return;
    }
    if (m_software && source) {
        // A turned picture: a copy turned once on the CPU is far cheaper than
        // SDL's software triangles every frame.
        int tw = 0, th = 0;
        SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
        const SDL_Rect src{static_cast<int>(std::lround(uv.min.x * tw)),
                           static_cast<int>(std::lround(uv.min.y * th)),
                           static_cast<int>(std::lround((uv.max.x - uv.min.x) * tw)),
                           static_cast<int>(std::lround((uv.max.y - uv.min.y) * th))};
        SDL_Rect place;
        if (src.w > 0 && src.h > 0) {
            if (SDL_Texture* turned =
                    turnedVariantFor(*source, src, p[2] - p[1], p[0] - p[1], c, place)) {
                // place comes back relative to corner 1. Adding the position afterwards, in whole
                // pixels, keeps it out of the cache key, so a turned picture that only moves
                // reuses its copy.
                place.x += static_cast<int>(std::lround(p[1].x));
                place.y += static_cast<int>(std::lround(p[1].y));
                emitCopy(turned, SDL_Rect{0, 0, place.w, place.h}, place,
                         SDL_Color{255, 255, 255, 255});
                return;
            }
        }
    }
    // Texture corners in the order of the quad's corners. Corner 0 is the lower-left one and takes
    // uv.max.y, because v runs downwards.
    const SDL_FPoint t[4] = {
        {uv.min.x, uv.max.y}, {uv.min.x, uv.min.y}, {uv.max.x, uv.min.y}, {uv.max.x, uv.max.y}};
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = {{p[i].x, p[i].y}, c, t[i]};
    emitGeometry(texture, v);
}

namespace {

// Source taps and weights of each output pixel along one axis: an area
// average when shrinking, linear between pixel centres when growing. Output
// pixel i takes taps [first[i], first[i + 1]).
struct Taps {
    std::vector<int> first;
    std::vector<int> index;
    std::vector<float> weight;
};

Taps resampleWeights(int srcN, int dstN) {
    Taps taps;
    taps.first.reserve(static_cast<std::size_t>(dstN) + 1);
    // Source pixels per output pixel: above 1 the picture shrinks.
    const float scale = static_cast<float>(srcN) / dstN;
    auto add = [&](int j, float k) {
        taps.index.push_back(j);
        taps.weight.push_back(k);
    };
    for (int i = 0; i < dstN; ++i) {
        taps.first.push_back(static_cast<int>(taps.index.size()));
        // Shrinking: output pixel i covers the source range a to b, and each source pixel counts
        // by the length it shares with that range. From 3 to 2, the first output pixel covers 0 to
        // 1.5 and takes pixel 0 with 2/3 and pixel 1 with 1/3.
        if (scale > 1) {
            const float a = i * scale;
            const float b = (i + 1) * scale;
            for (int j = static_cast<int>(a); j < std::min(srcN, static_cast<int>(std::ceil(b)));
                 ++j) {
                const float w = std::min(b, j + 1.0f) - std::max(a, static_cast<float>(j));
                if (w > 0)
                    add(j, w / scale);
            }
        } else {
            // Growing or equal: the half shifts line up pixel centres. From 2 to 4, output 1 sits
            // at 0.25 and takes pixel 0 with 0.75 and pixel 1 with 0.25. Output 0 sits at -0.25,
            // and clamping puts both weights on pixel 0.
            const float x = (i + 0.5f) * scale - 0.5f;
            const int j = static_cast<int>(std::floor(x));
            const float t = x - j;
            // A tap of weight 0 adds nothing (the sums are never negative).
            if (1 - t != 0)
                add(std::clamp(j, 0, srcN - 1), 1 - t);
            if (t != 0)
                add(std::clamp(j + 1, 0, srcN - 1), t);
        }
    }
    // One extra entry closes the last range, so first[i + 1] is valid for the last output pixel
    // too.
    taps.first.push_back(static_cast<int>(taps.index.size()));
    return taps;
}

// A part of one colour resamples to that colour: the averages below come
// within a few ulps of it, and colour times tint over 255 never lies on a
// half, so rounding gives the very bytes the averages would.
std::optional<std::vector<std::uint8_t>> resampleUniform(const ui::ImageData& img, SDL_Rect src,
                                                         int w, int h, SDL_Color tint) {
    // The caller has checked that src is not empty and lies inside the picture; this reads its
    // first pixel straight away.
    const std::uint8_t* first = img.at(src.x, src.y);
    for (int y = 0; y < src.h; ++y) {
        const std::uint8_t* row = img.at(src.x, src.y + y);
        for (int x = 0; x < src.w; ++x)
            if (std::memcmp(row + x * 4, first, 4) != 0)
                return std::nullopt;
    }
    std::uint8_t px[4] = {0, 0, 0, 0};
    // A fully transparent part stays all zeros, as in the general path, whatever colour its bytes
    // hold.
    if (first[3] != 0) {
        auto channel = [](int v, int t) {
            // Adding 0.5 before the cast rounds to the nearest value: 200 with a tint of 128 gives
            // 100.39 and is stored as 100.
            return static_cast<std::uint8_t>(std::clamp(v * (t / 255.0f), 0.0f, 255.0f) + 0.5f);
        };
        px[0] = channel(first[2], tint.b); // ARGB8888 in memory: B, G, R, A
        px[1] = channel(first[1], tint.g);
        px[2] = channel(first[0], tint.r);
        px[3] = static_cast<std::uint8_t>(first[3] / 255.0f * (tint.a / 255.0f) * 255 + 0.5f);
    }
    std::vector<std::uint8_t> out(static_cast<size_t>(w) * h * 4);
    for (std::size_t i = 0; i < out.size(); i += 4)
        std::memcpy(&out[i], px, 4);
    return out;
}

// The src part of the picture at w x h, multiplied by the tint (alpha too), as ARGB8888 bytes.
std::vector<std::uint8_t> resampleTinted(const ui::ImageData& img, SDL_Rect src, int w, int h,
                                         SDL_Color tint) {
    if (auto flat = resampleUniform(img, src, w, h, tint))
        return std::move(*flat);
    const Taps wx = resampleWeights(src.w, w);
    const Taps wy = resampleWeights(src.h, h);
    // Columns are resampled first, into src.h rows of the new width. The second pass then needs
    // just these rows and the vertical weights.
    std::vector<float> rows(static_cast<size_t>(src.h) * w * 4); // premultiplied
    for (int y = 0; y < src.h; ++y) {
        const std::uint8_t* line = img.at(src.x, src.y + y);
        float* out = &rows[static_cast<size_t>(y) * w * 4];
        for (int x = 0; x < w; ++x, out += 4) {
            float acc[4] = {0, 0, 0, 0};
            for (int t = wx.first[x]; t < wx.first[x + 1]; ++t) {
                const std::uint8_t* p = line + wx.index[t] * 4;
                // Colours are weighted by alpha so that invisible pixels don't bleed into edges.
                // Half opaque red and half transparent green sums to 127.5 red at alpha 0.5;
                // dividing later gives back pure 255 red at half alpha.
                const float a = p[3] / 255.0f * wx.weight[t];
                acc[0] += p[0] * a;
                acc[1] += p[1] * a;
                acc[2] += p[2] * a;
                acc[3] += a;
            }
            std::copy(acc, acc + 4, out);
        }
    }
    const float tr = tint.r / 255.0f, tg = tint.g / 255.0f, tb = tint.b / 255.0f;
    const float ta = tint.a / 255.0f;
    std::vector<std::uint8_t> out(static_cast<size_t>(w) * h * 4);
    // A whole output row at a time, tap after tap: the same sums in the same
    // order as pixel by pixel, in loops the compiler can vectorise.
    std::vector<float> sums(static_cast<size_t>(w) * 4);
    for (int y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (int t = wy.first[y]; t < wy.first[y + 1]; ++t) {
            const float* p = &rows[static_cast<size_t>(wy.index[t]) * w * 4];
            const float k = wy.weight[t];
            for (std::size_t i = 0; i < sums.size(); ++i)
                sums[i] += p[i] * k;
        }
        for (int x = 0; x < w; ++x) {
            const float* acc = &sums[static_cast<size_t>(x) * 4];
            std::uint8_t* o = &out[(static_cast<size_t>(y) * w + x) * 4];
            // Rounding can push the sum of weights slightly past 1.
            const float a = std::clamp(acc[3], 0.0f, 1.0f);
            // SDL's blend mode expects colour not multiplied by alpha, so the sum is divided by
            // its alpha before the tint. Zero alpha gives 0 and avoids the division.
            auto channel = [&](float v, float t) {
                return static_cast<std::uint8_t>(
                    std::clamp(a > 0 ? v / acc[3] * t : 0.0f, 0.0f, 255.0f) + 0.5f);
            };
            o[0] = channel(acc[2], tb); // ARGB8888 in memory: B, G, R, A
            o[1] = channel(acc[1], tg);
            o[2] = channel(acc[0], tr);
            o[3] = static_cast<std::uint8_t>(a * ta * 255 + 0.5f);
        }
    }
    return out;
}

} // namespace

// Finds or makes an upright copy of a sprite part at w x h with the tint baked in. Null means
// there is no copy and the caller draws the original texture.
SDL_Texture* SdlPresenter::variantFor(const ui::Sprite& sprite, SDL_Rect src, int w, int h,
                                      SDL_Color tint) {
    const int parts[] = {src.x, src.y, src.w, src.h, w, h, tint.r, tint.g, tint.b, tint.a};
    const std::string key = variantKey(sprite, parts, sizeof parts);
    if (SDL_Texture* cached = cachedVariant(key, sprite))
        return cached;
    // Checked only after a miss, since a stored copy passed this test when it was made. Resampling
    // reads the pixels without further bounds checks.
    if (src.x < 0 || src.y < 0 || src.x + src.w > sprite->width || src.y + src.h > sprite->height)
        return nullptr;
    return storeVariant(key, sprite, resampleTinted(*sprite, src, w, h, tint), w, h);
}

// Builds a binary key from the sprite's address and the raw integers; zero bytes inside are fine
// in a std::string. Upright copies pass 10 integers and turned ones 13, so their keys differ in
// length and can't collide.
std::string SdlPresenter::variantKey(const ui::Sprite& sprite, const int* parts,
                                     std::size_t bytes) {
    const void* address = sprite.get();
    std::string key(reinterpret_cast<const char*>(&address), sizeof address);
    key.append(reinterpret_cast<const char*>(parts), bytes);
    return key;
}

SDL_Texture* SdlPresenter::cachedVariant(const std::string& key, const ui::Sprite& sprite) {
    auto it = m_variants.find(key);
    // A new sprite may sit at the address of a deleted one and produce the same key. The weak
    // reference must still lead to this very sprite for the copy to count.
    if (it == m_variants.end() || it->second.source.lock() != sprite)
        return nullptr;
    // The stamp is what keeps the copy when evictUnused has to free memory.
    it->second.lastUsed = m_frame;
    return it->second.texture.get();
}

// Uploads finished ARGB8888 pixels, w * 4 bytes per row, and files them under the key. The cache
// owns the texture; the returned pointer is borrowed.
SDL_Texture* SdlPresenter::storeVariant(const std::string& key, const ui::Sprite& sprite,
                                        const std::vector<std::uint8_t>& pixels, int w, int h) {
    TexturePtr tex(
        SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h));
    if (!tex)
        return nullptr;
    SDL_UpdateTexture(tex.get(), nullptr, pixels.data(), w * 4);
    SDL_SetTextureBlendMode(tex.get(), SDL_BLENDMODE_BLEND);
    // Tagged before it is handed out, because emitCopy reads the number when it records the
    // command.
    tagTexture(tex.get());
    SDL_Texture* raw = tex.get();
    m_variantBytes += static_cast<std::size_t>(w) * h * 4;
    // A stale entry under the same key, left by a deleted sprite, is replaced and its texture
    // freed.
    m_variants[key] = CachedTexture{sprite, std::move(tex), m_frame};
    return raw;
}

// Finds or makes a copy of a sprite part already turned into its place on screen. across and down
// are the picture's top and left edges in pixels, both starting at its top-left corner. place
// receives the copy's box relative to that corner.
SDL_Texture* SdlPresenter::turnedVariantFor(const ui::Sprite& sprite, SDL_Rect src, Vec2 across,
                                            Vec2 down, SDL_Color tint, SDL_Rect& place) {
    // Quarter pixels are close enough and let a still picture hit the cache.
    auto q = [](float v) { return static_cast<int>(std::lround(v * 4)); };
    // Everything below works from the rounded edges, so equal keys mean equal pixels. An edge of
    // 10.1 is stored as 40 quarters and used as 10.0.
    const int e[4] = {q(across.x), q(across.y), q(down.x), q(down.y)};
    const Vec2 a{e[0] / 4.0f, e[1] / 4.0f};
    const Vec2 d{e[2] / 4.0f, e[3] / 4.0f};
    // The signed area of the parallelogram, negative for a mirrored picture. It is the divisor of
    // the inverse mapping below, so a near-zero area is refused.
    const float det = a.x * d.y - a.y * d.x;
    const int w = static_cast<int>(std::lround(a.length()));
    const int h = static_cast<int>(std::lround(d.length()));
    // Big turning pictures (a spinning wheel) would make a new copy each frame.
    if (std::abs(det) < 1 || w <= 0 || h <= 0 || std::abs(det) > kMaxTurnedPixels)
        return nullptr;
    // The four corners of the turned picture relative to its top-left one. Their bounding box gets
    // a pixel of margin on each side for the soft edge.
    const float xs[4] = {0, a.x, d.x, a.x + d.x};
    const float ys[4] = {0, a.y, d.y, a.y + d.y};
    const int minX = static_cast<int>(std::floor(*std::min_element(xs, xs + 4))) - 1;
    const int minY = static_cast<int>(std::floor(*std::min_element(ys, ys + 4))) - 1;
    const int outW = static_cast<int>(std::ceil(*std::max_element(xs, xs + 4))) + 1 - minX;
    const int outH = static_cast<int>(std::ceil(*std::max_element(ys, ys + 4))) + 1 - minY;
    // Filled in before the cache lookup, because a cached copy needs its place as well.
    place = {minX, minY, outW, outH};

    const int parts[] = {src.x, src.y,  src.w,  src.h,  e[0],   e[1], e[2],
                         e[3],  tint.r, tint.g, tint.b, tint.a, 1};
    const std::string key = variantKey(sprite, parts, sizeof parts);
    if (SDL_Texture* cached = cachedVariant(key, sprite))
        return cached;
    if (src.x < 0 || src.y < 0 || src.x + src.w > sprite->width || src.y + src.h > sprite->height)
        return nullptr;
    // Resized and tinted upright first (area-averaged), then turned with bilinear taps.
    const auto base = resampleTinted(*sprite, src, w, h, tint);
    // Reads with alpha multiplied in. Outside the picture it returns transparent, which makes the
    // turned edges fade out smoothly.
    auto texel = [&](int x, int y, float* out) {
        if (x < 0 || y < 0 || x >= w || y >= h) {
            out[0] = out[1] = out[2] = out[3] = 0;
            return;
        }
        const std::uint8_t* p = &base[(static_cast<size_t>(y) * w + x) * 4];
        const float al = p[3] / 255.0f;
        out[0] = p[0] * al;
        out[1] = p[1] * al;
        out[2] = p[2] * al;
        out[3] = al;
    };
    std::vector<std::uint8_t> pixels(static_cast<size_t>(outW) * outH * 4, 0);
    for (int y = 0; y < outH; ++y) {
        for (int x = 0; x < outW; ++x) {
            // Works backwards from the centre of each output pixel, so no pixel is missed.
            const float px = minX + x + 0.5f;
            const float py = minY + y + 0.5f;
            // Solves p = u * a + v * d for u and v, which run from 0 to 1 across the picture. For
            // a quarter turn with a = (0, 10) and d = (-10, 0), det is 100, and the point (-5, 5)
            // gives u = v = 0.5, the middle.
            const float u = (px * d.y - py * d.x) / det;
            const float v = (a.x * py - a.y * px) / det;
            const float sx = u * w - 0.5f;
            const float sy = v * h - 0.5f;
            // Out here the four taps would all be transparent, and the buffer already starts as
            // zeros.
            if (sx < -1 || sy < -1 || sx > w || sy > h)
                continue;
            const int x0 = static_cast<int>(std::floor(sx));
            const int y0 = static_cast<int>(std::floor(sy));
            const float fx = sx - x0;
            const float fy = sy - y0;
            float t00[4], t10[4], t01[4], t11[4], acc[4];
            texel(x0, y0, t00);
            texel(x0 + 1, y0, t10);
            texel(x0, y0 + 1, t01);
            texel(x0 + 1, y0 + 1, t11);
            for (int c = 0; c < 4; ++c)
                acc[c] = (t00[c] * (1 - fx) + t10[c] * fx) * (1 - fy) +
                         (t01[c] * (1 - fx) + t11[c] * fx) * fy;
            std::uint8_t* o = &pixels[(static_cast<size_t>(y) * outW + x) * 4];
            if (acc[3] <= 0)
                continue;
            // Undoes the multiplication by alpha, as in resampleTinted. The test above has ruled
            // out a zero divisor.
            for (int c = 0; c < 3; ++c)
                o[c] = static_cast<std::uint8_t>(std::clamp(acc[c] / acc[3], 0.0f, 255.0f) + 0.5f);
            o[3] = static_cast<std::uint8_t>(std::clamp(acc[3], 0.0f, 1.0f) * 255 + 0.5f);
        }
    }
    return storeVariant(key, sprite, pixels, outW, outH);
}

// The full picture as a texture, made on first use. Null comes back for a missing sprite, an empty
// size, a pixel buffer shorter than width * height * 4, or a failed creation; drawImage then fills
// the box with plain colour.
SDL_Texture* SdlPresenter::textureFor(const ui::Sprite& sprite) {
    if (!sprite || sprite->width <= 0 || sprite->height <= 0 ||
        sprite->pixels.size() < static_cast<size_t>(sprite->width) * sprite->height * 4)
        return nullptr;
    auto it = m_textures.find(sprite.get());
    // The address alone isn't proof: a later sprite can be allocated where a deleted one was.
    if (it != m_textures.end() && it->second.source.lock() == sprite) {
        it->second.lastUsed = m_frame;
        return it->second.texture.get();
    }
    TexturePtr tex(SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                     sprite->width, sprite->height));
    if (!tex) {
        log::error(std::string("Texture not made: ") + SDL_GetError());
        return nullptr;
    }
    // Converted before the upload, because the texture uses the same ARGB8888 layout as the
    // surfaces it is blended onto.
    std::vector<std::uint8_t> argb(sprite->pixels.size());
    SDL_ConvertPixels(sprite->width, sprite->height, SDL_PIXELFORMAT_RGBA32, sprite->pixels.data(),
                      sprite->width * 4, SDL_PIXELFORMAT_ARGB8888, argb.data(), sprite->width * 4);
    SDL_UpdateTexture(tex.get(), nullptr, argb.data(), sprite->width * 4);
    SDL_SetTextureBlendMode(tex.get(), SDL_BLENDMODE_BLEND);
    tagTexture(tex.get());
    SDL_SetTextureScaleMode(tex.get(), SDL_ScaleModeLinear);
    SDL_Texture* raw = tex.get();
    m_textures[sprite.get()] = CachedTexture{sprite, std::move(tex), m_frame};
    return raw;
}

// Draws a picture, fitted or in nine slices, or a flat coloured box if it has no usable sprite.
void SdlPresenter::drawImage(const ui::Image& image) {
    const Node& n = image.node();
    Colour c = image.finalColour();
    c.a *= n.effectiveAlpha();
    if (c.a <= 0 || clippedOut())
        return;
    const Affine2 m = n.localToCanvas();
    Rect r = n.localRect();
    SDL_Texture* tex = image.sprite ? textureFor(image.sprite) : nullptr;
    if (!tex) {
        fillQuad(localQuad(m, r.min.x, r.min.y, r.max.x, r.max.y), c);
        return;
    }
    const auto& sp = *image.sprite;
    // Shrinks the box around its centre to the sprite's proportions. A 200x100 sprite in a 300x300
    // box has aspect 2 against 1, so the width stays and the height becomes 150.
    if (image.preserveAspect && r.height() > 0 && sp.height > 0) {
        const float spriteAspect = static_cast<float>(sp.width) / sp.height;
        const float rectAspect = r.width() / r.height();
        const Vec2 centre = r.center();
        Vec2 half = r.size() * 0.5f;
        if (rectAspect > spriteAspect)
            half.x = half.y * spriteAspect;
        else
            half.y = half.x / spriteAspect;
        r = {centre - half, centre + half};
    }
    if (image.sliceBorder <= 0) {
        drawTexturedQuad(localQuad(m, r.min.x, r.min.y, r.max.x, r.max.y), tex, c, {{0, 0}, {1, 1}},
                         &image.sprite);
        return;
    }
    // The border as drawn, limited to half the box so opposite corners can't overlap. With a
    // border of 20 at scale 1, a box 30 wide gets two 15 wide sides and a middle column of no
    // width, which the loop skips.
    const float b = image.sliceBorder * image.sliceScale;
    const float bx = std::min(b, r.width() / 2);
    const float by = std::min(b, r.height() / 2);
    // The same border as a fraction of the picture, limited to the middle. It ignores sliceScale,
    // which changes the drawn size but not the part of the sprite that is used.
    const float ub = std::min(0.5f, image.sliceBorder / sp.width);
    const float vb = std::min(0.5f, image.sliceBorder / sp.height);
    const float xs[4] = {r.min.x, r.min.x + bx, r.max.x - bx, r.max.x};
    const float ys[4] = {r.min.y, r.min.y + by, r.max.y - by, r.max.y};
    const float us[4] = {0, ub, 1 - ub, 1};
    const float vs[4] = {1, 1 - vb, vb, 0}; // v runs down, ys up
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            if (xs[i + 1] - xs[i] <= 0 || ys[j + 1] - ys[j] <= 0)
                continue;
            // ys[j + 1] is the upper edge of the slice and v is smaller there, so vs[j + 1] goes
            // into the minimum corner.
            drawTexturedQuad(localQuad(m, xs[i], ys[j], xs[i + 1], ys[j + 1]), tex, c,
                             {{us[i], vs[j + 1]}, {us[i + 1], vs[j]}}, &image.sprite);
        }
    }
}

// One chain per family list and pixel size. The separator keeps {"ab", "c"} and {"a", "bc"} apart.
// Chains are held by pointer, so a reference stays valid while the map grows, which layoutText
// relies on when it tries several sizes.
FontChain& SdlPresenter::fontChain(const std::vector<std::string>& families, int pixelSize) {
    std::string key;
    for (const auto& f : families)
        key += f + '\x1e';
    key += std::to_string(pixelSize);
    auto it = m_chains.find(key);
    if (it == m_chains.end())
        it =
            m_chains.emplace(key, std::make_unique<FontChain>(*m_fonts, families, pixelSize)).first;
    return *it->second;
}

// One drawn line as a texture, cached by chain, colour and text. The returned pointer refers to
// the entry in m_runs and is kept by layouts. Null means that rendering failed, and nothing is
// cached then.
SdlPresenter::Run* SdlPresenter::glyphRun(FontChain& chain, const std::string& chainKey,
                                          const std::string& line, SDL_Color colour) {
    std::string key = chainKey;
    key += '\x1f';
    // Three bytes take red, green and blue and leave alpha out, so a fading text keeps using the
    // same run.
    key.append(reinterpret_cast<const char*>(&colour), 3);
    key += line;
    auto it = m_runs.find(key);
    if (it != m_runs.end()) {
        it->second.lastUsed = m_frame;
        return &it->second;
    }
    Run run;
    run.lastUsed = m_frame;
    // An empty line still gets a run, with a height but no texture, so it takes its place in the
    // layout.
    run.height = chain.lineHeight();
    if (!line.empty()) {
        // Drawn in its own colour: blending an untinted texture is the fast path in software.
        SurfacePtr surface = chain.renderText(line, SDL_Color{colour.r, colour.g, colour.b, 255});
        if (!surface)
            return nullptr;
        run.width = surface->w;
        run.height = surface->h;
        SDL_LockSurface(surface.get());
        // The box starts inside out, so x1 stays at -1 if no pixel has alpha. A line of spaces
        // then keeps its width but gets no texture.
        int x0 = surface->w, y0 = surface->h, x1 = -1, y1 = -1;
        for (int y = 0; y < surface->h; ++y) {
            const auto* row =
                static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
            for (int x = 0; x < surface->w; ++x) {
                if (row[x * 4 + 3] != 0) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
            }
        }
        SDL_UnlockSurface(surface.get());
        if (x1 >= x0) {
            // x1 and y1 are the last inked pixels themselves, hence the + 1.
            run.ink = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
            // Keeping just the inked box makes the texture smaller, so there are fewer pixels to
            // blend on each draw.
            SurfacePtr ink(SDL_CreateRGBSurfaceWithFormat(0, run.ink.w, run.ink.h, 32,
                                                          SDL_PIXELFORMAT_ARGB8888));
            if (ink) {
                // The pixels must be copied with their alpha. Blending them onto the empty surface
                // would change them.
                SDL_SetSurfaceBlendMode(surface.get(), SDL_BLENDMODE_NONE);
                SDL_BlitSurface(surface.get(), &run.ink, ink.get(), nullptr);
                run.texture.reset(SDL_CreateTextureFromSurface(m_renderer, ink.get()));
            }
            if (run.texture) {
                tagTexture(run.texture.get());
                SDL_SetTextureBlendMode(run.texture.get(), SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(run.texture.get(), SDL_ScaleModeLinear);
            }
        }
    }
    // Layouts keep this address, so m_runs has to be a container whose entries stay put when
    // others are added.
    return &(m_runs[key] = std::move(run));
}

// Breaks the text into the lines to draw, shaped if it asks for that. The key holds what the
// result depends on: font size, families, wrapping, shaping options, width and text. Spacing and
// ellipsis come later and are left out.
const std::vector<std::string>& SdlPresenter::layoutLines(ui::Text& text, FontChain& chain,
                                                          float maxWidthPx) {
    std::string key;
    key.reserve(text.text.size() + 48);
    key += std::to_string(chain.pointSize());
    for (const auto& f : chain.families())
        key += f + '\x1e';
    key += text.wrap ? 'w' : 'n';
    // The two shaping options make one digit from 0 to 3, and the dash stands for no shaping, so
    // the same text with other options gets its own entry.
    if (text.shaping)
        key += text.shaping->tashkeel ? (text.shaping->hinduNumbers ? '3' : '2')
                                      : (text.shaping->hinduNumbers ? '1' : '0');
    else
        key += '-';
    // The width enters as whole pixels, so 300.2 and 300.9 share an entry.
    key += std::to_string(static_cast<int>(maxWidthPx));
    key += '\x1f';
    key += text.text;
    auto it = m_lines.find(key);
    if (it != m_lines.end()) {
        it->second.lastUsed = m_frame;
        return it->second.lines;
    }
    const text::MeasureFn measure = [&chain](std::string_view s) { return chain.measureWidth(s); };
    std::vector<std::string> lines;
    if (text.shaping) {
        if (text.wrap) {
            lines = text::wrapAndShape(text.text, maxWidthPx, measure, *text.shaping);
        } else {
            // Without wrapping, lines are split first and shaped one by one, so shaping doesn't
            // reach across a line break.
            for (auto& l : splitLines(text.text))
                lines.push_back(text::shape(l, *text.shaping));
        }
    } else if (text.wrap) {
        lines = wrapDisplay(text.text, maxWidthPx, measure);
    } else {
        lines = splitLines(text.text);
    }
    // The reference points into the cache. Entries are erased only in evictUnused at the end of
    // the frame, so it holds while layoutText works.
    auto& entry = m_lines[key];
    entry = Lines{std::move(lines), m_frame};
    return entry.lines;
}

// True if a stored layout still fits the text. A new property that affects layout must be added
// here and copied in layoutText, or changes to it won't show. Alpha and position are left out
// because drawText applies them on each draw.
bool SdlPresenter::TextLayout::matches(const ui::Text& t, Vec2 size, SDL_Color c, float s,
                                       float minSize) const {
    return t.text == text && t.fontFamilies == families && t.fontSize == fontSize &&
           minSize == minFontSize && t.lineSpacing == lineSpacing && t.wrap == wrap &&
           t.bestFit == bestFit && t.ellipsis == ellipsis && t.alignment == alignment &&
           t.shaping.has_value() == shaping.has_value() &&
           (!shaping || (t.shaping->tashkeel == shaping->tashkeel &&
                         t.shaping->hinduNumbers == shaping->hinduNumbers)) &&
           size == rectSize && c.r == colour.r && c.g == colour.g && c.b == colour.b && s == scale;
}

void SdlPresenter::drawText(ui::Text& text) {
    const Node& n = text.node();
    if (text.text.empty()) {
        // Old measurements are cleared once, and an empty text that is already clear is left
        // alone.
        if (!text.measured().lines.empty())
            text.setMeasured({});
        return;
    }
    const float s = scale();
    const Rect r = n.localRect();
    Colour c = text.finalColour();
    c.a *= n.effectiveAlpha();
    const SDL_Color rgb = toSdl(c);

    const Affine2 m = n.localToCanvas();
    float minSize = text.minFontSize;
    if (text.minFontSizeOnCanvas) {
        // In 5 % steps, so that a pinch does not lay the text out every frame.
        const float nodeScale = std::sqrt(std::abs(m.determinant()));
        // The steps are 0.05 wide: a node scale of 1.33 gives 27 / 20 = 1.35. The lower limit
        // keeps the division below from reaching zero.
        const float stepped = std::max(0.05f, std::round(nodeScale * 20) / 20);
        // The minimum is meant on the canvas, so it grows in the node's own units as the node
        // shrinks: 12 at a scale of 0.5 becomes 24.
        minSize = text.minFontSize / stepped;
    }
    // A text that did not change since the last frame reuses its layout.
    auto& cached = m_layouts[&text];
    if (cached.alive.expired() || cached.alive.lock() != text.lifeToken() ||
        !cached.matches(text, r.size(), rgb, s, minSize)) {
        // Done before the alpha test, so a fully faded text still has up-to-date measurements.
        cached = layoutText(text, r, rgb, s, minSize);
        cached.alive = text.lifeToken();
    }
    if (c.a <= 0)
        return;
    for (const auto& placed : cached.placed) {
        // Drawing from a stored layout bypasses glyphRun, so the stamp has to be renewed here;
        // otherwise runs in use would look old to evictUnused.
        placed.run->lastUsed = m_frame;
        if (!placed.run->texture)
            continue;
        // The layout is relative to the rect's corner, so a text that moves keeps it. Dividing ink
        // pixels by s gives local units, which m then places on the canvas.
        const float x0 = r.min.x + placed.x;
        const float y1 = r.min.y + placed.top;
        drawTexturedQuad(
            localQuad(m, x0, y1 - placed.run->ink.h / s, x0 + placed.run->ink.w / s, y1),
            placed.run->texture.get(), {1, 1, 1, c.a});
    }
}

// Works out size, line breaks and positions for drawText and reports the measurements to the text.
// The inputs are copied into the result first, for matches() to compare in later frames.
SdlPresenter::TextLayout SdlPresenter::layoutText(ui::Text& text, const Rect& r, SDL_Color rgb,
                                                  float s, float minSize) {
    TextLayout out;
    out.text = text.text;
    out.families = text.fontFamilies;
    out.fontSize = text.fontSize;
    out.minFontSize = minSize;
    out.lineSpacing = text.lineSpacing;
    out.wrap = text.wrap;
    out.bestFit = text.bestFit;
    out.ellipsis = text.ellipsis;
    out.alignment = text.alignment;
    out.shaping = text.shaping;
    out.rectSize = r.size();
    out.colour = rgb;
    out.scale = s;

    const auto& families =
        text.fontFamilies.empty() ? FontChain::defaultFamilies() : text.fontFamilies;
    int px = std::max(1, static_cast<int>(std::lround(text.fontSize * s)));
    // The 0.01 absorbs float error: 12.004 pixels still rounds up to 12 rather than 13.
    const int minPx = std::max(1, static_cast<int>(std::ceil(minSize * s - 0.01f)));
    // With a minimum on the canvas the size is raised to it even without best fit.
    if (text.minFontSizeOnCanvas)
        px = std::max(px, minPx);
    const float spacing = std::abs(text.lineSpacing);
    const float maxWidthPx = r.width() * s;

    FontChain* chain = &fontChain(families, px);
    // Without a usable font the layout stays empty, but it is cached like the rest and not retried
    // until something changes.
    if (!chain->usable()) {
        text.setMeasured({});
        return out;
    }
    const std::vector<std::string>* lines = &layoutLines(text, *chain, maxWidthPx);
    // The first line takes its full height and each further one the height times the spacing.
    // Three lines of 20 pixels at 1.2 need 20 * (1 + 2.4) = 68.
    auto blockPx = [&](std::size_t count) {
        return chain->lineHeight() * (1 + spacing * (static_cast<float>(count) - 1.0f));
    };
    // Half a pixel of tolerance keeps rounding in the metrics from shrinking or cutting a text
    // that fits.
    auto fits = [&] {
        if (blockPx(lines->size()) > r.height() * s + 0.5f)
            return false;
        for (const auto& l : *lines) {
            if (chain->measureWidth(l) > maxWidthPx + 0.5f)
                return false;
        }
        return true;
    };
    if (text.bestFit) {
        // Shrinks by about 8 % a step, and by one pixel at least: 40, 36, 33, 30 and so on down to
        // minPx. Lines are broken again at each size, since smaller glyphs let more words onto a
        // line. At minPx the text stays even if it is too big.
        while (px > minPx && !fits()) {
            px = std::max(minPx, std::min(px - 1, static_cast<int>(px * 0.92f)));
            chain = &fontChain(families, px);
            lines = &layoutLines(text, *chain, maxWidthPx);
        }
    }
    std::vector<std::string> cut;
    if (text.ellipsis && !lines->empty() && !fits()) {
        // The first line is kept even if it is taller than the box.
        std::size_t keep = 1;
        while (keep < lines->size() && blockPx(keep + 1) <= r.height() * s + 0.5f)
            ++keep;
        // Works on a copy, because lines points into the shared cache and the uncut lines must
        // survive there.
        cut.assign(lines->begin(), lines->begin() + static_cast<std::ptrdiff_t>(keep));
        const auto width = [chain](std::string_view l) { return chain->measureWidth(l); };
        // The last kept line gets an ellipsis if others were left out after it; the lines before
        // it are cut only where too wide.
        for (std::size_t i = 0; i < cut.size(); ++i)
            cut[i] =
                ellipsized(cut[i], i + 1 == keep && keep < lines->size(), maxWidthPx + 0.5f, width);
        lines = &cut;
    }

    std::string chainKey;
    for (const auto& f : chain->families())
        chainKey += f + '\x1e';
    // px is the size after best fit, so runs of different sizes don't share a key.
    chainKey += std::to_string(px);

    const float lineH = chain->lineHeight() / s;
    const float step = lineH * spacing;
    const auto count = static_cast<float>(lines->size());
    const float blockH = lineH + step * (count - 1);
    const Vec2 factors = ui::alignmentFactors(text.alignment);
    // 0 puts the text at the left or the top, 1 at the right or the bottom. In a box 100 high, a
    // block of 40 with fy = 0.5 gets its top at 70 and ends at 30.
    const float fx = factors.x;
    const float fy = factors.y;
    // Positions relative to the rect's lower-left corner.
    const float top = r.height() - (r.height() - blockH) * fy;
    float widest = 0;
    // Starts inside out, from the far corners, so the first line pulls it to its own box.
    Rect ink{{r.max.x, r.max.y}, {r.min.x, r.min.y}};
    for (size_t i = 0; i < lines->size(); ++i) {
        Run* run = glyphRun(*chain, chainKey, (*lines)[i], rgb);
        // A line that could not be rendered is skipped, but the others keep their rows, as these
        // follow from i.
        if (!run)
            continue;
        const float w = run->width / s;
        widest = std::max(widest, w);
        // Negative spacing stacks upwards: the first line at the bottom.
        const size_t k = text.lineSpacing < 0 ? lines->size() - 1 - i : i;
        const float lineTop = top - step * static_cast<float>(k);
        // Alignment uses the run's full width, then the ink offset is added because the texture
        // starts at the first inked pixel. At s = 2, a run 100 pixels wide in a 200 wide box is
        // centred at 75, and an ink.x of 4 moves it to 77.
        out.placed.push_back(
            {run, (r.width() - w) * fx + run->ink.x / s, lineTop - run->ink.y / s});
        const float x0 = r.min.x + out.placed.back().x;
        const float y1 = r.min.y + out.placed.back().top;
        ink.min = {std::min(ink.min.x, x0), std::min(ink.min.y, y1 - run->ink.h / s)};
        ink.max = {std::max(ink.max.x, x0 + run->ink.w / s), std::max(ink.max.y, y1)};
    }
    // No line was placed, so the inside-out box must not be reported.
    if (out.placed.empty())
        ink = {};
    // px / s is the font size really used, in the text's own units, which shows the caller what
    // best fit chose.
    text.setMeasured({*lines, {widest, blockH}, px / s, ink});
    return out;
}

// Returns the current picture as opaque RGBA, enlarged by a whole factor; factors below 1 count as
// 1.
Expected<ui::ImageData> SdlPresenter::captureFrame(int scale) {
    scale = std::max(1, scale);
    ui::ImageData frame(m_outW, m_outH);
    if (readPixels(frame.pixels.data()) != 0)
        return Expected<ui::ImageData>::failure(std::string("frame not read: ") + SDL_GetError());
    for (size_t i = 3; i < frame.pixels.size(); i += 4)
        frame.pixels[i] = 255; // the frame is opaque whatever the target kept
    if (scale == 1)
        return frame;
    ui::ImageData big(m_outW * scale, m_outH * scale);
    for (int y = 0; y < big.height; ++y) {
        // Integer division repeats source pixels: at scale 3 the output columns 0 to 2 read source
        // column 0, and rows work alike. Edges stay hard.
        const std::uint8_t* srcRow = frame.at(0, y / scale);
        std::uint8_t* dst = big.at(0, y);
        for (int x = 0; x < big.width; ++x)
            std::memcpy(dst + x * 4, srcRow + (x / scale) * 4, 4);
    }
    return big;
}

Status SdlPresenter::capturePng(const std::filesystem::path& path, int scale) {
    auto frame = captureFrame(scale);
    if (!frame) {
        log::error(frame.error());
        return frame.status();
    }
    return savePng(*frame, path);
}

// The headless surface already holds the finished picture, so it is written at once. For a window
// the request waits for endFrame, which reads the picture before it is presented. Failures are
// logged, not returned.
void SdlPresenter::requestCapture(std::filesystem::path path, int scale) {
    if (m_headless) {
        if (Status s = capturePng(path, scale); !s)
            log::error("Screen capture not written: " + s.error());
        return;
    }
    m_captures.push_back({std::move(path), scale});
}

} // namespace chabaka::render
