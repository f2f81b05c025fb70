/*
 * Moves pictures between encoded files or bytes and plain RGBA pixels through SDL_image. Both
 * decoding paths end in imageFromSurface, which brings any surface format to one byte layout.
 * Saving goes the other way: savePng wraps the pixels in a surface and saveSurfacePng writes it to
 * a temporary file before putting it in place. Failures come back as results carrying a message.
 */
#include "platform/render/ImageDecode.h"

#include "platform/device/Log.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <system_error>
#include <unistd.h>

namespace chabaka::render {

namespace {

void initImageOnce() {
    // The static initialiser runs on the first call alone, so missing codecs are logged once. It
    // does not stop the caller; a decode that needs the codec then reports its own error.
    static const bool done = [] {
        const int want = IMG_INIT_PNG | IMG_INIT_JPG;
        if ((IMG_Init(want) & want) != want)
            log::error(std::string("Image codecs incomplete: ") + IMG_GetError());
        return true;
    }();
    (void)done;
}

} // namespace

// The surface stays the caller's to free; the converted copy made here is freed before returning.
Expected<ui::ImageData> imageFromSurface(SDL_Surface* surface) {
    if (!surface)
        return Expected<ui::ImageData>::failure("no picture");
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    if (!rgba)
        return Expected<ui::ImageData>::failure(std::string("picture conversion failed: ") +
                                                SDL_GetError());
    ui::ImageData image(rgba->w, rgba->h);
    SDL_LockSurface(rgba);
    // Copied row by row because a surface's pitch may include padding: a row 3 pixels wide holds
    // 12 bytes of picture, whatever the pitch.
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
    // SDL reads straight from these bytes without copying them, so they must stay alive until the
    // load below is done.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw)
        return Expected<ui::ImageData>::failure(std::string("picture not read: ") + SDL_GetError());
    // PNG and JPEG only: SDL_image's other readers (SVG, XCF, PCX, ...) are
    // not meant for bytes from outside (its SVG reader leaks on bad input).
    const char* type = IMG_isPNG(rw) ? "PNG" : IMG_isJPG(rw) ? "JPG" : nullptr;
    // Both format checks put the stream back where it was, so the loader starts at the first byte.
    // On this path nothing has taken over the stream, so it is closed by hand.
    if (!type) {
        SDL_RWclose(rw);
        return Expected<ui::ImageData>::failure("picture not decoded: not a PNG or JPEG");
    }
    // The 1 hands the stream to SDL_image, which closes it on failure too; closing it again here
    // would be a double free.
    SDL_Surface* surface = IMG_LoadTyped_RW(rw, 1, type);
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

Status saveSurfacePng(SDL_Surface* surface, const std::filesystem::path& path) {
    initImageOnce();
    if (!surface)
        return Status::failure("no frame to save");
    std::error_code ec;
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    // The temporary name sits in the target's own folder, so the rename stays on one file system,
    // and the process id keeps two processes apart: shot.png in process 4321 goes through
    // shot.png.tmp4321.
    auto tmp = path;
    tmp += ".tmp" + std::to_string(::getpid());
    if (IMG_SavePNG(surface, tmp.c_str()) != 0) {
        std::filesystem::remove(tmp, ec);
        const std::string text = "PNG " + path.string() + " not written: " + IMG_GetError();
        log::error(text);
        return Status::failure(text);
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        const std::string text = "PNG " + path.string() + " not written: " + ec.message();
        log::error(text);
        return Status::failure(text);
    }
    return {};
}

Status savePng(const ui::ImageData& image, const std::filesystem::path& path) {
    // The surface borrows the image's pixels, hence the const_cast; saving only reads them.
    // Freeing the surface leaves the pixels alone, and the pitch of width * 4 relies on rows
    // without padding.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(image.pixels.data()), image.width, image.height, 32,
        image.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s)
        return Status::failure(std::string("PNG not written: ") + SDL_GetError());
    Status st = saveSurfacePng(s, path);
    SDL_FreeSurface(s);
    return st;
}

} // namespace chabaka::render
