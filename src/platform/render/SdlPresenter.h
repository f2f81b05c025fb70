// Draws the engine's active tree with SDL2's renderer: the 1080 x 1920 design
// canvas scaled uniformly into the output (centred, letterboxed), pictures as
// textured quads (rotated and scaled ones through SDL_RenderGeometry), texts
// through a glyph-run texture cache (one texture per string, font, size and
// colour), masks as clip rectangles, group alpha. The output is a window's
// renderer or, headless, a software renderer on a surface (no display, no
// video subsystem). In software, resized, tinted and turned pictures are drawn
// from copies made once, since SDL's per-pixel scaling and tinting there costs
// far more than a plain copy.
//
// A frame is recorded as a list of drawing commands first. The output keeps
// its last picture, so only the parts where this frame's list differs from
// the last one are drawn again, and a frame that changed nothing draws and
// shows nothing (an idle game costs next to no CPU). Headless, the picture is
// a surface; a window drawn in software keeps it in the window's own surface
// and sends the display only the changed rectangles; any other renderer draws
// into a canvas texture that is copied to the window when it changed. A
// renderer without render targets draws a changed frame whole.
#pragma once

#include "platform/device/Status.h"
#include "platform/engine/Engine.h"
#include "platform/render/FontChain.h"
#include "platform/render/FontLibrary.h"
#include "platform/ui/ImageData.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Text.h"

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace chabaka::render {

struct SdlTextureDeleter {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
using TexturePtr = std::unique_ptr<SDL_Texture, SdlTextureDeleter>;

class SdlPresenter final : public Presenter, public ui::Painter {
public:
    // An offscreen output of that many pixels. Presenters may share their
    // fonts (opened fonts and their glyphs); null: a library of its own.
    static Expected<std::unique_ptr<SdlPresenter>>
    createHeadless(int width, int height, std::shared_ptr<FontLibrary> fonts = nullptr);
    // Draws into the window's renderer (made here; accelerated, else software).
    static Expected<std::unique_ptr<SdlPresenter>> createForWindow(SDL_Window* window, bool vsync);
    ~SdlPresenter() override;

    // ---- engine::Presenter: one frame of the active tree
    void present(Engine& engine) override;
    Colour clearColour{0.93f, 0.94f, 0.96f, 1};
    // Colour outside the canvas when the window's aspect differs.
    Colour letterboxColour{0.1f, 0.1f, 0.12f, 1};

    // ---- canvas <-> output pixels
    void setCanvasSize(Vec2 size) { m_canvas = size; }
    Vec2 canvasSize() const { return m_canvas; }
    int outputWidth() const { return m_outW; }
    int outputHeight() const { return m_outH; }
    // Re-reads the output size (after a window resize).
    void refreshOutputSize();
    float scale() const;
    Vec2 canvasToPixels(Vec2 canvasPoint) const;
    Vec2 pixelsToCanvas(Vec2 pixel) const;

    // ---- the last frame
    // The whole output as RGBA pixels; each pixel becomes scale x scale.
    Expected<ui::ImageData> captureFrame(int scale = 1);
    Status capturePng(const std::filesystem::path& path, int scale = 1);
    // A window output is read back just before it is shown: ask here, the
    // file is written at the end of the next frame (a headless one at once).
    void requestCapture(std::filesystem::path path, int scale = 1);

    // ---- ui::Painter
    void drawImage(const ui::Image& image) override;
    void drawText(ui::Text& text) override;
    void fillQuad(const Quad& corners, Colour colour) override;
    void pushClip(const Rect& canvasRect) override;
    void popClip() override;

    // A textured quad; uv in 0..1 with v down, corners as DrawContext's order.
    // With the source picture given, a software output draws a resized and
    // tinted copy of it made once (its plain copy is far faster than scaling
    // and tinting every frame).
    void drawTexturedQuad(const Quad& corners, SDL_Texture* texture, Colour colour,
                          Rect uv = {{0, 0}, {1, 1}}, const ui::Sprite* source = nullptr);
    SDL_Texture* textureFor(const ui::Sprite& sprite);

    SDL_Renderer* sdlRenderer() const { return m_renderer; }
    // Drawing in software (headless, or a window without a usable GPU).
    bool software() const { return m_software; }
    // Presenting waits for the display's refresh.
    bool waitsForVsync() const { return m_vsync && !m_software; }
    FontLibrary& fonts() { return *m_fonts; }
    FontChain& fontChain(const std::vector<std::string>& families, int pixelSize);

    // The next frame is drawn whole (after drawing on the renderer directly,
    // or when the renderer lost its render targets).
    void invalidate() { m_havePicture = false; }
    // The window's pixels were lost (uncovered): the next frame shows the
    // picture again even when nothing changed.
    void showAgain() { m_showAgain = true; }
    // Output pixels the last frame drew again (all of them on a full frame).
    long lastRedrawnPixels() const { return m_redrawnPixels; }
    // Whether the last frame sent a picture to the window, and how many have.
    bool lastFrameShown() const { return m_lastShown; }
    std::uint64_t shownFrames() const { return m_shownFrames; }

    std::size_t cachedTextureCount() const { return m_textures.size(); }
    std::size_t cachedGlyphRunCount() const { return m_runs.size(); }
    std::size_t cachedVariantCount() const { return m_variants.size(); }

private:
    SdlPresenter() = default;
    void beginFrame();
    void endFrame();
    void evictUnused();
    struct Run;
    Run* glyphRun(FontChain& chain, const std::string& chainKey, const std::string& line,
                  SDL_Color colour);
    const std::vector<std::string>& layoutLines(ui::Text& text, FontChain& chain, float maxWidthPx);
    void clearCanvas(const SDL_Rect* opaqueCover);
    // ---- the frame's drawing commands
    struct DrawCmd {
        enum class Kind : std::uint8_t { Fill, Copy, Geometry };
        Kind kind = Kind::Fill;
        SDL_BlendMode blend = SDL_BLENDMODE_NONE;
        // Clipping leaves the pixels it draws inside the clip as they are
        // (on a GPU all; in software plain fills and unscaled copies); the
        // others are redrawn whole.
        bool exact = true;
        bool clipped = false;
        bool tight = false; // a fill whose bounds are exactly its pixels
        SDL_Color colour{}; // fill colour, or the texture's colour and alpha mod
        SDL_Rect clip{};
        SDL_Rect bounds{}; // output pixels it may touch, inside its clip
        SDL_Texture* texture = nullptr;
        std::uint64_t textureId = 0; // textures are never reused under one id
        SDL_Rect src{}, dst{};
        SDL_FRect fill{};
        std::uint32_t firstVertex = 0; // Geometry: four vertices
    };
    void emitFill(const SDL_FRect& r, SDL_Color c, SDL_BlendMode blend, bool clip);
    void emitCopy(SDL_Texture* texture, const SDL_Rect& src, const SDL_Rect& dst, SDL_Color mod);
    void emitGeometry(SDL_Texture* texture, const SDL_Vertex* v);
    void push(DrawCmd cmd);
    bool sameCmd(const DrawCmd& a, const DrawCmd& b) const;
    std::vector<SDL_Rect> damage() const;
    void replay(const DrawCmd& cmd, const SDL_Rect& area, SDL_Rect& currentClip);
    void tagTexture(SDL_Texture* texture);
    std::vector<DrawCmd> m_cmds, m_prevCmds;
    std::vector<SDL_Vertex> m_vertices, m_prevVertices;
    bool m_keepsPicture = false; // the output holds the last frame
    bool m_havePicture = false;
    bool m_showAgain = false;
    bool m_lastShown = false;
    std::uint64_t m_shownFrames = 0;
    // An accelerated window's picture, kept between frames (its renderer's
    // back buffer is undefined after each present).
    TexturePtr m_canvasTarget;
    bool m_targets = false;         // the renderer can draw into textures
    SDL_Window* m_window = nullptr; // observed: a software window's output
    bool prepareTarget();
    void show(const std::vector<SDL_Rect>& changed);
    // Reads the kept picture, whichever the output holds it in.
    int readPixels(void* rgba);
    int m_pictureW = 0, m_pictureH = 0;
    long m_redrawnPixels = 0;
    std::uint64_t m_nextTextureId = 1;

    SDL_Rect m_canvasPixels{0, 0, 0, 0};
    bool m_needsClear = false;
    bool clippedOut() const { return !m_clips.empty() && m_clips.back().w <= 0; }

    SDL_Surface* m_surface = nullptr;   // headless target (owned)
    SDL_Renderer* m_renderer = nullptr; // owned
    bool m_headless = false;
    int m_outW = 0;
    int m_outH = 0;
    Vec2 m_canvas{1080, 1920};
    std::uint64_t m_frame = 0;

    struct CachedTexture {
        std::weak_ptr<const ui::ImageData> source;
        TexturePtr texture;
        std::uint64_t lastUsed = 0;
    };
    std::unordered_map<const ui::ImageData*, CachedTexture> m_textures;
    std::unordered_map<std::string, CachedTexture> m_variants; // resized, tinted copies
    std::size_t m_variantBytes = 0;
    static constexpr long kBakeAlphaPixels = 256 * 256;
    static constexpr long kMaxCopyPixels = 2'500'000;
    static constexpr float kMaxTurnedPixels = 512 * 512;
    static constexpr std::size_t kVariantBudgetBytes = 96u << 20;
    bool m_software = false;
    bool m_vsync = false;
    SDL_Texture* variantFor(const ui::Sprite& sprite, SDL_Rect src, int w, int h, SDL_Color tint);
    // The variant cache: a key per picture and drawing parameters, a lookup
    // that notes the use, and the upload of a new copy.
    static std::string variantKey(const ui::Sprite& sprite, const int* parts, std::size_t bytes);
    SDL_Texture* cachedVariant(const std::string& key, const ui::Sprite& sprite);
    SDL_Texture* storeVariant(const std::string& key, const ui::Sprite& sprite,
                              const std::vector<std::uint8_t>& pixels, int w, int h);
    // The picture drawn onto the parallelogram with edges `across` and `down`
    // (output pixels); `place` gets its box relative to the parallelogram's corner.
    SDL_Texture* turnedVariantFor(const ui::Sprite& sprite, SDL_Rect src, Vec2 across, Vec2 down,
                                  SDL_Color tint, SDL_Rect& place);

    // One line of text in one colour; the texture holds only its inked part.
    struct Run {
        TexturePtr texture;
        int width = 0; // the whole line, as laid out
        int height = 0;
        SDL_Rect ink{0, 0, 0, 0}; // the texture's place in the line
        std::uint64_t lastUsed = 0;
    };
    std::unordered_map<std::string, Run> m_runs;
    // Where a text's runs go, kept while the text's inputs stay the same.
    struct TextLayout {
        struct Placed {
            Run* run;
            float x;   // ink's left edge from the rect's left
            float top; // ink's top from the rect's bottom
        };
        std::weak_ptr<char> alive;
        std::string text;
        std::vector<std::string> families;
        float fontSize = 0, minFontSize = 0, lineSpacing = 0;
        bool wrap = false, bestFit = false, ellipsis = false;
        ui::TextAlign alignment{};
        std::optional<text::ShapeOptions> shaping;
        Vec2 rectSize;
        SDL_Color colour{};
        float scale = 0;
        std::vector<Placed> placed;
        bool matches(const ui::Text& t, Vec2 size, SDL_Color c, float s, float minSize) const;
    };
    std::unordered_map<const ui::Text*, TextLayout> m_layouts;
    // minSize: the smallest size in the text's own units.
    TextLayout layoutText(ui::Text& text, const Rect& rect, SDL_Color colour, float scale,
                          float minSize);
    struct Lines {
        std::vector<std::string> lines;
        std::uint64_t lastUsed = 0;
    };
    std::unordered_map<std::string, Lines> m_lines;

    std::shared_ptr<FontLibrary> m_fonts = std::make_shared<FontLibrary>();
    std::map<std::string, std::unique_ptr<FontChain>> m_chains;

    std::vector<SDL_Rect> m_clips;
    struct PendingCapture {
        std::filesystem::path path;
        int scale;
    };
    std::vector<PendingCapture> m_captures;
};

} // namespace chabaka::render
