// An engine drawn by the headless presenter, and pixel probes on its frames.
#pragma once

#include "platform/engine/Engine.h"
#include "platform/render/SdlPresenter.h"
#include "platform/ui/UiInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace chabaka::render::test {

struct Rgb {
    int r, g, b;
};

// Drops alpha. There is no bounds check here, so x and y must lie inside the image.
inline Rgb pixel(const ui::ImageData& img, int x, int y) {
    const auto* p = img.at(x, y);
    return {p[0], p[1], p[2]};
}

// Each channel is compared by itself, so the tolerance is not a sum over the three.
inline bool close(Rgb a, Rgb b, int tolerance = 8) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

inline Rgb rgbOf(Colour c) {
    // Rounds to the nearest step: 0.5 * 255 = 127.5 becomes 128.
    return {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
            static_cast<int>(std::lround(c.b * 255))};
}

class RenderFixture : public ::testing::Test {
protected:
    explicit RenderFixture(int width = 1080, int height = 1920) {
        ui::installUi(engine);
        auto made = SdlPresenter::createHeadless(width, height);
        // ASSERT macros cannot be used in a constructor, so a failure leaves presenter null and
        // tests check it before use.
        EXPECT_TRUE(made.ok()) << made.error();
        if (made)
            presenter = std::move(*made);
        if (presenter)
            engine.setPresenter(presenter.get());
    }
    // The presenter is destroyed before the engine, being declared after it, so the engine must
    // let go of it first.
    ~RenderFixture() override { engine.setPresenter(nullptr); }

    ui::ImageData frame(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            engine.step(1.0 / 60.0);
        auto f = presenter->captureFrame();
        EXPECT_TRUE(f.ok()) << f.error();
        return f ? std::move(*f) : ui::ImageData{};
    }

    // Pixels of a canvas rectangle (in frame pixels) that match the predicate.
    int count(const ui::ImageData& img, Rect canvasRect, const std::function<bool(Rgb)>& pred) {
        // Canvas y grows upwards and pixel y downwards, so the top-left pixel comes from min.x and
        // max.y.
        const Vec2 a = presenter->canvasToPixels({canvasRect.min.x, canvasRect.max.y});
        const Vec2 b = presenter->canvasToPixels({canvasRect.max.x, canvasRect.min.y});
        int n = 0;
        for (int y = std::max(0, int(a.y)); y < std::min(img.height, int(b.y)); ++y)
            for (int x = std::max(0, int(a.x)); x < std::min(img.width, int(b.x)); ++x)
                n += pred(pixel(img, x, y)) ? 1 : 0;
        return n;
    }
    Rgb at(const ui::ImageData& img, Vec2 canvasPoint) {
        const Vec2 p = presenter->canvasToPixels(canvasPoint);
        return pixel(img, static_cast<int>(p.x), static_cast<int>(p.y));
    }

    // With default anchors pos counts from the parent's centre: {-200, 0} on the root is centre +
    // {-200, 0}.
    Node& box(Node& parent, const char* name, Vec2 size, Vec2 pos = {0, 0}) {
        Node& n = parent.addChild(name);
        n.rect().sizeDelta = size;
        n.rect().anchoredPosition = pos;
        return n;
    }

    Engine engine;
    std::unique_ptr<SdlPresenter> presenter;
    // The middle of the 1080 x 1920 canvas in canvas units, whatever the output size.
    const Vec2 centre{540, 960};
};

} // namespace chabaka::render::test
