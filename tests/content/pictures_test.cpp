/*
 * Renders each picture by name and takes the PNG bytes apart again to check the header, the amount
 * of pixel data and that the pictures differ. The small reader here joins the image chunks and
 * unwraps their stored blocks into raw scan lines. It does not decompress, so it works only while
 * the encoder writes stored blocks.
 */
#include "content/Pictures.h"

#include "content/Dictionary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

using namespace chabaka::content;

namespace {

// The casts to uint8_t keep a byte such as 0x89 from being sign-extended where char is signed.
// Four bytes must be readable from the given position.
uint32_t be32(const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

// The raw scan lines of a PNG written by encodePng (stored deflate blocks).
std::string scanLines(const std::string& png) {
    size_t at = 8;
    std::string z;
    while (at + 8 <= png.size()) {
        const uint32_t len = be32(png, at);
        const std::string type = png.substr(at + 4, 4);
        if (type == "IDAT")
            z += png.substr(at + 8, len);
        // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence 12 bytes
        // besides the data.
        at += 12 + len;
    }
    std::string raw;
    // Starts after the two-byte zlib header. Each stored block has five bytes in front of its
    // data: a flag byte, the length and the length's complement.
    for (size_t p = 2; p + 5 <= z.size();) {
        const bool last = z[p] & 1;
        // Low byte first, unlike the chunk lengths.
        const size_t n = uint8_t(z[p + 1]) | (uint8_t(z[p + 2]) << 8);
        raw += z.substr(p + 5, n);
        p += 5 + n;
        if (last)
            break;
    }
    return raw;
}

} // namespace

TEST(Pictures, EverySubjectIsADictionaryAnswerDrawnAsPng) {
    auto dict = loadDictionary(defaultDictionaryFolder());
    ASSERT_TRUE(dict.ok());
    std::set<std::string> answers;
    for (const auto& e : dict->entries)
        answers.insert(e.answer);
    std::set<std::string> images;
    for (const auto& s : pictureSubjects()) {
        EXPECT_TRUE(answers.count(std::string(s.answer))) << s.answer;
        const auto png = renderPicturePng(s.fileName, 64);
        // The signature takes 8 bytes and the IHDR chunk 25, so 33 bytes would be a header alone.
        // The ASSERT also protects the reads at fixed positions below.
        ASSERT_GT(png.size(), 33u) << s.fileName;
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        EXPECT_EQ(be32(png, 16), 64u);
        EXPECT_EQ(be32(png, 20), 64u);
        const auto raw = scanLines(png);
        // Each line is one filter byte and three bytes per pixel, 193 bytes for 64 pixels.
        ASSERT_EQ(raw.size(), 64u * (64 * 3 + 1)) << s.fileName;
        // Something is drawn: the pixels are not all the background.
        std::set<std::string> colours;
        for (size_t y = 0; y < 64; ++y)
            for (size_t x = 0; x < 64; ++x)
                colours.insert(raw.substr(y * (64 * 3 + 1) + 1 + x * 3, 3));
        EXPECT_GT(colours.size(), 2u) << s.fileName;
        EXPECT_TRUE(images.insert(raw).second) << s.fileName << " looks like another picture";
    }
    EXPECT_TRUE(renderPicturePng("nothing.png").empty());
}

// A stored block's length field has 16 bits, so it holds at most 65,535 bytes and this picture
// needs at least two.
TEST(Pictures, LargePictureSpansSeveralDeflateBlocks) {
    const auto png = renderPicturePng("star.png", 200); // 120,200 bytes of scan lines
    EXPECT_EQ(scanLines(png).size(), 200u * (200 * 3 + 1));
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
}
