/*
 * Checks the UTF-8 helpers against fixed byte strings, covering encoding, decoding, counting and
 * cutting. Valid text must survive a round trip, while broken input turns into U+FFFD, one for
 * each bad byte. decode, length and sanitize run on the same broken inputs, so the three have to
 * agree on where a character ends.
 */
#include "platform/text/Utf8.h"

#include <gtest/gtest.h>

namespace chabaka::utf8 {
namespace {

TEST(Utf8, RoundTripsEveryEncodedLength) {
    const std::u32string cps = {U'a', 0x00E9, 0x0627, 0xFEFB, 0x1F600, 0x10FFFF};
    const std::string bytes = encode(cps);
    // Six code points take 16 bytes: 1 for 'a', 2 each for U+00E9 and U+0627, 3 for U+FEFB and 4
    // each for the last two.
    EXPECT_EQ(bytes.size(), 1u + 2 + 2 + 3 + 4 + 4);
    EXPECT_EQ(decode(bytes), cps);
    EXPECT_EQ(length(bytes), cps.size());
}

TEST(Utf8, InvalidBytesBecomeReplacementOnePerByte) {
    struct Case {
        const char* name;
        std::string bytes;
        std::u32string expected;
    };
    const Case cases[] = {
        {"stray continuation", "a\x80z", {U'a', kReplacement, U'z'}},
        {"truncated at end", "a\xD8", {U'a', kReplacement}},
        {"truncated then ascii", "\xE0\xA0z", {kReplacement, kReplacement, U'z'}},
        {"overlong slash", "\xC0\xAF", {kReplacement, kReplacement}},
        {"surrogate", "\xED\xA0\x80", {kReplacement, kReplacement, kReplacement}},
        {"above U+10FFFF",
         "\xF4\x90\x80\x80",
         {kReplacement, kReplacement, kReplacement, kReplacement}},
        {"invalid lead", "\xFF", {kReplacement}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.bytes), c.expected) << c.name;
        EXPECT_EQ(length(c.bytes), c.expected.size()) << c.name;
        EXPECT_EQ(sanitize(c.bytes), encode(c.expected)) << c.name;
    }
}

TEST(Utf8, SubstrCountsCodePointsAndClamps) {
    const std::string text = "\xD8\xA7\xD9\x84x\xF0\x9F\x98\x80"; // ا ل x 😀
    EXPECT_EQ(substr(text, 1, 2), "\xD9\x84x");
    EXPECT_EQ(substr(text, 3), "\xF0\x9F\x98\x80");
    EXPECT_EQ(substr(text, 2, 100), "x\xF0\x9F\x98\x80");
    EXPECT_EQ(substr(text, 9, 1), "");
    // Two two-byte letters come before code point 2, so its offset is 4. An index past the end
    // gives the byte size, here 9.
    EXPECT_EQ(byteOffset(text, 2), 4u);
    EXPECT_EQ(byteOffset(text, 99), text.size());
    // A cut through a broken sequence still yields valid UTF-8.
    EXPECT_EQ(substr("\xD8", 0, 1), "\xEF\xBF\xBD");
}

TEST(Utf8, EncodeReplacesInvalidCodePoints) {
    EXPECT_EQ(encode(char32_t{0xD800}), "\xEF\xBF\xBD");
    EXPECT_EQ(encode(char32_t{0x110000}), "\xEF\xBF\xBD");
}

} // namespace
} // namespace chabaka::utf8
