/*
 * Checks how a font chain splits text into runs by font, places shaped glyphs, and measures and
 * renders them. Each test builds a FontChain over the fixture's FontLibrary, passes its Arabic
 * through text::shape, and then compares runs, widths or surface pixels. A run names its font by
 * an index into chain.families(), so the two are read together. The captured log is state shared
 * between tests: SetUp empties it so that a test can count the lines it caused itself.
 */
#include "platform/device/Log.h"
#include "platform/render/FontChain.h"
#include "platform/text/ArabicShaper.h"
#include "platform/text/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace chabaka::render {
namespace {

class FontChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::setEcho(false);
        log::clearCaptured();
        // A fatal failure here keeps the test body from running, so no test opens fonts through a
        // library that did not start.
        ASSERT_TRUE(library.ready());
    }

    // Every code point of every run is a real glyph of the run's font.
    static void expectNoTofu(const FontChain& chain, const std::vector<FontRun>& runs) {
        for (const FontRun& run : runs) {
            // Opened at the chain's own point size, through the same library.
            // TTF_GlyphIsProvided32 gives 0 for a code point the font lacks, which would otherwise
            // be drawn as a box.
            TTF_Font* font =
                chain.library().openFamily(chain.families()[run.fontIndex], chain.pointSize());
            for (char32_t cp : utf8::decode(run.text))
                EXPECT_TRUE(TTF_GlyphIsProvided32(font, cp))
                    << "U+" << std::hex << static_cast<unsigned>(cp) << " in "
                    << chain.families()[run.fontIndex];
        }
    }

    // Counts pixels more than half opaque. It takes byte 3 of each 4-byte pixel as alpha, so the
    // surface must be RGBA32.
    static int opaquePixels(SDL_Surface* s) {
        int n = 0;
        SDL_LockSurface(s);
        for (int y = 0; y < s->h; ++y) {
            // Rows are pitch bytes apart, which may be more than w * 4.
            const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
            for (int x = 0; x < s->w; ++x)
                n += row[x * 4 + 3] > 128;
        }
        SDL_UnlockSurface(s);
        return n;
    }

    FontLibrary library;
};

// Horizontal overlap of two ink boxes, in pixels (0 when they are apart).
float overlap(const Rect& a, const Rect& b) {
    // Boxes spanning 10 to 20 and 18 to 30 give 20 - 18 = 2; spans 10 to 20 and 25 to 30 give -5,
    // raised to 0.
    return std::max(0.0f, std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x));
}

TEST_F(FontChainTest, TheLettersOfAShapedWordNeverRunIntoEachOther) {
    // An alef after a joining letter once went through the letter before it.
    const char* words[] = {"خالق", "قال", "كتاب", "طالب", "عالم", "غابة", "ضال", "بال"};
    for (const std::string family : {"Noto Naskh Arabic", "Noto Sans Arabic"}) {
        FontChain chain(library, {family}, 48);
        for (const char* word : words) {
            const auto runs = chain.runs(text::shape(word));
            ASSERT_EQ(runs.size(), 1u) << word;
            ASSERT_TRUE(runs[0].rightToLeft) << word;
            const ShapedRun shaped = chain.shapeRun(runs[0]);
            std::vector<Rect> letters;
            // Marks sit above or below their letter and may share its columns, so they are left
            // out, as are glyphs without ink.
            for (const ShapedGlyph& g : shaped.glyphs)
                if (!g.mark && g.ink.width() > 0)
                    letters.push_back(g.ink);
            // Guards the pair check below, which would pass on an empty list. One letter may be
            // missing: a four-letter word needs at least 3 boxes.
            EXPECT_GE(letters.size(), utf8::length(word) - 1) << word;
            // Compares every pair, not just neighbours, so a glyph reaching across the next letter
            // is caught too.
            for (std::size_t i = 0; i < letters.size(); ++i)
                for (std::size_t j = i + 1; j < letters.size(); ++j)
                    // Joined letters meet on their joining stroke, a few pixels at this size.
                    EXPECT_LE(overlap(letters[i], letters[j]), 3.0f)
                        << family << " " << word << " glyphs " << i << ", " << j;
            // The advance is fractional, so a pixel of slack allows for rounding in the measured
            // width.
            EXPECT_NEAR(static_cast<float>(chain.measure(text::shape(word)).width), shaped.advance,
                        1.0f);
        }
    }
}

// In the last case the stored forms are, left to right, final heh, medial noon and initial ain;
// reading order turns them into ain, noon, heh.
TEST_F(FontChainTest, AnArabicRunGoesBackToItsReadingOrder) {
    // Display order in, letters in reading order out: marks stay after their
    // letter, a lam-alef ligature is lam then alef, brackets turn back.
    EXPECT_EQ(readingOrder(text::shape("خالق")), U"خالق");
    EXPECT_EQ(readingOrder(text::shape("لا")), U"لا");
    EXPECT_EQ(readingOrder(text::shape("كَتَبَ")), U"كَتَبَ");
    EXPECT_EQ(readingOrder(text::shape("(بئر)")), U"(بئر)");
    // A text the game stores already shaped reads the same.
    EXPECT_EQ(readingOrder("\uFEEA\uFEE8\uFECB"), U"عنه");
}

TEST_F(FontChainTest, DefaultChainUsesTheInstalledFamilies) {
    FontChain chain(library, FontChain::defaultFamilies(), 24);
    EXPECT_EQ(chain.families(),
              (std::vector<std::string>{"Noto Naskh Arabic", "Noto Sans Arabic", "DejaVu Sans"}));
    EXPECT_TRUE(chain.usable());
}

TEST_F(FontChainTest, MixedTextSplitsIntoRunsEachFontReallyHas) {
    FontChain chain(library, FontChain::defaultFamilies(), 24);
    const std::string room = text::shape("غرفة الأبطال", {.tashkeel = true, .hinduNumbers = true});
    const std::string line = "User: " + room + " | Join 12 " + text::shape("٣ نقاط");
    const std::vector<FontRun> runs = chain.runs(line);

    std::string joined;
    for (const FontRun& run : runs)
        joined += run.text;
    // Splitting keeps the text's order and drops nothing, not even spaces between runs.
    EXPECT_EQ(joined, line);
    expectNoTofu(chain, runs);

    // Latin and the bar come from DejaVu Sans, the Arabic from Noto Naskh Arabic.
    auto fontOf = [&](std::string_view piece) -> std::string {
        // Looks for a run holding the whole piece; one split over two runs gives "". The check on
        // room therefore also proves that its two words and the space between them share a run.
        for (const FontRun& run : runs)
            if (run.text.find(piece) != std::string::npos)
                return chain.families()[run.fontIndex];
        return "";
    };
    EXPECT_EQ(fontOf("User"), "DejaVu Sans");
    EXPECT_EQ(fontOf("|"), "DejaVu Sans");
    EXPECT_EQ(fontOf("Join"), "DejaVu Sans");
    EXPECT_EQ(fontOf(room), "Noto Naskh Arabic");
    EXPECT_GE(runs.size(), 3u);
}

TEST_F(FontChainTest, DiacriticStaysInItsLettersRun) {
    FontChain chain(library, {"Noto Naskh Arabic"}, 24);
    const std::string word = text::shape("كَتَبَ", {.tashkeel = true});
    const std::vector<FontRun> runs = chain.runs(word);
    // A second run would mean that a mark was drawn from a different font than the letter it sits
    // on.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(chain.families()[runs[0].fontIndex], "Noto Naskh Arabic");
}

TEST_F(FontChainTest, KufiNeverDrawsShapedArabic) {
    FontChain chain(library, {"Noto Kufi Arabic"}, 24);
    // Without this, a machine lacking the family would get the fallback and the checks below would
    // pass for nothing.
    ASSERT_EQ(chain.families().front(), "Noto Kufi Arabic");
    EXPECT_FALSE(FontLibrary::hasPresentationForms(library.openFamily("Noto Kufi Arabic", 24)));
    EXPECT_TRUE(FontLibrary::hasPresentationForms(library.openFamily("Noto Naskh Arabic", 24)));
    // Shaping yields presentation forms, which this family lacks, so the chain must pass over its
    // own first family.
    const std::vector<FontRun> runs = chain.runs(text::shape("الصورة"));
    ASSERT_FALSE(runs.empty());
    for (const FontRun& run : runs)
        EXPECT_NE(chain.families()[run.fontIndex], "Noto Kufi Arabic");
    expectNoTofu(chain, runs);
}

TEST_F(FontChainTest, MissingFamilyLogsOnceAndFallsBack) {
    FontChain first(library, {"No Such Family Xyz"}, 20);
    FontChain second(library, {"No Such Family Xyz"}, 20);
    int lines = 0;
    // Both chains ask the same library for the missing family, and the second request must add no
    // line.
    for (const std::string& l : log::captured())
        lines += l.find("No Such Family Xyz") != std::string::npos;
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(second.families(), std::vector<std::string>{"DejaVu Sans"});
    SurfacePtr s = second.renderText("Join", SDL_Color{0, 0, 0, 255});
    ASSERT_TRUE(s);
    EXPECT_GT(opaquePixels(s.get()), 20);
}

TEST_F(FontChainTest, RendersRgbaOfTheMeasuredSize) {
    FontChain chain(library, FontChain::defaultFamilies(), 32);
    const std::string line = text::shape("لاعب") + " | Player 7";
    const TextSize size = chain.measure(line);
    SurfacePtr s = chain.renderText(line, SDL_Color{200, 10, 10, 255});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_RGBA32));
    EXPECT_EQ(s->w, size.width);
    EXPECT_EQ(s->h, chain.height());
    EXPECT_EQ(size.height, chain.height());
    EXPECT_GE(chain.lineHeight(), chain.height());
    EXPECT_GT(opaquePixels(s.get()), 100);
    // Wider text measures wider.
    EXPECT_GT(chain.measureWidth(line + line), chain.measureWidth(line));

    // Empty text measures 0 wide but still renders a surface, one transparent pixel wide, so
    // callers get no null.
    SurfacePtr empty = chain.renderText("", SDL_Color{0, 0, 0, 255});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->w, 1);
    EXPECT_EQ(opaquePixels(empty.get()), 0);
    EXPECT_EQ(chain.measure("").width, 0);
}

TEST_F(FontChainTest, BadInputIsSafe) {
    FontChain chain(library, FontChain::defaultFamilies(), 16);
    // Neither 0xFF nor 0xC0 can occur in valid UTF-8; the text must still give a surface.
    EXPECT_TRUE(chain.renderText("a\xFF\xC0z", SDL_Color{0, 0, 0, 255}));
    // Controls draw nothing, not a box.
    EXPECT_EQ(chain.measure("ab\n\t").width, chain.measure("ab").width);
    EXPECT_EQ(library.open("/nonexistent/font.ttf", 12), nullptr);
    // The repeated open fails again but must not log again, as the count of 1 below shows.
    EXPECT_EQ(library.open("/nonexistent/font.ttf", 12), nullptr);
    int lines = 0;
    for (const std::string& l : log::captured())
        lines += l.find("/nonexistent/font.ttf") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

} // namespace
} // namespace chabaka::render
