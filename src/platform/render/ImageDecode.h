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

// Pictures from outside (avatars, picture clues, downloads) are refused above
// these, from the header alone: a small file can claim gigabytes of pixels.
constexpr int kMaxPictureSide = 4096;
constexpr std::int64_t kMaxPictureBytes = 32ll << 20; // decoded, 4 bytes a pixel

enum class PictureFormat { Png, Jpeg };

struct PictureHeader {
    PictureFormat format = PictureFormat::Png;
    int width = 0;
    int height = 0;
};

// The format and size a PNG or JPEG claims, read without decoding a pixel.
// Fails on any other format and on a header that is cut short or damaged.
Expected<PictureHeader> readPictureHeader(std::span<const std::uint8_t> bytes);
bool pictureSizeAllowed(int width, int height);

// PNG or JPEG only; a picture above the limits is refused before decoding,
// with a log line.
Expected<ui::ImageData> decodeImage(std::span<const std::uint8_t> bytes);
Expected<ui::ImageData> loadImageFile(const std::filesystem::path& path);

// Any SDL surface to straight-alpha RGBA.
Expected<ui::ImageData> imageFromSurface(SDL_Surface* surface);

// PNG bytes of the pixels: RGB when every pixel is opaque, else RGBA.
Expected<std::vector<std::uint8_t>> encodePng(const ui::ImageData& image);

// Writes the pixels as a PNG file, atomically (a temporary file then a rename).
Status savePng(const ui::ImageData& image, const std::filesystem::path& path);

} // namespace chabaka::render
