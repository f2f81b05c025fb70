/*
 * Holds the shipped dictionary and keyboard to their minimum figures, and the parser and fault
 * finder to small texts written in place. Text goes through parseDictionaryText into a Dictionary,
 * which findDictionaryFaults then checks against a keyboard. The two stages report differently: a
 * malformed line fails the parse, while a well-formed but unsuitable entry parses and comes back
 * as a fault. Messages carry the name given to the parser and the line, as in "t.tsv:4", and the
 * tests search for such fragments rather than whole messages.
 */
#include "content/Dictionary.h"

#include "platform/device/Log.h"
#include "platform/text/Utf8.h"

#include <gtest/gtest.h>

#include <map>

using namespace chabaka;
using namespace chabaka::content;

namespace {

// Nine letters, enough for the answers in the fault table but without "ي", which one case relies
// on. Only answers are held to the keyboard: clues such as "مدخل" use letters it lacks and raise
// no fault.
Keyboard smallKeyboard() {
    auto kb = parseKeyboard(R"({"letters": ["ا", "ب", "ت", "ة", "ى", "م", "ن", "ل", "ك"]})");
    EXPECT_TRUE(kb.ok()) << kb.error();
    return *kb;
}

// The text must parse, so a case here can only show faults of content, not of line format.
std::vector<std::string> faultsOf(std::string_view text) {
    Dictionary d;
    EXPECT_TRUE(parseDictionaryText(text, "t.tsv", d).ok());
    return findDictionaryFaults(d, smallKeyboard());
}

} // namespace

TEST(Dictionary, ShippedDictionaryIsSoundAndLargeEnough) {
    log::setEcho(false);
    auto dict = loadCheckedDictionary(defaultDictionaryFolder());
    // The returned error is joined by the captured log lines, each added as a failure of its own,
    // so that a broken dictionary shows its details in the test's output although echoing is off.
    if (!dict.ok()) {
        for (const auto& line : log::captured())
            ADD_FAILURE() << line;
    }
    ASSERT_TRUE(dict.ok()) << dict.error();
    EXPECT_GE(dict->entries.size(), 5000u);

    std::map<size_t, int> byLength;
    std::map<int, int> byDifficulty;
    int twoWords = 0;
    for (const auto& e : dict->entries) {
        // A length or difficulty that never occurs reads as 0 from the map, so the bounds below
        // fail cleanly instead of throwing.
        ++byLength[e.letters.size()];
        ++byDifficulty[e.difficulty];
        twoWords += e.answer.find(' ') != std::string::npos;
    }
    // Crossings need many short words.
    int shortWords = byLength[2] + byLength[3] + byLength[4] + byLength[5];
    EXPECT_GE(shortWords, 2000);
    EXPECT_GE(byLength[2], 100);
    EXPECT_GE(twoWords, 5);
    for (int d = 1; d <= 5; ++d)
        EXPECT_GT(byDifficulty[d], 0) << "difficulty " << d;
    // The hard levels need hard words.
    EXPECT_GE(byDifficulty[4], 400);
    EXPECT_GE(byDifficulty[5], 400);
}

TEST(Dictionary, ShippedKeyboardHasHamzaFormsAndFinalLetters) {
    auto kb = loadKeyboard(defaultDictionaryFolder() / "keyboard.json");
    ASSERT_TRUE(kb.ok()) << kb.error();
    for (char32_t cp : std::u32string(U"ابتثجحخدذرزسشصضطظعغفقكلمنهويءأإآؤئةى"))
        EXPECT_TRUE(kb->hasLetter(cp)) << utf8::encode(cp);
    EXPECT_FALSE(kb->hasLetter(U'\u064E')); // fatha
    size_t keys = 0;
    for (const auto& row : kb->rows)
        keys += row.size();
    // The rows and the letter list must agree in number, so a key added to one and not the other
    // is noticed.
    EXPECT_EQ(keys, kb->letters.size());
}

TEST(Dictionary, CheckNamesEachFault) {
    // Each faulty text must break one rule only, as the loop expects exactly one fault. The long
    // clue, for example, is seven words of 4 letters and six spaces, 34 characters. A clue shared
    // by two answers is a fault, reported at the later line with the earlier one named, except for
    // a grammatical clue: "جمع كتاب" may serve both "كتب" and "كتابات".
    struct Case {
        const char* text;
        const char* fault; // a fragment of the one expected fault, or "" for none
    } cases[] = {
        {"باب\t1\tمدخل البيت", ""},
        {"كتاب\t2\tسفر|مؤلف", ""},
        {"باب كتاب\t3\tمدخل", ""},
        {"باب\t1\tمدخل\nباب\t2\tفتحة", "duplicate of t.tsv:1"},
        {"بيت\t1\tمنزل", "letter \"ي\" is not on the keyboard"},
        {"بَاب\t1\tمدخل", "diacritic"},
        {"باب\t1\tمدخل|", "an empty clue"},
        {"باب\t1\t", "an empty clue"},
        {"ب\t1\tحرف", "1 letters"},
        {"كتابكتابكتاب\t1\tكثير", "12 letters"},
        {"باب\t6\tمدخل", "difficulty 6"},
        {"باب  كتاب\t1\tمدخل", "at most one space"},
        {"باب\t1\tمدخل|مدخل", "given twice"},
        {"باب\t1\tمدخل مدخل مدخل مدخل مدخل مدخل مدخل", "longer than"},
        {"كتاب\t1\tعكس", "bare grammar word"},
        {"كتاب\t1\tعكس باب", ""},
        {"كتاب\t1\tجمع كتاب", "holds its own answer"},
        {"الكتاب\t1\tكتاب كبير", "holds its own answer"},
        {"كتاب\t1\tأم الكتاب", "holds its own answer"},
        {"كتاب\t1\tباب وكتاب", "holds its own answer"},
        {"كتاب\t1\tكتابة", "holds its own answer"},

        {"باب كتاب\t1\tقال باب كتاب", "holds its own answer"},
        // One clue for two answers: a player cannot tell which is meant.
        {"باب\t1\tمدخل\nكتاب\t1\tسفر|مدخل", "also a clue of \"باب\" (t.tsv:1)"},
        {"كتب\t1\tجمع كتاب\nكتابات\t1\tجمع كتاب", ""},
    };
    for (const auto& c : cases) {
        auto faults = faultsOf(c.text);
        if (*c.fault == 0) {
            EXPECT_TRUE(faults.empty()) << c.text << ": " << (faults.empty() ? "" : faults[0]);
        } else {
            // Stops the test on a wrong count, which also protects the reads of faults[0] from an
            // empty list.
            ASSERT_EQ(faults.size(), 1u) << c.text;
            EXPECT_NE(faults[0].find(c.fault), std::string::npos) << faults[0];
            EXPECT_NE(faults[0].find("t.tsv:"), std::string::npos) << faults[0];
        }
    }
}

// A clue may not use a word of its answer's root: the solver would read the
// answer off it. A grammatical clue names the form, and a fill-in's blank is
// the answer's own place in a saying.
TEST(Dictionary, ACluesWordsShareNoRootWithItsAnswer) {
    // The full keyboard is needed here: answers such as "سائل" use letters the small one lacks and
    // would raise a second fault.
    auto keyboard = loadKeyboard(defaultDictionaryFolder() / "keyboard.json");
    ASSERT_TRUE(keyboard.ok()) << keyboard.error();
    struct Case {
        const char* text;
        const char* word; // the word named in the fault, or "" for none
    } cases[] = {
        {"سائل\t1\tمن يسأل", "يسأل"},
        {"ميقات\t1\tوقت معلوم", "وقت"},
        {"تلبية\t1\tقول لبيك", "لبيك"},
        {"ميزان\t1\tأداة الوزن", "الوزن"},
        {"مدرسة\t1\tحيث يدرس التلاميذ", "يدرس"},
        {"تحصن\t1\tاحتمى بالحصن", "بالحصن"},
        {"سائل\t1\tعكس صلب|مستفهم", ""},
        {"ميزان\t1\tكفتان ولسان", ""},
        {"نخل\t1\tجمع نخلة", ""},
        {"الفرج\t1\tالصبر مفتاح ...", ""},
    };
    for (const auto& c : cases) {
        Dictionary d;
        ASSERT_TRUE(parseDictionaryText(c.text, "t.tsv", d).ok());
        const auto faults = findDictionaryFaults(d, *keyboard);
        if (*c.word == 0) {
            EXPECT_TRUE(faults.empty()) << c.text << ": " << (faults.empty() ? "" : faults[0]);
            continue;
        }
        ASSERT_EQ(faults.size(), 1u) << c.text;
        // The word is matched with its quotes, so the fault must name it as it stands in the clue,
        // prefixes included: "بالحصن", not "الحصن".
        EXPECT_NE(faults[0].find(std::string("shares the answer's root in \"") + c.word + "\""),
                  std::string::npos)
            << faults[0];
    }
}

// A grammatical clue is a whole term followed by something: "جمع" alone is not one, nor is "جمعية
// خيرية", which merely starts with the same letters.
TEST(Dictionary, GrammaticalCluesAndTheArticle) {
    EXPECT_TRUE(isGrammaticalClue("جمع كتاب"));
    EXPECT_TRUE(isGrammaticalClue("مؤنث أحمر"));
    EXPECT_FALSE(isGrammaticalClue("جمع"));
    EXPECT_FALSE(isGrammaticalClue("جمعية خيرية"));
    EXPECT_FALSE(isGrammaticalClue("عكس قوي"));
    EXPECT_EQ(withoutArticle("الكتاب"), "كتاب");
    // Taking the article off would leave one letter here and two in "الله" below, and both stay
    // whole.
    EXPECT_EQ(withoutArticle("الم"), "الم");
    EXPECT_EQ(withoutArticle("الله"), "الله");
    EXPECT_EQ(withoutArticle("كتاب"), "كتاب");
}

TEST(Dictionary, MalformedLinesAreFaultsWithTheirLine) {
    Dictionary d;
    auto st =
        parseDictionaryText("# comment\n\nباب\t1\tمدخل\nباب مدخل\nكتاب\tx\tسفر\n", "t.tsv", d);
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().find("t.tsv:4"), std::string::npos) << st.error();
    EXPECT_NE(st.error().find("t.tsv:5"), std::string::npos) << st.error();
    ASSERT_EQ(d.entries.size(), 1u);
    EXPECT_EQ(d.entries[0].letters, U"باب");
    // A key holds exactly one letter, and no letter may be given twice.
    EXPECT_FALSE(parseKeyboard(R"({"letters": ["اب"]})").ok());
    EXPECT_FALSE(parseKeyboard(R"({"letters": ["ا", "ا"]})").ok());
}
