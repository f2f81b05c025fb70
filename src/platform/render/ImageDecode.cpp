#include "platform/render/ImageDecode.h"

#include "platform/device/Log.h"

#include <png.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace chabaka::render {

namespace {

void initImageOnce() {
    static const bool done = [] {
        const int want = IMG_INIT_PNG | IMG_INIT_JPG;
        if ((IMG_Init(want) & want) != want)
            log::error(std::string("Image codecs incomplete: ") + IMG_GetError());
        return true;
    }();
    (void)done;
}

} // namespace

Expected<ui::ImageData> imageFromSurface(SDL_Surface* surface) {
    if (!surface)
        return Expected<ui::ImageData>::failure("no picture");
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    if (!rgba)
        return Expected<ui::ImageData>::failure(std::string("picture conversion failed: ") +
                                                SDL_GetError());
    ui::ImageData image(rgba->w, rgba->h);
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(image.at(0, y),
                    static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch,
                    static_cast<size_t>(rgba->w) * 4);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return image;
}

Expected<ui::ImageData> decodeImage(std::span<const std::uint8_t> bytes) {
    initImageOnce();
    if (bytes.empty())
        return Expected<ui::ImageData>::failure("empty picture data");
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* surface = rw ? IMG_Load_RW(rw, 1) : nullptr;
    if (!surface)
        return Expected<ui::ImageData>::failure(std::string("picture not decoded: ") +
                                                IMG_GetError());
    auto image = imageFromSurface(surface);
    SDL_FreeSurface(surface);
    return image;
}

Expected<ui::ImageData> loadImageFile(const std::filesystem::path& path) {
    initImageOnce();
    SDL_Surface* surface = IMG_Load(path.c_str());
    if (!surface)
        return Expected<ui::ImageData>::failure("picture " + path.string() +
                                                " not decoded: " + IMG_GetError());
    auto image = imageFromSurface(surface);
    SDL_FreeSurface(surface);
    return image;
}

namespace {

// The frames are flat interface art: filter None at zlib level 4 packs them
// tighter than level 6 with adaptive filters and takes a quarter of the time.
constexpr int kPngLevel = 4;

void appendBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void flushNothing(png_structp) {}

void pngError(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

bool opaque(const ui::ImageData& image) {
    for (size_t i = 3; i < image.pixels.size(); i += 4)
        if (image.pixels[i] != 255)
            return false;
    return true;
}

} // namespace

namespace {

// libpng reports errors with a long jump back here, so this frame owns
// nothing with a destructor.
bool runEncoder(png_structp png, png_infop info, const ui::ImageData& image, bool rgb,
                png_bytepp rows, std::vector<std::uint8_t>* out) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, out, appendBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8,
                 rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, kPngLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    if (rgb)
        png_set_filler(png, 0, PNG_FILLER_AFTER); // rows stay RGBA in memory
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

} // namespace

Expected<std::vector<std::uint8_t>> encodePng(const ui::ImageData& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4)
        return Expected<std::vector<std::uint8_t>>::failure("no picture to encode");
    std::string error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return Expected<std::vector<std::uint8_t>>::failure("PNG encoder not started");
    }
    std::vector<std::uint8_t> out;
    out.reserve(image.pixels.size() / 16);
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y)
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(image.at(0, y));
    // Opaque frames drop the alpha channel: a quarter less to compress and store.
    const bool done = runEncoder(png, info, image, opaque(image), rows.data(), &out);
    png_destroy_write_struct(&png, &info);
    if (!done)
        return Expected<std::vector<std::uint8_t>>::failure("PNG not encoded: " + error);
    return out;
}

Status savePng(const ui::ImageData& image, const std::filesystem::path& path) {
    auto bytes = encodePng(image);
    if (!bytes) {
        const std::string text = "PNG " + path.string() + " not written: " + bytes.error();
        log::error(text);
        return Status::failure(text);
    }
    // A temporary file renamed over the target, so readers never see half a
    // picture. Not flushed to disk first: pictures are taken again at will,
    // and a flush would cost more than the encoding.
    std::error_code ec;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    auto tmp = path;
    tmp += ".tmp" + std::to_string(::getpid());
    std::string why;
    if (std::FILE* f = std::fopen(tmp.c_str(), "wb")) {
        const bool written = std::fwrite(bytes->data(), 1, bytes->size(), f) == bytes->size();
        if (std::fclose(f) != 0 || !written)
            why = std::strerror(errno);
        else if (std::filesystem::rename(tmp, path, ec); ec)
            why = ec.message();
    } else {
        why = std::strerror(errno);
    }
    if (why.empty())
        return {};
    std::filesystem::remove(tmp, ec);
    const std::string text = "PNG " + path.string() + " not written: " + why;
    log::error(text);
    return Status::failure(text);
}

Status saveSurfacePng(SDL_Surface* surface, const std::filesystem::path& path) {
    if (!surface)
        return Status::failure("no frame to save");
    auto image = imageFromSurface(surface);
    if (!image)
        return image.status();
    return savePng(*image, path);
}

} // namespace chabaka::render
