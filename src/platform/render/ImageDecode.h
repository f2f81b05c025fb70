// PNG and JPEG pictures to pixels in memory (SDL2_image). Call on the main
// thread: web replies hand their bytes over and the picture is decoded there.
#pragma once

#include "platform/device/Status.h"
#include "platform/ui/ImageData.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

struct SDL_Surface;

namespace chabaka::render {

Expected<ui::ImageData> decodeImage(std::span<const std::uint8_t> bytes);
Expected<ui::ImageData> loadImageFile(const std::filesystem::path& path);

// Any SDL surface to straight-alpha RGBA.
Expected<ui::ImageData> imageFromSurface(SDL_Surface* surface);

// PNG bytes of the pixels: RGB when every pixel is opaque, else RGBA.
Expected<std::vector<std::uint8_t>> encodePng(const ui::ImageData& image);

// Writes the pixels as a PNG file, atomically (a temporary file then a rename).
Status savePng(const ui::ImageData& image, const std::filesystem::path& path);
Status saveSurfacePng(SDL_Surface* surface, const std::filesystem::path& path);

} // namespace chabaka::render
