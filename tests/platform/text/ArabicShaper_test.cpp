#include "platform/text/ArabicLetters.h"
#include "platform/text/ArabicShaper.h"
#include "platform/text/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace chabaka::text {
namespace {

std::u32string shaped(std::string_view logical, ShapeOptions options = {}) {
    return utf8::decode(shape(logical, options));
}

TEST(ArabicShaper, JoinsLettersInVisualOrder) {
    EXPECT_EQ(shaped("الصورة"), (std::u32string{0xFE93, 0xFEAD, 0xFEEE, 0xFEBC, 0xFEDF, 0xFE8D}));
}

TEST(ArabicShaper, LamAlefBecomesOneLigatureWithoutFiller) {
    // "لا": one glyph, and no zero-width filler left behind.
    EXPECT_EQ(shaped("لا"), std::u32string{0xFEFB});
    EXPECT_EQ(shaped("سلام"), (std::u32string{0xFEE1, 0xFEFC, 0xFEB3}));
}

TEST(ArabicShaper, TashkeelSwitchKeepsOrDropsDiacritics) {
    const std::string voweled = "كَتَبَ"; // kataba with three fathas
    const std::u32string kept = shaped(voweled, {.tashkeel = true});
    const std::u32string dropped = shaped(voweled, {.tashkeel = false});
    EXPECT_EQ(std::count(kept.begin(), kept.end(), char32_t{0x064E}), 3);
    EXPECT_EQ(dropped, shaped("كتب"));
    // Diacritics do not break joining: the letters keep their forms.
    std::u32string keptLetters;
    for (char32_t cp : kept)
        if (!isDiacritic(cp))
            keptLetters.push_back(cp);
    EXPECT_EQ(keptLetters, dropped);
    EXPECT_EQ(shaped("\xD9\xB0\xD9\x8B\xD9\x92", {.tashkeel = false}), U""); // U+0670 U+064B U+0652
}

TEST(ArabicShaper, HinduNumbersSwitchMapsDigits) {
    EXPECT_EQ(shape("0123456789", {.hinduNumbers = true}), "٠١٢٣٤٥٦٧٨٩");
    EXPECT_EQ(shape("0123456789", {.hinduNumbers = false}), "0123456789");
    // Numbers keep their reading order inside Arabic text: "level 12".
    EXPECT_EQ(shaped("مرحلة 12", {.hinduNumbers = true}),
              (std::u32string{0x0661, 0x0662, U' ', 0xFE94, 0xFEE0, 0xFEA3, 0xFEAE, 0xFEE3}));
}

TEST(ArabicShaper, LatinAndMixedTextStayReadable) {
    EXPECT_EQ(shape("User: Join room 7"), "User: Join room 7");
    // Arabic paragraph with a Latin word: the Latin run reads left to right,
    // the Arabic words are placed right to left around it.
    const std::u32string mixed = shaped("غرفة Join الآن");
    const std::string mixedUtf8 = utf8::encode(mixed);
    EXPECT_NE(mixedUtf8.find("Join"), std::string::npos);
    const std::u32string room = shaped("غرفة");
    const std::u32string now = shaped("الآن");
    EXPECT_EQ(mixed, now + U" Join " + room);
    // Latin paragraph with an Arabic word: Latin order kept, the word shaped.
    EXPECT_EQ(shaped("Player سلام wins"), U"Player " + shaped("سلام") + U" wins");
}

TEST(ArabicShaper, DirectionCanBeFixed) {
    EXPECT_EQ(paragraphDirection("12 Join سلام"), Direction::LeftToRight);
    EXPECT_EQ(paragraphDirection("12 سلام Join"), Direction::RightToLeft);
    EXPECT_EQ(paragraphDirection("12 !"), Direction::LeftToRight);
    EXPECT_EQ(shaped("Messi رقم", {.direction = Direction::RightToLeft}),
              shaped("رقم") + U" Messi");
    EXPECT_EQ(shaped("Messi رقم"), U"Messi " + shaped("رقم"));
}

TEST(ArabicShaper, LinesAreShapedOnTheirOwnAndBadBytesAreSafe) {
    EXPECT_EQ(shaped("لا\nلا"), (std::u32string{0xFEFB, U'\n', 0xFEFB}));
    EXPECT_EQ(shape(""), "");
    EXPECT_EQ(shaped("\xFF"
                     "ab"),
              (std::u32string{utf8::kReplacement, U'a', U'b'}));
}

TEST(ArabicLetters, DetectsOneArabicLetterAmongLatin) {
    EXPECT_TRUE(containsArabic("hello ب world"));
    EXPECT_FALSE(containsArabic("hello world 123"));
    EXPECT_FALSE(containsArabic("٣٤ ،")); // digits and comma are not letters
    EXPECT_TRUE(containsArabic("ة"));
    EXPECT_EQ(defaultArabicLetters().size(), 36u);
    EXPECT_EQ(countArabic("ab سلام c"), 4u);
    // A custom list, as the scene may set it.
    const std::vector<std::string> onlyBa = {"ب", ""};
    EXPECT_TRUE(containsArabic("xبx", onlyBa));
    EXPECT_FALSE(containsArabic("سلام", onlyBa));
    EXPECT_EQ(countArabic("بab ب", onlyBa), 2u);
    EXPECT_TRUE(containsArabic("xبx", std::u32string_view(U"ب")));
}

} // namespace
} // namespace chabaka::text
