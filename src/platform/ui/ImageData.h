// Pixels in memory: what an Image shows. Decoded pictures and procedural art
// both end up here; the presenter uploads each one to a texture once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace chabaka::ui {

// RGBA, 8 bits per channel, straight (not premultiplied) alpha, rows top-down.
struct ImageData {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    ImageData() = default;
    ImageData(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4, 0) {}

    std::uint8_t* at(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
    const std::uint8_t* at(int x, int y) const {
        return &pixels[(static_cast<size_t>(y) * width + x) * 4];
    }
};

// Images are shared and never change once made; a new picture is a new object.
using Sprite = std::shared_ptr<const ImageData>;

} // namespace chabaka::ui
