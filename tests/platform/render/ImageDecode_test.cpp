#include "platform/device/Files.h"
#include "platform/device/Log.h"
#include "platform/render/ImageDecode.h"
#include "support/TempDir.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

namespace chabaka::render {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

void put32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void chunk(Bytes& out, const char* type, const Bytes& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(&out[start], out.size() - start));
}

// A well-formed PNG file of a few dozen bytes whose header claims w x h RGBA
// pixels; its one IDAT holds a valid zlib stream of one 1-pixel row, so a
// 1 x 1 claim decodes and any bigger one would have to be invented.
Bytes pngClaiming(std::uint32_t w, std::uint32_t h) {
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    put32(ihdr, w);
    put32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA, no interlace
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", {0x78, 0xDA, 0x63, 0x60, 0x00, 0x02, 0x00, 0x00, 0x05, 0x00, 0x01});
    chunk(out, "IEND", {});
    return out;
}

// SOI, a JFIF segment, fill bytes, then a progressive frame header.
Bytes jpegClaiming(int w, int h) {
    return {0xFF,
            0xD8,
            0xFF,
            0xE0,
            0x00,
            0x10,
            'J',
            'F',
            'I',
            'F',
            0x00,
            0x01,
            0x01,
            0x00,
            0x00,
            0x01,
            0x00,
            0x01,
            0x00,
            0x00,
            0xFF,
            0xFF,
            0xFF,
            0xC2,
            0x00,
            0x11,
            0x08,
            std::uint8_t(h >> 8),
            std::uint8_t(h),
            std::uint8_t(w >> 8),
            std::uint8_t(w),
            0x03,
            0x01,
            0x22,
            0x00,
            0x02,
            0x11,
            0x01,
            0x03,
            0x11,
            0x01,
            0xFF,
            0xD9};
}

long maxResidentKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(PictureLimits, SideAndDecodedSizeAtTheirBoundaries) {
    struct Case {
        int w, h;
        bool allowed;
    };
    const Case cases[] = {
        {1, 1, true},        {4096, 2048, true},  {2048, 4096, true}, // exactly 32 MB
        {4096, 2049, false}, {2049, 4096, false}, {4096, 4096, false}, {4097, 1, false},
        {1, 4097, false},    {0, 10, false},      {10, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictureSizeAllowed(c.w, c.h), c.allowed) << c.w << "x" << c.h;
}

TEST(PictureLimits, HeaderGivesFormatAndSizeWithoutDecoding) {
    auto png = readPictureHeader(pngClaiming(300, 200));
    ASSERT_TRUE(png) << png.error();
    EXPECT_EQ(png->format, PictureFormat::Png);
    EXPECT_EQ(png->width, 300);
    EXPECT_EQ(png->height, 200);

    auto jpeg = readPictureHeader(jpegClaiming(20000, 30000));
    ASSERT_TRUE(jpeg) << jpeg.error();
    EXPECT_EQ(jpeg->format, PictureFormat::Jpeg);
    EXPECT_EQ(jpeg->width, 20000);
    EXPECT_EQ(jpeg->height, 30000);

    // A JPEG as the codec writes it (with its tables before the frame header).
    ui::ImageData img(8, 4);
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(img.pixels.data(), 8, 4, 32, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_TRUE(s);
    Bytes written(4096);
    SDL_RWops* rw = SDL_RWFromMem(written.data(), static_cast<int>(written.size()));
    ASSERT_EQ(IMG_SaveJPG_RW(s, rw, 0, 90), 0);
    written.resize(static_cast<std::size_t>(SDL_RWtell(rw)));
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    auto real = readPictureHeader(written);
    ASSERT_TRUE(real) << real.error();
    EXPECT_EQ(real->width, 8);
    EXPECT_EQ(real->height, 4);
}

TEST(PictureLimits, DamagedOrForeignHeadersAreRefused) {
    Bytes cut = pngClaiming(10, 10);
    cut.resize(20);
    Bytes notIhdr = pngClaiming(10, 10);
    notIhdr[12] = 'X';
    Bytes jpegCut = jpegClaiming(10, 10);
    jpegCut.resize(26);
    const Bytes scanFirst{0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9};
    const Bytes bmp{'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28, 0};
    const Bytes zeroSize = jpegClaiming(0, 10);
    const Bytes* const cases[] = {&cut, &notIhdr, &jpegCut, &scanFirst, &bmp, &zeroSize};
    for (const Bytes* bytes : cases) {
        EXPECT_FALSE(readPictureHeader(*bytes));
        EXPECT_FALSE(decodeImage(*bytes));
    }
    EXPECT_NE(decodeImage(bmp).error().find("not a PNG or JPEG"), std::string::npos);
}

// A small PNG that claims 16384 x 16384 pixels (1 GB decoded) is refused from
// its header: no pixel buffer is made, and the log says why.
TEST(PictureLimits, PictureBombIsRefusedBeforeDecoding) {
    log::clearCaptured();
    const long before = maxResidentKb();
    const Bytes bomb = pngClaiming(16384, 16384);
    auto decoded = decodeImage(bomb);
    ASSERT_FALSE(decoded);
    EXPECT_NE(decoded.error().find("16384x16384"), std::string::npos) << decoded.error();
    EXPECT_TRUE(log::contains("Picture refused: it claims 16384x16384 pixels"));

    test::TempDir dir;
    ASSERT_TRUE(files::writeBytes(dir / "bomb.png", bomb));
    auto loaded = loadImageFile(dir / "bomb.png");
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().find("bomb.png"), std::string::npos) << loaded.error();

    EXPECT_FALSE(decodeImage(jpegClaiming(20000, 20000)));
    EXPECT_LT(maxResidentKb() - before, 64 * 1024) << "a pixel buffer was allocated";

    // Within the limits the same kind of file goes on to the decoder.
    auto small = decodeImage(pngClaiming(1, 1));
    ASSERT_TRUE(small) << small.error();
    EXPECT_EQ(small->width, 1);
}

} // namespace
} // namespace chabaka::render
