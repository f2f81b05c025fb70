// Draws the engine's active tree with SDL2's renderer: the 1080 x 1920 design
// canvas scaled uniformly into the output (centred, letterboxed), pictures as
// textured quads (rotated and scaled ones through SDL_RenderGeometry), texts
// through a glyph-run texture cache, masks as clip rectangles, group alpha.
// The output is a window's renderer or, headless, a software renderer on a
// surface (no display, no video subsystem).
#pragma once

#include "platform/device/Status.h"
#include "platform/engine/Engine.h"
#include "platform/render/FontChain.h"
#include "platform/render/FontLibrary.h"
#include "platform/ui/ImageData.h"
#include "platform/ui/Painter.h"

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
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
    // An offscreen output of that many pixels.
    static Expected<std::unique_ptr<SdlPresenter>> createHeadless(int width, int height);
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
    void drawTexturedQuad(const Quad& corners, SDL_Texture* texture, Colour colour,
                          Rect uv = {{0, 0}, {1, 1}});
    SDL_Texture* textureFor(const ui::Sprite& sprite);

    SDL_Renderer* sdlRenderer() const { return m_renderer; }
    FontLibrary& fonts() { return m_fonts; }
    FontChain& fontChain(const std::vector<std::string>& families, int pixelSize);

    std::size_t cachedTextureCount() const { return m_textures.size(); }
    std::size_t cachedGlyphRunCount() const { return m_runs.size(); }

private:
    SdlPresenter() = default;
    void beginFrame();
    void endFrame();
    void evictUnused();
    struct Run;
    Run* glyphRun(FontChain& chain, const std::string& chainKey, const std::string& line);
    std::vector<std::string> layoutLines(ui::Text& text, FontChain& chain, float maxWidthPx);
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

    struct Run {
        TexturePtr texture; // white glyphs, tinted when drawn
        int width = 0;
        int height = 0;
        std::uint64_t lastUsed = 0;
    };
    std::unordered_map<std::string, Run> m_runs;
    struct Lines {
        std::vector<std::string> lines;
        std::uint64_t lastUsed = 0;
    };
    std::unordered_map<std::string, Lines> m_lines;

    FontLibrary m_fonts;
    std::map<std::string, std::unique_ptr<FontChain>> m_chains;

    std::vector<SDL_Rect> m_clips;
    struct PendingCapture {
        std::filesystem::path path;
        int scale;
    };
    std::vector<PendingCapture> m_captures;
};

} // namespace chabaka::render
