/*
 * Turns PNG and JPEG bytes into RGBA pixels, and pixels back into PNG bytes or files. Decoding
 * goes in steps: the format and size are read from the header by hand, the size is held against
 * the limits, and only then does SDL_image get the data, told which format to expect. The surface
 * it returns is converted to RGBA and copied into a ui::ImageData. Encoding runs libpng into a
 * growing byte vector, which savePng puts on disk through a temporary file. Failures come back as
 * a text in the Expected or Status.
 */
#include "platform/render/ImageDecode.h"

#include "platform/device/Files.h"
#include "platform/device/Log.h"

#include <png.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace chabaka::render {

namespace {

// The static is initialised by the first call and kept, so later calls cost next to nothing. A
// missing codec is only logged here; pictures of that format then fail when they are loaded.
void initImageOnce() {
    static const bool done = [] {
        const int want = IMG_INIT_PNG | IMG_INIT_JPG;
        if ((IMG_Init(want) & want) != want)
            log::error(std::string("Image codecs incomplete: ") + IMG_GetError());
        return true;
    }();
    (void)done;
}

// Each byte is widened to unsigned before its shift: as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit. Bytes 00 00 04 38 give 1080.
std::uint32_t bigEndian32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

int bigEndian16(const std::uint8_t* p) {
    return (int(p[0]) << 8) | int(p[1]);
}

// The first chunk of a PNG must be IHDR: width and height come first in it.
Expected<PictureHeader> readPngHeader(std::span<const std::uint8_t> b) {
    using Result = Expected<PictureHeader>;
    // 24 bytes reach just past the height: 8 of signature, 4 of chunk length, 4 of chunk type, 4
    // of width and 4 of height.
    if (b.size() < 24)
        return Result::failure("PNG header cut short");
    if (bigEndian32(&b[8]) != 13 || std::memcmp(&b[12], "IHDR", 4) != 0)
        return Result::failure("PNG does not start with its IHDR header");
    const std::uint32_t w = bigEndian32(&b[16]), h = bigEndian32(&b[20]);
    // The upper bound is the largest size PNG permits, and it also keeps both casts to int below
    // from changing the value.
    if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu)
        return Result::failure("PNG header gives no valid size");
    return PictureHeader{PictureFormat::Png, static_cast<int>(w), static_cast<int>(h)};
}

bool isJpegFrameMarker(std::uint8_t m) {
    // SOF0..SOF15 but DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Walks the marker segments up to the frame header, which holds the size.
Expected<PictureHeader> readJpegHeader(std::span<const std::uint8_t> b) {
    using Result = Expected<PictureHeader>;
    // Skips the two-byte start marker, which readPictureHeader has already matched.
    std::size_t i = 2;
    while (i + 1 < b.size()) {
        if (b[i] != 0xFF)
            return Result::failure("JPEG header damaged");
        const std::uint8_t marker = b[i + 1];
        // Moves on by one byte only, because the second FF may itself begin the marker: in FF FF
        // C0 the next turn reads FF C0.
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        i += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue; // no length follows
        if (marker == 0xD9 || marker == 0xDA)
            return Result::failure("JPEG has no frame header before its image data");
        // Running out of bytes leaves the loop and ends in the "cut short" failure, while
        // impossible values return "damaged" on the spot.
        if (i + 2 > b.size())
            break;
        // The length counts its own two bytes, so a value below 2 cannot be right.
        const std::size_t length = static_cast<std::size_t>(bigEndian16(&b[i]));
        if (length < 2)
            return Result::failure("JPEG header damaged");
        if (isJpegFrameMarker(marker)) {
            // The size needs seven bytes from i: two of length, one of sample precision, two of
            // height and two of width. Height comes first, so 07 80 04 38 is a picture 1080 wide
            // and 1920 high.
            if (length < 7 || i + 7 > b.size())
                break;
            const int h = bigEndian16(&b[i + 3]), w = bigEndian16(&b[i + 5]);
            if (w == 0 || h == 0) // a height given later (DNL) is not supported by the decoder
                return Result::failure("JPEG header gives no valid size");
            return PictureHeader{PictureFormat::Jpeg, w, h};
        }
        // i still points at the length field, so adding the length lands on the next marker. A
        // segment of length 16 at i = 4 leads to i = 20.
        i += length;
    }
    return Result::failure("JPEG header cut short");
}

} // namespace

Expected<PictureHeader> readPictureHeader(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0)
        return readPngHeader(bytes);
    // The third byte must be FF too, so the segment walk starts on a marker at index 2.
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return readJpegHeader(bytes);
    return Expected<PictureHeader>::failure("not a PNG or JPEG picture");
}

// Both limits must hold, and the byte limit can be the tighter one: 4096x2048 takes exactly 32 MB
// and passes, while 4096x4096 has allowed sides but needs 64 MB and is refused.
bool pictureSizeAllowed(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           std::int64_t(width) * height * 4 <= kMaxPictureBytes;
}

// The given surface stays the caller's to free; only the converted copy is freed here.
Expected<ui::ImageData> imageFromSurface(SDL_Surface* surface) {
    if (!surface)
        return Expected<ui::ImageData>::failure("no picture");
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    if (!rgba)
        return Expected<ui::ImageData>::failure(std::string("picture conversion failed: ") +
                                                SDL_GetError());
    ui::ImageData image(rgba->w, rgba->h);
    SDL_LockSurface(rgba);
    // Copied row by row because a surface's pitch may be larger than its width times 4.
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(image.at(0, y),
                    static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch,
                    static_cast<size_t>(rgba->w) * 4);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return image;
}

Expected<ui::ImageData> decodeImage(std::span<const std::uint8_t> bytes) {
    using Result = Expected<ui::ImageData>;
    initImageOnce();
    if (bytes.empty())
        return Result::failure("empty picture data");
    // SDL_RWFromConstMem takes the size as an int, so a larger span could not be passed on whole.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        return Result::failure("picture data too large");
    auto header = readPictureHeader(bytes);
    if (!header)
        return Result::failure("picture not decoded: " + header.error());
    if (!pictureSizeAllowed(header->width, header->height)) {
        const std::string text = "Picture refused: it claims " + std::to_string(header->width) +
                                 "x" + std::to_string(header->height) + " pixels; the limits are " +
                                 std::to_string(kMaxPictureSide) + "x" +
                                 std::to_string(kMaxPictureSide) + " pixels and " +
                                 std::to_string(kMaxPictureBytes >> 20) + " MB decoded";
        log::error(text);
        return Result::failure(text);
    }
    // SDL reads straight from the caller's bytes without copying them, so they must stay valid
    // until the load below has finished.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The type is forced: SDL_image would otherwise try every format it knows.
    const char* type = header->format == PictureFormat::Png ? "PNG" : "JPG";
    // The 1 hands rw over to SDL_image, which closes it whether or not the load succeeds.
    SDL_Surface* surface = rw ? IMG_LoadTyped_RW(rw, 1, type) : nullptr;
    if (!surface)
        return Result::failure(std::string("picture not decoded: ") + IMG_GetError());
    auto image = imageFromSurface(surface);
    SDL_FreeSurface(surface);
    return image;
}

Expected<ui::ImageData> loadImageFile(const std::filesystem::path& path) {
    auto bytes = files::readBytes(path);
    if (!bytes)
        return Expected<ui::ImageData>::failure("picture " + path.string() +
                                                " not read: " + bytes.error());
    auto image = decodeImage(std::span<const std::uint8_t>(bytes->data(), bytes->size()));
    if (!image)
        return Expected<ui::ImageData>::failure("picture " + path.string() + ": " + image.error());
    return image;
}

namespace {

// The frames are flat interface art: filter None at zlib level 4 packs them
// tighter than level 6 with adaptive filters and takes a quarter of the time.
constexpr int kPngLevel = 4;

// libpng's write callback: the io pointer is the vector that runEncoder registered.
void appendBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// A vector has nothing to flush, but passing null instead would make libpng use its default flush,
// which takes the io pointer for a FILE.
void flushNothing(png_structp) {}

// libpng requires that its error handler never returns. The text is stored in encodePng's string
// first, then the jump lands in runEncoder's setjmp.
void pngError(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Alpha is every fourth byte, starting at index 3. One value below 255 is enough to keep the alpha
// channel.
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
    // Zero on the direct call; after an error control arrives here again with a nonzero value. The
    // libpng structs are left to encodePng, which destroys them on both outcomes.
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
    // Has to follow png_write_info, since libpng sets up the filler for the colour type already
    // written. When writing, it drops each pixel's fourth byte.
    if (rgb)
        png_set_filler(png, 0, PNG_FILLER_AFTER); // rows stay RGBA in memory
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

} // namespace

Expected<std::vector<std::uint8_t>> encodePng(const ui::ImageData& image) {
    // The exact size matters because libpng will read width * 4 bytes from every row pointer made
    // below.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4)
        return Expected<std::vector<std::uint8_t>>::failure("no picture to encode");
    // libpng keeps the address of this string, so it must outlive png.
    std::string error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return Expected<std::vector<std::uint8_t>>::failure("PNG encoder not started");
    }
    std::vector<std::uint8_t> out;
    // A first guess that saves early regrowth: a 1080x1920 frame has 8294400 bytes of pixels and
    // reserves 518400. A larger result simply grows the vector.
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
    // An error here is not examined: if the folder is missing, fopen below fails and gives the
    // reason.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    // The temporary file sits beside the target, so the rename stays within one file system. The
    // process id keeps two running programs from writing to the same one.
    auto tmp = path;
    tmp += ".tmp" + std::to_string(::getpid());
    std::string why;
    if (std::FILE* f = std::fopen(tmp.c_str(), "wb")) {
        const bool written = std::fwrite(bytes->data(), 1, bytes->size(), f) == bytes->size();
        // fclose comes first in the test so that the file is closed even after a short write. It
        // can also report an error of its own, when the last buffered bytes are written out.
        if (std::fclose(f) != 0 || !written)
            why = std::strerror(errno);
        else if (std::filesystem::rename(tmp, path, ec); ec)
            why = ec.message();
    } else {
        why = std::strerror(errno);
    }
    if (why.empty())
        return {};
    // Clears away whatever was left of the temporary file. The reason is already in why, so
    // reusing ec loses nothing.
    std::filesystem::remove(tmp, ec);
    const std::string text = "PNG " + path.string() + " not written: " + why;
    log::error(text);
    return Status::failure(text);
}

} // namespace chabaka::render
