#include "platform/text/LineWrap.h"
#include "platform/text/Utf8.h"

#include <gtest/gtest.h>

namespace chabaka::text {
namespace {

// Every code point is one unit wide: widths are easy to reason about.
float codePoints(std::string_view s) {
    return static_cast<float>(utf8::length(s));
}

TEST(LineWrap, ArabicClueKeepsItsFirstWordsOnTheFirstLine) {
    // "عاصمة فرنسا" (capital of France) in a cell seven units wide.
    const std::vector<std::string> lines = wrapAndShape("عاصمة فرنسا", 7, codePoints);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], shape("عاصمة"));
    EXPECT_EQ(lines[1], shape("فرنسا"));
    // Shaping the whole sentence and cutting it would have put the end first.
    EXPECT_NE(lines[0], shape("عاصمة فرنسا").substr(0, lines[0].size()));
}

TEST(LineWrap, BreaksAtSpacesNewlinesAndInsideOverWideWords) {
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"aa bb cc", 5, {"aa bb", "cc"}},
        {"aa bb cc", 100, {"aa bb cc"}},
        {"  aa   bb  ", 4, {"aa", "bb"}},
        {"aa  bb", 6, {"aa  bb"}},
        {"a\n\nb", 10, {"a", "", "b"}},
        {"abcdefg hi", 3, {"abc", "def", "g", "hi"}},
        {"x abcdefg", 3, {"x", "abc", "def", "g"}},
        {"abcd", 0, {"abcd"}},
        {"", 5, {}},
        {"   ", 5, {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrapLogical(c.text, c.width, codePoints), c.expected) << c.text;
}

TEST(LineWrap, LinesKeepTheirParagraphsDirection) {
    // The second line starts with a Latin word but belongs to an Arabic sentence.
    const std::vector<std::string> lines = wrapAndShape("اللاعب Messi رقم", 9, codePoints);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], shape("اللاعب"));
    EXPECT_EQ(lines[1], shape("رقم") + " Messi");
    EXPECT_EQ(wrapAndShape("Hi\n\nسلام", 10, codePoints),
              (std::vector<std::string>{"Hi", "", shape("سلام")}));
    EXPECT_TRUE(wrapAndShape("", 10, codePoints).empty());
}

TEST(LineWrap, MeasuresTheShapedLine) {
    // With tashkeel off the diacritics take no room, so the line fits.
    const std::string voweled = "كَتَبَ كَتَبَ";
    EXPECT_EQ(wrapLogical(voweled, 7, codePoints, {.tashkeel = false}).size(), 1u);
    EXPECT_EQ(wrapLogical(voweled, 7, codePoints, {.tashkeel = true}).size(), 2u);
}

} // namespace
} // namespace chabaka::text
