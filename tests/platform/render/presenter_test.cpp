/*
 * Exercises the SDL presenter from node tree to pixels: tests build images, texts and buttons,
 * step the engine, then check captured frames, cache sizes, redraw counters and input. A change to
 * a node shows up after the next frame() or engine.step, and the redraw counters describe the
 * latest frame, so they are read before another one is drawn. The EveryOutput tests repeat on a
 * headless presenter and on windows drawn by two SDL renderers, while the last tests run the main
 * loops themselves. Window tests pick SDL's offscreen driver through hints or environment
 * variables and undo that afterwards.
 */
#include "RenderFixture.h"

#include "platform/device/Log.h"
#include "platform/render/ImageDecode.h"
#include "platform/render/InputMapper.h"
#include "platform/render/MainLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Mask.h"
#include "platform/ui/Text.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace chabaka::render::test {
namespace {

// A square output: the 1080 x 1920 canvas is letterboxed left and right.
class SquareOutputTest : public RenderFixture {
protected:
    SquareOutputTest() : RenderFixture(1000, 1000) {}
};

TEST_F(SquareOutputTest, CanvasScalesUniformlyAndCentres) {
    ASSERT_TRUE(presenter);
    // The height decides, as 1000 / 1920 = 0.5208 is less than 1000 / 1080. The canvas is then
    // 562.5 pixels wide, with a bar of 218.75 on either side.
    const float s = 1000.0f / 1920.0f;
    EXPECT_FLOAT_EQ(presenter->scale(), s);
    const Vec2 topLeft = presenter->canvasToPixels({0, 1920});
    EXPECT_NEAR(topLeft.x, (1000 - 1080 * s) / 2, 1e-3);
    EXPECT_NEAR(topLeft.y, 0, 1e-3);
    // Going to pixels and back must return the same point without rounding to whole pixels; two
    // corners and a point inside are tried.
    for (Vec2 p : {Vec2{0, 0}, Vec2{1080, 1920}, Vec2{123.5f, 1700}}) {
        const Vec2 back = presenter->pixelsToCanvas(presenter->canvasToPixels(p));
        EXPECT_NEAR(back.x, p.x, 1e-3);
        EXPECT_NEAR(back.y, p.y, 1e-3);
    }
    // Nothing spills onto the letterbox, even a node wider than the canvas.
    Node& wide = box(engine.root(), "Wide", {3000, 200});
    wide.addComponent<ui::Image>(Colour{1, 0, 0, 1});
    const auto img = frame();
    // At this scale 3000 units are 1562 pixels, more than the whole output, so without clipping
    // the red would reach x = 5 in the left bar.
    EXPECT_TRUE(close(pixel(img, 5, 500), rgbOf(presenter->letterboxColour), 1));
    EXPECT_TRUE(close(pixel(img, 500, 500), {255, 0, 0}, 1));
}

using ImageDrawTest = RenderFixture;

class PresenterTest : public RenderFixture {
protected:
    // Exactly half the canvas in both directions: two canvas units make one pixel and there is no
    // letterbox.
    PresenterTest() : RenderFixture(540, 960) {}
};

TEST_F(PresenterTest, CaptureAtTwiceTheSizeRepeatsEachPixel) {
    ASSERT_TRUE(presenter);
    // The node's centre lands on canvas point (1, 1919), so it spans 0 to 2 across and 1918 to
    // 1920 up, which at half scale is output pixel (0, 0).
    Node& n = box(engine.root(), "Block", {2, 2}, {-539, 959}); // one pixel in the top-left corner
    n.addComponent<ui::Image>(Colour{0, 0, 1, 1});
    frame();
    auto big = presenter->captureFrame(2);
    ASSERT_TRUE(big.ok());
    EXPECT_EQ(big->width, 1080);
    EXPECT_EQ(big->height, 1920);
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}})
        EXPECT_TRUE(close(pixel(*big, x, y), {0, 0, 255}, 1)) << x << "," << y;
    // Pixel (2, 2) comes from output pixel (1, 1), outside the block. The wide tolerance makes
    // this a demand for a clearly different colour.
    EXPECT_FALSE(close(pixel(*big, 2, 2), {0, 0, 255}, 60));

    const auto path = std::filesystem::path(CHABAKA_BINARY_DIR) / "capture_x2.png";
    ASSERT_TRUE(presenter->capturePng(path, 2).ok());
    auto back = loadImageFile(path);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->width, 1080);
}

TEST_F(PresenterTest, GlyphRunsAndTexturesAreCachedAndReleased) {
    ASSERT_TRUE(presenter);
    Node& n = box(engine.root(), "Label", {400, 100});
    auto& t = n.addComponent<ui::Text>("Hello", 40);
    auto sprite = std::make_shared<ui::ImageData>(4, 4);
    Node& pic = box(engine.root(), "Pic", {50, 50}, {0, 200});
    pic.addComponent<ui::Image>(sprite);
    frame(3);
    // Taken after three frames, so that whatever the first ones cache is already counted.
    const auto runs = presenter->cachedGlyphRunCount();
    EXPECT_EQ(presenter->cachedTextureCount(), 1u);
    EXPECT_EQ(t.measured().lines, std::vector<std::string>{"Hello"});
    frame(); // unchanged: nothing new is drawn into a texture
    EXPECT_EQ(presenter->cachedGlyphRunCount(), runs);
    t.colour = {1, 0, 0, 1}; // one run per (string, font, size, colour)
    frame();
    // The run in the old colour is still counted beside the new one; the repeated frame below must
    // add no third.
    EXPECT_EQ(presenter->cachedGlyphRunCount(), runs + 1);
    frame();
    EXPECT_EQ(presenter->cachedGlyphRunCount(), runs + 1);
    // The picture has two owners, the component and the test. Once both let go, the next frame
    // must drop its texture.
    pic.getComponent<ui::Image>()->sprite.reset();
    sprite.reset();
    frame();
    EXPECT_EQ(presenter->cachedTextureCount(), 0u);
}

TEST_F(PresenterTest, ResizedPicturesAreMadeOncePerPicture) {
    ASSERT_TRUE(presenter);
    // Two pictures of the same size, drawn resized and tinted.
    auto red = std::make_shared<ui::ImageData>(8, 8);
    auto blue = std::make_shared<ui::ImageData>(8, 8);
    for (size_t i = 0; i < red->pixels.size(); i += 4) {
        red->pixels[i] = 255;
        blue->pixels[i + 2] = 255;
        red->pixels[i + 3] = blue->pixels[i + 3] = 255;
    }
    box(engine.root(), "Red", {100, 100}, {-200, 0}).addComponent<ui::Image>(red);
    box(engine.root(), "Blue", {100, 100}, {200, 0}).addComponent<ui::Image>(blue);
    auto img = frame();
    // The two pictures match in size and in the size drawn, so a cache that told resized copies
    // apart by size alone would show one of them twice.
    EXPECT_TRUE(close(at(img, centre + Vec2{-200, 0}), {255, 0, 0}, 2));
    EXPECT_TRUE(close(at(img, centre + Vec2{200, 0}), {0, 0, 255}, 2));
    // One resized copy for each picture; the three further frames must reuse them.
    EXPECT_EQ(presenter->cachedVariantCount(), 2u);
    frame(3);
    EXPECT_EQ(presenter->cachedVariantCount(), 2u);
}

TEST_F(ImageDrawTest, NineSliceKeepsCornersRoundAndAspectFits) {
    ASSERT_TRUE(presenter);
    // A white square with rounded corners of radius 20 pixels.
    auto round = std::make_shared<ui::ImageData>(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Clamping finds the nearest point of the inner square from 20 to 44. Pixel (0, 0) is
            // hypot(19.5, 19.5) = 27.6 from it and stays clear; pixel (20, 0) is 19.5 away and is
            // filled.
            const float cx = std::clamp(x + 0.5f, 20.0f, 44.0f);
            const float cy = std::clamp(y + 0.5f, 20.0f, 44.0f);
            const bool in = std::hypot(x + 0.5f - cx, y + 0.5f - cy) <= 20;
            auto* p = round->at(x, y);
            // The colour is black inside and out; alpha alone draws the shape.
            p[0] = p[1] = p[2] = 0;
            p[3] = in ? 255 : 0;
        }
    Node& sliced = box(engine.root(), "Sliced", {400, 120}, {0, 400});
    // A border of 24 holds the whole 20-pixel curve, so the corners keep their shape while the 16
    // pixels between them stretch.
    sliced.addComponent<ui::Image>(round).sliceBorder = 24;
    Node& stretched = box(engine.root(), "Stretched", {400, 120}, {0, 0});
    stretched.addComponent<ui::Image>(round);
    Node& fitted = box(engine.root(), "Fitted", {400, 120}, {0, -400});
    fitted.addComponent<ui::Image>(round).preserveAspect = true;
    const auto img = frame();
    const Rgb bg = rgbOf(presenter->clearColour);
    auto corner = [&](Node& n, Vec2 offset) {
        // The offset is measured from the top-left corner, and since canvas y grows upwards it is
        // subtracted from max.y.
        const Rect r = n.worldRect();
        return at(img, {r.min.x + offset.x, r.max.y - offset.y});
    };
    // 30 units in from the left at the top edge: past a 20-unit corner, inside a stretched one.
    EXPECT_TRUE(close(corner(sliced, {30, 3}), {0, 0, 0}, 2));
    // Stretching 64 to 400 by 120 turns the radius of 20 into 125 across and 37.5 down, so the
    // point (30, 3) falls outside that flattened curve and shows the background.
    EXPECT_TRUE(close(corner(stretched, {30, 3}), bg, 2));
    EXPECT_TRUE(close(corner(sliced, {3, 3}), bg, 2));
    // Kept square: 120 wide in the middle, nothing at the far left.
    EXPECT_TRUE(close(at(img, fitted.worldCenter()), {0, 0, 0}, 2));
    EXPECT_TRUE(close(at(img, fitted.worldCenter() - Vec2{100, 0}), bg, 2));
}

TEST_F(ImageDrawTest, TurnedPictureCoversWhatATurnedQuadCovers) {
    ASSERT_TRUE(presenter);
    auto white = std::make_shared<ui::ImageData>(32, 32);
    std::fill(white->pixels.begin(), white->pixels.end(), 255);
    Node& flat = box(engine.root(), "Flat", {300, 160}, {-250, 0});
    flat.addComponent<ui::Image>(Colour{1, 0, 0, 1});
    Node& pic = box(engine.root(), "Picture", {300, 160}, {250, 0});
    pic.addComponent<ui::Image>(white, Colour{1, 0, 0, 1});
    // Both nodes get the same turn and scale; they differ in that one is a flat colour and the
    // other a picture tinted to that colour.
    for (Node* n : {&flat, &pic}) {
        n->rect().localRotation = 33;
        n->rect().localScale = {1.2f, 0.9f};
    }
    const auto img = frame();
    auto red = [](Rgb p) { return p.r > 128 && p.g < 128; };
    const Rect a = flat.worldRect();
    const Rect b = pic.worldRect();
    // Scaled to 360 x 144 and turned by 33 degrees, each shape is about 302 + 78 = 380 units wide.
    // The centres are 500 apart, so neither count takes in pixels of the other.
    const int flatCount = count(img, a, red);
    const int picCount = count(img, b, red);
    // The scaled area is 51840 pixels at one pixel per unit. The 5 percent off leaves room for
    // edge pixels, and keeps the comparison below from passing on two empty shapes.
    EXPECT_GT(flatCount, 300 * 160 * 1.2 * 0.9 * 0.95);
    EXPECT_NEAR(picCount, flatCount, flatCount * 0.02);
    // Same shape, same place within its box.
    for (Vec2 off : {Vec2{0, 0}, Vec2{120, 60}, Vec2{-150, 50}, Vec2{150, -80}})
        EXPECT_EQ(red(at(img, flat.worldCenter() + off)), red(at(img, pic.worldCenter() + off)))
            << off.x << "," << off.y;
}

TEST_F(PresenterTest, FadingBigPictureKeepsOneCopy) {
    ASSERT_TRUE(presenter);
    auto pic = std::make_shared<ui::ImageData>(64, 64);
    std::fill(pic->pixels.begin(), pic->pixels.end(), 200);
    Node& n = engine.root().addChild("Backdrop");
    n.rect().stretch();
    n.addComponent<ui::Image>(pic, Colour{0.5f, 0.7f, 1, 1});
    for (int i = 0; i < 10; ++i) {
        // Group alpha goes from 1 down to 0.55 in ten steps.
        n.setGroupAlpha(1 - i * 0.05f);
        frame();
    }
    // Alpha must not be part of what a resized copy is kept for, or the fade would leave ten
    // copies of a full-canvas picture.
    EXPECT_EQ(presenter->cachedVariantCount(), 1u);
}

// A window on SDL's offscreen video driver (no screen needed), drawn by the
// SDL renderer of that name; no presenter, and why, when it is not there.
class OffscreenWindow {
public:
    // Each early return leaves presenter null and the reason in why, and the destructor undoes
    // just the steps that were reached.
    OffscreenWindow(int width, int height, const std::string& renderer) {
        // Both hints are set before the things that read them: the video driver's before the
        // subsystem starts, the renderer's before the presenter creates one.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, renderer.c_str());
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            why = std::string("no video: ") + SDL_GetError();
            return;
        }
        // Set after the start succeeded, so that the destructor's quit matches exactly one init.
        m_video = true;
        m_window = SDL_CreateWindow("test", 0, 0, width, height, 0);
        if (!m_window) {
            why = std::string("no window: ") + SDL_GetError();
            return;
        }
        auto made = SdlPresenter::createForWindow(m_window, false);
        if (!made) {
            why = made.error();
            return;
        }
        SDL_RendererInfo info{};
        SDL_GetRendererInfo((*made)->sdlRenderer(), &info);
        // The renderer hint is a preference and SDL may fall back to another renderer, so the name
        // in use is compared with the one asked for.
        if (renderer != info.name) {
            why = "no " + renderer + " renderer here";
            return;
        }
        presenter = std::move(*made);
    }
    ~OffscreenWindow() {
        // Teardown runs against the order of creation: the renderer goes before its window, the
        // window before the video subsystem.
        presenter.reset();
        if (m_window)
            SDL_DestroyWindow(m_window);
        if (m_video)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    }
    // The destructor destroys a raw window handle, so a copy would destroy it twice.
    OffscreenWindow(const OffscreenWindow&) = delete;
    OffscreenWindow& operator=(const OffscreenWindow&) = delete;

    SDL_Window* sdlWindow() const { return m_window; }

    // Public so that a test can take it over. Whoever does must destroy it before this object,
    // which owns the window it draws to.
    std::unique_ptr<SdlPresenter> presenter;
    std::string why;

private:
    SDL_Window* m_window = nullptr;
    bool m_video = false;
};

// The same checks on every output: headless, and a window drawn by SDL's
// software and OpenGL renderers.
class EveryOutputTest : public PresenterTest, public ::testing::WithParamInterface<std::string> {
protected:
    // The base constructor has already made a headless presenter, so that case needs nothing more;
    // the others replace it or skip with the reason.
    void SetUp() override {
        if (GetParam() == "headless")
            return;
#if defined(__SANITIZE_ADDRESS__)
        if (GetParam() == "opengl")
            GTEST_SKIP() << "the system's EGL leaks on its own";
#endif
        m_window = std::make_unique<OffscreenWindow>(540, 960, GetParam());
        if (!m_window->presenter)
            GTEST_SKIP() << m_window->why;
        // The move destroys the headless presenter while the engine still points to it, so the
        // next line must follow before any step.
        presenter = std::move(m_window->presenter);
        engine.setPresenter(presenter.get());
    }
    // Also runs after a skip in SetUp; then the presenter still held here is the headless one.
    void TearDown() override {
        engine.setPresenter(nullptr);
        // m_window belongs to the derived class and is destroyed before the base's presenter, so
        // without this reset the renderer would outlive its window.
        if (m_window)
            presenter.reset(); // before its window
    }
    // Null for the headless output, which tests use to tell the two apart.
    SDL_Window* sdlWindow() const {
        return m_window ? m_window->sdlWindow() : nullptr;
    }

private:
    std::unique_ptr<OffscreenWindow> m_window;
};

// The lambda names each case after its output, so a failure reads as .../software and not as a
// bare index.
INSTANTIATE_TEST_SUITE_P(Outputs, EveryOutputTest,
                         ::testing::Values("headless", "software", "opengl"),
                         [](const auto& info) { return info.param; });

// A frame that draws only where it differs from the last one must leave
// every pixel as a frame drawn whole would: texts, slices, turned, scaled,
// clipped and faded pictures, through changes of each kind.
TEST_P(EveryOutputTest, RedrawingOnlyTheChangesGivesTheWholeFrame) {
    ASSERT_TRUE(presenter);
    auto round = std::make_shared<ui::ImageData>(48, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            auto* p = round->at(x, y);
            p[0] = static_cast<std::uint8_t>(x * 5);
            p[1] = static_cast<std::uint8_t>(y * 5);
            p[2] = 180;
            p[3] = std::hypot(std::clamp(x + 0.5f, 12.0f, 36.0f) - x - 0.5f,
                              std::clamp(y + 0.5f, 12.0f, 36.0f) - y - 0.5f) <= 12
                       ? 255
                       : 0;
        }
    Node& back = engine.root().addChild("Back");
    back.rect().stretch();
    back.addComponent<ui::Image>(Colour{0.9f, 0.92f, 0.95f, 1});
    std::vector<ui::Text*> texts;
    std::vector<ui::Image*> cells;
    // Fills rows of five: cell 23 is in column 3 of row 4, at (215, 60). Cells of 200 x 150 stand
    // 205 x 160 apart, so they do not touch.
    for (int i = 0; i < 24; ++i) {
        Node& cell =
            box(back, "Cell", {200, 150}, {-400.0f + (i % 5) * 205.0f, 700.0f - (i / 5) * 160.0f});
        auto& img = cell.addComponent<ui::Image>(round, Colour{1, 1, 1, 1});
        img.sliceBorder = 14;
        cells.push_back(&img);
        Node& label = box(cell, "Label", {190, 140});
        auto& t = label.addComponent<ui::Text>(
            i % 2 ? "كلمة سر " + std::to_string(i) : "Word " + std::to_string(i), 34);
        t.shaping = text::ShapeOptions{};
        t.colour = {0.1f, 0.1f, 0.3f, 1};
        texts.push_back(&t);
    }
    Node& turned = box(back, "Turned", {180, 120}, {300, -500});
    turned.rect().localRotation = 20;
    turned.addComponent<ui::Image>(round, Colour{1, 0.6f, 0.4f, 1});
    Node& zoomed = box(back, "Zoomed", {240, 80}, {-300, -500});
    zoomed.rect().localScale = {1.37f, 1.37f};
    zoomed.addComponent<ui::Text>("zoom", 40);
    Node& panel = box(back, "Panel", {300, 150}, {-250, -650});
    panel.addComponent<ui::Image>(Colour{0.2f, 0.3f, 0.5f, 1});
    Node& view = box(back, "View", {500, 200}, {0, -800});
    view.addComponent<ui::Mask>();
    // Crosses three edges of the view: across it spans -260 to 440 against -250 to 250, and up -90
    // to 170 against -100 to 100.
    Node& inner = box(view, "Inner", {700, 260}, {90, 40});
    inner.addComponent<ui::Image>(round, Colour{0.5f, 1, 0.5f, 1});
    inner.addComponent<ui::Text>("clipped at the edges of the view", 50);

    long redrawn = 0; // by the last partial frame
    // Draws the pending change the normal way, then invalidates and draws the same tree again in
    // full, and compares the two byte by byte. Tree changes must be made before the call.
    auto same = [&](const char* step) {
        const auto partial = frame();
        // Read now, because the full frame below overwrites the counter.
        redrawn = presenter->lastRedrawnPixels();
        presenter->invalidate();
        const auto whole = frame();
        // Proves that the second frame really was drawn whole; otherwise the kept picture would be
        // compared with itself.
        EXPECT_EQ(presenter->lastRedrawnPixels(), long(whole.width) * whole.height);
        ASSERT_EQ(partial.pixels.size(), whole.pixels.size());
        std::size_t differ = 0;
        for (std::size_t k = 0; k < whole.pixels.size(); ++k)
            differ += partial.pixels[k] != whole.pixels[k];
        EXPECT_EQ(differ, 0u) << step;
    };
    // The first frame draws everything; the second has no changes, which is the idle case checked
    // next.
    frame();
    frame();
    EXPECT_EQ(presenter->lastRedrawnPixels(), 0) << "an idle frame draws nothing";

    texts[7]->text = "تغيير";
    same("a text changed");
    // The limit is 540 * 960 / 20 = 25920 pixels, while a whole cell is 100 x 75 = 7500 at half
    // scale.
    EXPECT_LT(redrawn, long(presenter->outputWidth()) * presenter->outputHeight() / 20);
    // Cells 3 and 20 lie in the first and last rows at opposite sides, so one frame has two
    // separate places to redraw.
    texts[3]->text = "x";
    texts[20]->text = "بعيد";
    same("two texts far apart");
    cells[12]->colour = {1, 0.8f, 0.2f, 1};
    same("a cell's tint");
    cells[5]->node().setActive(false);
    same("a cell hidden");
    // One cell comes back and another fades in the same frame, so two kinds of change are mixed.
    cells[5]->node().setActive(true);
    cells[16]->node().setGroupAlpha(0.4f);
    same("a cell faded");
    turned.rect().localRotation = 35;
    same("a turned picture turned further");
    zoomed.rect().localScale = {1.6f, 1.5f};
    same("a scaled text scaled again");
    // The inner box also sticks out of the view before and after the move, so both its old and its
    // new place have to be clipped.
    inner.rect().anchoredPosition = {-60, -30};
    same("content moved under its mask");
    view.rect().sizeDelta = {560, 330};
    same("the mask grew");
    // Fractional sizes put the edges between pixels, where an area rounded too tightly would leave
    // a stale line.
    panel.rect().sizeDelta = {333.3f, 170.6f};
    same("a flat panel grew");
    panel.rect().anchoredPosition = {-201.7f, -650.2f};
    same("a flat panel moved");
    view.setActive(false);
    same("the view hidden");
    // Empties the twelve even-numbered texts; what was under the vanished words has to be drawn
    // again.
    for (int i = 0; i < 24; i += 2)
        texts[i]->text.clear();
    same("half the texts emptied");
}

// An unchanged frame draws and shows nothing; a change is shown once, drawn
// only where it is; an uncovered window gets the kept picture again.
TEST_P(EveryOutputTest, AnUnchangedFrameShowsNothing) {
    ASSERT_TRUE(presenter);
    // Headless output shows nothing, so its count stays put; a window adds one for each picture
    // shown. Multiplying by this lets the same expectations serve both.
    const std::uint64_t window = GetParam() == "headless" ? 0 : 1;
    Node& back = engine.root().addChild("Back");
    back.rect().stretch();
    back.addComponent<ui::Image>(Colour{0.9f, 0.92f, 0.95f, 1});
    auto& label = box(back, "Label", {400, 100}).addComponent<ui::Text>("Hello", 40);
    frame(2);
    const std::uint64_t shown = presenter->shownFrames();
    frame(5);
    EXPECT_EQ(presenter->shownFrames(), shown);
    EXPECT_FALSE(presenter->lastFrameShown());
    EXPECT_EQ(presenter->lastRedrawnPixels(), 0);

    label.text = "Bye";
    const auto changed = frame();
    // Shown exactly once: the idle frame after it must not raise the count again.
    EXPECT_EQ(presenter->shownFrames(), shown + window);
    EXPECT_GT(presenter->lastRedrawnPixels(), 0);
    EXPECT_LT(presenter->lastRedrawnPixels(), 540L * 960 / 20);
    frame();
    EXPECT_EQ(presenter->shownFrames(), shown + window);

    // Stands for an uncovered window: the count rises by one though no pixel is redrawn, and the
    // picture equals the one captured before.
    presenter->showAgain();
    const auto again = frame();
    EXPECT_EQ(presenter->shownFrames(), shown + 2 * window);
    EXPECT_EQ(presenter->lastRedrawnPixels(), 0);
    EXPECT_TRUE(again.pixels == changed.pixels);
}

// A resized window has no picture to keep: it is drawn and shown whole at its new size.
TEST_P(EveryOutputTest, AResizedWindowIsDrawnWhole) {
    if (!sdlWindow())
        GTEST_SKIP() << "a window's case";
    Node& back = engine.root().addChild("Back");
    back.rect().stretch();
    back.addComponent<ui::Image>(Colour{0, 0.5f, 0, 1});
    frame(2);
    // The order matters: SDL takes in the new size while pumping events, the presenter then reads
    // it, and the next frame is drawn at that size.
    SDL_SetWindowSize(sdlWindow(), 600, 700);
    SDL_PumpEvents();
    presenter->refreshOutputSize();
    const std::uint64_t shown = presenter->shownFrames();
    const auto img = frame();
    ASSERT_EQ(img.width, 600);
    ASSERT_EQ(img.height, 700);
    EXPECT_EQ(presenter->lastRedrawnPixels(), 600L * 700);
    EXPECT_EQ(presenter->shownFrames(), shown + 1);
    // The scale is now 700 / 1920 = 0.3646, so the canvas is 393.75 pixels wide with bars of about
    // 103. Pixel 300 is on the canvas and pixel 5 on the bar.
    EXPECT_TRUE(close(pixel(img, 300, 350), {0, 128, 0}, 2));
    EXPECT_TRUE(close(pixel(img, 5, 350), rgbOf(presenter->letterboxColour), 1));
}

TEST_F(PresenterTest, TextWrapsStacksAndFits) {
    ASSERT_TRUE(presenter);
    Node& n = box(engine.root(), "Clue", {300, 200});
    auto& t = n.addComponent<ui::Text>("one two three four five six", 40);
    frame();
    ASSERT_GT(t.measured().lines.size(), 1u);
    EXPECT_EQ(t.measured().lines.front().rfind("one", 0), 0u);
    EXPECT_LE(t.measured().size.x, 300);

    // Without wrapping, a line break in the text still starts a new line.
    t.wrap = false;
    t.text = "a\nb";
    frame();
    EXPECT_EQ(t.measured().lines, (std::vector<std::string>{"a", "b"}));

    // Logical Arabic is wrapped first and each line shaped: the first line
    // holds the first word.
    t.wrap = true;
    t.shaping = text::ShapeOptions{};
    t.text = "كلمة أولى ثم كلمات كثيرة بعدها";
    frame();
    ASSERT_GT(t.measured().lines.size(), 1u);
    // Measured lines hold shaped text, so the word must be shaped before it can be found in them.
    const std::string firstWord = text::shape("كلمة");
    EXPECT_NE(t.measured().lines.front().find(firstWord), std::string::npos);
    // Shaping puts Arabic in display order, with the first word at the end. Wrapping after shaping
    // would leave that word on the last line.
    EXPECT_EQ(t.measured().lines.back().find(firstWord), std::string::npos);

    t.shaping.reset();
    // Best fit may shrink the font from 40 down to minFontSize until the wrapped text fits the
    // node's height of 200.
    t.bestFit = true;
    t.minFontSize = 8;
    t.text = "a long clue that cannot fit at forty units in this small cell";
    frame();
    EXPECT_LT(t.measured().fontSize, 40);
    EXPECT_LE(t.measured().size.y, 200 + 1);
}

TEST_F(PresenterTest, SdlEventsReachWidgetsInCanvasSpace) {
    ASSERT_TRUE(presenter);
    Node& b = box(engine.root(), "Button", {200, 100}, {-300, 700});
    b.addComponent<ui::Image>();
    int clicks = 0;
    b.addComponent<ui::Button>().onClick.addListener([&] { ++clicks; });
    // The mapper knows nothing of the letterbox or scale; it turns pixels into canvas points
    // through this function.
    InputMapper mapper(engine, [&](Vec2 p) { return presenter->pixelsToCanvas(p); });
    // Needed for fingers, whose positions arrive as fractions of the output and not as pixels.
    mapper.setOutputSize({540, 960});

    // The button's centre is canvas point (240, 1660), which at half scale with y turned over is
    // pixel (120, 130).
    const Vec2 px = presenter->canvasToPixels(b.worldCenter());
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<int>(px.x);
    e.button.y = static_cast<int>(px.y);
    EXPECT_TRUE(mapper.handle(e));
    e.type = SDL_MOUSEBUTTONUP;
    mapper.handle(e);
    // Events are gathered by the mapper and take effect in the step; a press and release within
    // the same step must still count as a click.
    engine.step(1.0 / 60);
    EXPECT_EQ(clicks, 1);

    // The same press by a finger, in normalised coordinates; SDL's mouse copy is ignored.
    SDL_Event f{};
    f.type = SDL_FINGERDOWN;
    f.tfinger.fingerId = 77;
    f.tfinger.x = px.x / 540;
    f.tfinger.y = px.y / 960;
    mapper.handle(f);
    e.type = SDL_MOUSEBUTTONDOWN;
    // SDL can send a mouse event of its own for a touch, marked with this id. Taking it as well
    // would press the button twice for one finger.
    e.button.which = SDL_TOUCH_MOUSEID;
    EXPECT_FALSE(mapper.handle(e));
    f.type = SDL_FINGERUP;
    mapper.handle(f);
    engine.step(1.0 / 60);
    EXPECT_EQ(clicks, 2);

    // Two fingers down: behaviours see both touches.
    for (SDL_FingerID id : {1, 2}) {
        f.type = SDL_FINGERDOWN;
        f.tfinger.fingerId = id;
        f.tfinger.x = 0.2f * static_cast<float>(id);
        f.tfinger.y = 0.5f;
        mapper.handle(f);
    }
    engine.step(1.0 / 60);
    EXPECT_EQ(engine.touches().size(), 2u);
}

TEST_F(PresenterTest, TypedTextGoesToTheFocusedField) {
    ASSERT_TRUE(presenter);
    Node& n = box(engine.root(), "Field", {400, 100});
    auto& field = n.addComponent<ui::InputField>();
    InputMapper mapper(engine, [&](Vec2 p) { return presenter->pixelsToCanvas(p); });
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", "سلام");
    mapper.handle(e);
    engine.step(1.0 / 60);
    // Nothing has the focus yet, so the text is dropped and not kept for the field that gets it
    // later.
    EXPECT_EQ(field.text(), "");
    field.focus();
    mapper.handle(e);
    // The members of SDL_Event share storage, so the text bytes are cleared before the key fields
    // are used.
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_BACKSPACE;
    mapper.handle(e);
    engine.step(1.0 / 60);
    // Text and backspace apply in the order sent, within one step. The key removes a whole letter,
    // two bytes in UTF-8, leaving three of the four.
    EXPECT_EQ(field.text(), "سلا");
}

TEST(ImageDecodeTest, PngAndJpegDecodeAndJunkIsAnError) {
    ui::ImageData img(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            auto* p = img.at(x, y);
            p[0] = static_cast<std::uint8_t>(x * 30);
            p[1] = 200;
            p[2] = static_cast<std::uint8_t>(y * 60);
            p[3] = 255;
        }
    const auto dir = std::filesystem::path(CHABAKA_BINARY_DIR);
    ASSERT_TRUE(savePng(img, dir / "decode.png").ok());
    auto png = loadImageFile(dir / "decode.png");
    ASSERT_TRUE(png.ok()) << png.error();
    EXPECT_EQ(png->pixels, img.pixels);

    // The surface uses img's pixels without copying them, so img must live until the surface is
    // freed.
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(img.pixels.data(), 8, 4, 32, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_EQ(IMG_SaveJPG(s, (dir / "decode.jpg").c_str(), 95), 0);
    SDL_FreeSurface(s);
    std::FILE* f = std::fopen((dir / "decode.jpg").c_str(), "rb");
    std::vector<std::uint8_t> bytes(4096);
    // Cuts the buffer to the bytes really read; the file has to fit in 4096 bytes to be read
    // whole.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    auto jpg = decodeImage(bytes);
    ASSERT_TRUE(jpg.ok()) << jpg.error();
    EXPECT_EQ(jpg->width, 8);
    // JPEG is lossy, so the constant green of 200 is allowed to drift by 12.
    EXPECT_NEAR(jpg->at(0, 0)[1], 200, 12);

    const std::vector<std::uint8_t> junk{1, 2, 3, 4, 5};
    EXPECT_FALSE(decodeImage(junk).ok());
    EXPECT_FALSE(decodeImage({}).ok());
    // Other formats SDL_image knows are not taken from outside bytes.
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">)"
                            R"(<rect width="4" height="4" fill="red"/></svg>)";
    auto refused = decodeImage(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()));
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("not a PNG or JPEG"), std::string::npos);
    EXPECT_FALSE(loadImageFile(dir / "missing.png").ok());
}

TEST(MainLoopTest, HeadlessRunWritesTheLastFrame) {
    Engine engine;
    ui::installUi(engine);
    Node& n = engine.root().addChild("Red");
    n.rect().stretch();
    n.addComponent<ui::Image>(Colour{1, 0, 0, 1});
    int frames = 0;
    engine.onDraw([&](Engine&) { ++frames; });
    const auto path = std::filesystem::path(CHABAKA_BINARY_DIR) / "headless.png";
    // A file left by an earlier run would otherwise let the check below pass.
    std::filesystem::remove(path);
    ASSERT_TRUE(runHeadless(engine, 3, 0.1, path, 108, 192).ok());
    EXPECT_EQ(frames, 3);
    // Three frames of 0.1 seconds: the loop steps by the given time and not by the clock.
    EXPECT_NEAR(engine.time(), 0.3, 1e-9);
    auto img = loadImageFile(path);
    ASSERT_TRUE(img.ok());
    EXPECT_EQ(img->width, 108);
    EXPECT_TRUE(close(pixel(*img, 50, 100), {255, 0, 0}, 1));

    // Zero frames leave no last frame to write, and a folder that cannot be made leaves nowhere to
    // write it; both are errors.
    EXPECT_FALSE(runHeadless(engine, 0, 0.1, path).ok());
    EXPECT_FALSE(runHeadless(engine, 1, 0.1, "/proc/no/such/dir/x.png").ok());
}

} // namespace
} // namespace chabaka::render::test

namespace chabaka::render::test {
namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
public:
    // A null value removes the variable.
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // The old value is copied before the change, as setenv may invalidate the pointer from
        // getenv. nullopt records that the variable was not set, which differs from an empty
        // value.
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        // Goes backwards so that, for a name set twice, the value saved first is put back last.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(WindowedTest, NoDisplayIsAClearError) {
    ScopedEnv env;
    env.set("DISPLAY", nullptr);
    env.set("WAYLAND_DISPLAY", nullptr);
    env.set("SDL_VIDEODRIVER", nullptr);
    Engine engine;
    const Status st = runWindowed(engine, {});
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().find("no display"), std::string::npos) << st.error();
}

TEST(WindowedTest, LoopDeliversWindowEventsAndCaptures) {
#if defined(__SANITIZE_ADDRESS__)
    // The offscreen video driver loads the system's EGL, which leaks on its own.
    GTEST_SKIP() << "not under the leak checker";
#endif
    ScopedEnv env;
    env.set("SDL_VIDEODRIVER", "offscreen"); // a window without a screen
    Engine engine;
    ui::installUi(engine);
    Node& b = engine.root().addChild("Button");
    b.rect().stretch();
    b.addComponent<ui::Image>(Colour{0, 0.5f, 0, 1});
    int clicks = 0;
    b.addComponent<ui::Button>().onClick.addListener([&] { ++clicks; });
    const auto path = std::filesystem::path(CHABAKA_BINARY_DIR) / "windowed.png";
    std::filesystem::remove(path);
    WindowOptions options;
    options.vsync = false;
    options.maxFrames = 6;
    options.onPresenter = [&](SdlPresenter* p) {
        // The callback can also be handed null, when there is no presenter to ask.
        if (!p)
            return;
        p->requestCapture(path);
        // The events wait in SDL's queue until the loop reads them. The button fills the canvas,
        // so the exact point is not important as long as it is on the canvas.
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = 270;
            e.button.y = 480;
            SDL_PushEvent(&e);
        }
    };
    const Status st = runWindowed(engine, options);
    ASSERT_TRUE(st.ok()) << st.error();
    EXPECT_EQ(engine.frameCount(), 6u);
    EXPECT_EQ(clicks, 1);
    auto img = loadImageFile(path);
    ASSERT_TRUE(img.ok()) << img.error();
    EXPECT_TRUE(close(pixel(*img, img->width / 2, img->height / 2), {0, 128, 0}, 2));
}

// The game's loop in a software window: the first frame is shown, the idle
// ones after it are not, and an uncovered window is shown again.
TEST(WindowedTest, AnIdleWindowIsShownOnceAndAgainWhenUncovered) {
    ScopedEnv env;
    env.set("SDL_VIDEODRIVER", "offscreen");
    env.set("SDL_RENDER_DRIVER", "software");
    Engine engine;
    ui::installUi(engine);
    Node& b = engine.root().addChild("Back");
    b.rect().stretch();
    b.addComponent<ui::Image>(Colour{0, 0.5f, 0, 1});
    SdlPresenter* presenter = nullptr;
    std::vector<std::uint64_t> shown;
    engine.onDraw([&](Engine&) {
        // The first recorded value is expected to be 1, so this callback must run after its frame
        // was shown.
        shown.push_back(presenter ? presenter->shownFrames() : 0);
        // Pushed during the fifth call, the event is read before the sixth frame, so the count
        // rises to 2 in the sixth entry and stays there.
        if (shown.size() == 5) {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.event = SDL_WINDOWEVENT_EXPOSED;
            SDL_PushEvent(&e);
        }
    });
    WindowOptions options;
    options.vsync = false;
    options.maxFrames = 8;
    options.onPresenter = [&](SdlPresenter* p) { presenter = p; };
    const Status st = runWindowed(engine, options);
    ASSERT_TRUE(st.ok()) << st.error();
    EXPECT_EQ(shown, (std::vector<std::uint64_t>{1, 1, 1, 1, 1, 2, 2, 2}));
}

} // namespace
} // namespace chabaka::render::test
