// When a clue holds an answer: the word itself, with or without ال, joined
// to a conjunction or preposition, or in a common inflection; never a word
// that merely starts with a short answer's letters.
#include "content/ClueWords.h"

#include <gtest/gtest.h>

using namespace chabaka::content;

TEST(ClueWords, AClueHoldsAnAnswerInItsCommonForms) {
    struct Case {
        const char* clue;
        const char* answer;
        bool holds;
    } cases[] = {
        {"عاصمة الهند", "الهند", true},
        {"عاصمتها نيودلهي", "نيودلهي", true},
        {"عكس خاسر", "خاسر", true},
        {"بلاد الهند", "هند", true},
        {"أمن وسلامة", "سلام", true},    // feminine, joined to و
        {"للمعلمين", "معلم", true},      // ل + ال, sound plural
        {"سيارته", "سيارة", true},       // ة before a possessive
        {"ذات السيارات", "سيارة", true}, // feminine plural
        {"بالكتاب", "كتاب", true},
        {"جبل طارق الشامخ", "جبل طارق", true}, // a two-word answer in a row
        {"طارق على الجبل", "جبل طارق", false},
        {"فنجان القهوة", "فن", false}, // two letters: whole words only
        {"لمس خفيف", "مس", false},
        {"جبل في حيفا", "في", true},
        {"مكتبة", "كتاب", false}, // a root, not a form of the word
        {"...", "كتاب", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clueHoldsAnswer(c.clue, c.answer), c.holds) << c.clue << " / " << c.answer;
}

TEST(ClueWords, TheOwnAnswerOfAGrammaticalClue) {
    EXPECT_FALSE(clueHoldsOwnAnswer("جمع نخلة", "نخل"));
    EXPECT_TRUE(clueHoldsOwnAnswer("جمع كتاب كتاب", "كتاب"));
    EXPECT_TRUE(clueHoldsOwnAnswer("نخلة", "نخل"));
}

TEST(ClueWords, SharedRootsThroughPatternsAndWeakLetters) {
    struct Case {
        const char* clue;
        const char* answer;
        const char* word; // "" = no shared root
    } cases[] = {
        {"من يسأل", "سائل", "يسأل"},   // hamza seats, the participle's alif
        {"وقت معلوم", "ميقات", "وقت"}, // و turned ي, the instrument's م
        {"قول لبيك", "تلبية", "لبيك"},
        {"معسكر الخيام", "مخيم", "الخيام"},
        {"مكان طبيب الأسنان", "عيادة أسنان", "الأسنان"},
        {"كفتان ولسان", "ميزان", ""},
        {"عكس صلب", "سائل", ""},
        {"نداء الحاج", "تلبية", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sharedRootWord(c.clue, c.answer), c.word) << c.clue << " / " << c.answer;
}

// The patterns and weak letters meet the article, the sound plurals and
// duals, the possessive endings and the tense prefixes on either side; words
// that only look alike keep apart.
TEST(ClueWords, SharedRootsThroughInflectionsAndAffixes) {
    struct Case {
        const char* clue;
        const char* answer;
        const char* word; // "" = no shared root
    } cases[] = {
        {"دين المسلمين", "الإسلام", "المسلمين"}, // sound plural beside form IV's إ
        {"مسلمون", "الإسلام", "مسلمون"},
        {"للمؤمنين", "إيمان", "للمؤمنين"},   // the ي of إيمان is a hamza
        {"المعلمتين", "تعليم", "المعلمتين"}, // feminine dual, long ي
        {"بالمعلمات", "علم", "بالمعلمات"},
        {"نظارتها", "انتظار", "نظارتها"}, // form VIII's ت, ة before a pronoun
        {"مكان الاجتماع", "جمعية", "الاجتماع"},
        {"شدة الازدحام", "زحام", "الازدحام"}, // ت turned د after ز
        {"المصطفى", "صفوة", "المصطفى"},       // ت turned ط after ص
        {"يقود الجيش", "قائد", "يقود"},       // a hollow root's hamza
        {"صائمون", "صيام", "صائمون"},
        {"نستعين به", "عون", "نستعين"}, // form X, present tense
        {"يستعملونها", "عمل", "يستعملونها"},
        {"ينتظرون", "نظر", "ينتظرون"},
        {"كاتب التاريخ", "مؤرخ", "التاريخ"},
        // Near misses: other roots.
        {"مسلسل تلفزيوني", "سلام", ""},
        {"أسماء الله", "الإسلام", ""},
        {"قبلة", "قلب", ""},
        {"متحف", "حفل", ""},
        {"عضو الكتف", "مكتبة", ""},
        {"ستارة", "مستشار", ""},
        {"اتحاد", "تحت", ""},
        {"بنات", "بناء", ""},
        {"اعتزل", "عتل", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sharedRootWord(c.clue, c.answer), c.word) << c.clue << " / " << c.answer;
}
