/*
 * Holds the grid checks to their exact complaints. A small grid that passes serves as the base; a
 * test copies it, spoils one thing, runs the fault finder and looks for the text that names the
 * damage. Clues that give answers away get a second, simpler grid whose clue texts are the part
 * that varies. The content check then wraps the same grid in levels and also reads the log. Both
 * builders return by value, so no case sees another's damage.
 */
#include "content/Validator.h"

#include "platform/device/Log.h"

#include <gtest/gtest.h>

#include <functional>

using namespace chabaka;
using namespace chabaka::content;

namespace {

// 5 x 3, right to left; a picture block on the left, letters:
//   row 0: [S ][S2][ن][ف][A ]
//   row 1: [S2][S2][ي][ف][B ]
//   row 2: [م ][ا ][ل][س][A ]
Chabaka fixture() {
    // Cells are numbered from 0 at the top left, row by row, so cell = row * 5 + column and
    // TypeCareau needs 15 entries. Entry k of Question, Answer and CareauxToUse belongs to the
    // same clue. "2 7 12" runs down column 2 and shares cell 7 with clue 1 and cell 12 with clue
    // 3, so those answers must agree on the letters there.
    Chabaka g;
    g.HorizontalCareaux = 5;
    g.VerticalCareaux = 3;
    g.Number = 7;
    g.TypeCareau = {"S", "S2", "", "L2", "A", "S2", "S2", "", "L1", "B", "", "", "", "D-L2", "A"};
    g.Question = {"الصورة 1", "حرف جر", "نهر مصر", "تحية"};
    g.Answer = {"فن", "في", "نيل", "سلام"};
    g.CareauxToUse = {"3 2", "8 7", "2 7 12", "13 12 11 10"};
    g.PhotosNames = {"Soura-fan.png"};
    g.url = {"pictures/fan.png"};
    return g;
}

// 5 x 2, two answers running right to left, one with the article:
//   row 0: [ن][ف][ل][ا][A]   "الفن"
//   row 1: [م][ا][ل][س][A]   "سلام"
Chabaka twoRows(std::string firstClue, std::string secondClue) {
    // The answers use cells 3 to 0 and 8 to 5 and share none, and there is no picture. Whatever
    // fault a case gets therefore comes from the clue texts passed in.
    Chabaka g;
    g.HorizontalCareaux = 5;
    g.VerticalCareaux = 2;
    g.TypeCareau = {"", "", "", "L2", "A", "", "", "", "L2", "A"};
    g.Question = {std::move(firstClue), std::move(secondClue)};
    g.Answer = {"الفن", "سلام"};
    g.CareauxToUse = {"3 2 1 0", "8 7 6 5"};
    return g;
}

} // namespace

TEST(Validator, FixtureIsValid) {
    // The streamed message is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    auto faults = findGridFaults(fixture(), "g");
    EXPECT_TRUE(faults.empty()) << faults.front();
}

TEST(Validator, NamesGridClueAndFault) {
    struct Case {
        const char* what;
        std::function<void(Chabaka&)> change;
        // A fragment, not the whole text: the grid's name and often the clue stand before it.
        const char* fault;
    };
    // Cells and clues count from 0, tokens and pictures from 1. Tokens split at every single
    // space, so "8  7" has an empty token 2 and "8 7 " an empty token 3. Cell 15 is the first past
    // the end. Turning cell 14 from "A" to "B" raises the clues held from 4 to 5. The uncovered
    // letter case shortens the answer along with its cells, so the counts still match and cell 10
    // is what remains.
    const Case cases[] = {
        {"short cell array", [](Chabaka& g) { g.TypeCareau.pop_back(); },
         "TypeCareau has 14 cells, expected 5 x 3 = 15"},
        {"missing question", [](Chabaka& g) { g.Question.pop_back(); }, "clue 3: no question"},
        {"empty answer", [](Chabaka& g) { g.Answer[1] = ""; }, "clue 1 \"حرف جر\": no answer"},
        {"extra clue cell", [](Chabaka& g) { g.TypeCareau[14] = "B"; }, "hold 5 clues"},
        {"non-numeric token", [](Chabaka& g) { g.CareauxToUse[1] = "8 x"; },
         "clue 1 \"حرف جر\": CareauxToUse \"8 x\": token 2 \"x\" is not a number"},
        {"double space", [](Chabaka& g) { g.CareauxToUse[1] = "8  7"; }, "token 2 \"\""},
        {"trailing space", [](Chabaka& g) { g.CareauxToUse[1] = "8 7 "; }, "token 3 \"\""},
        {"clue cell as letter", [](Chabaka& g) { g.CareauxToUse[1] = "8 9"; },
         "cell 9 is not a letter cell"},
        {"out of grid", [](Chabaka& g) { g.CareauxToUse[1] = "8 15"; },
         "cell 15 is not a letter cell"},
        {"too few cells", [](Chabaka& g) { g.CareauxToUse[2] = "2 7"; },
         "names 2 cells for the 3 letters of \"نيل\""},
        {"cell named twice", [](Chabaka& g) { g.CareauxToUse[2] = "2 7 7"; },
         "cell 7 is named twice"},
        {"uncovered letter",
         [](Chabaka& g) { g.CareauxToUse[3] = "13 12 11", g.Answer[3] = "سلا"; },
         "letter cell 10 belongs to no answer"},
        {"answer twice", [](Chabaka& g) { g.Answer[1] = "فن", g.Answer[0] = "فن"; },
         "answer \"فن\" already answers clue 0"},
        {"crossing disagrees", [](Chabaka& g) { g.Answer[2] = "نار"; },
         "letter \"ا\" at cell 7 crosses \"ي\" of clue 1"},
        {"block cell missing", [](Chabaka& g) { g.TypeCareau[6] = "KK"; },
         "cell 6 of its block is \"KK\", expected \"S2\""},
        {"stray S2", [](Chabaka& g) { g.TypeCareau[10] = "S2", g.TypeCareau[11] = "S2"; },
         "cell 10: \"S2\" outside any picture block"},
        {"block leaves grid", [](Chabaka& g) { g.TypeCareau[0] = "S2", g.TypeCareau[10] = "S"; },
         "picture 1 at cell 10: its 2x2 block leaves the grid"},
        {"no url", [](Chabaka& g) { g.url.clear(); }, "1 picture cells but 0 url entries"},
        {"empty url", [](Chabaka& g) { g.url[0] = ""; }, "picture 1: empty url"},
        {"name without dash", [](Chabaka& g) { g.PhotosNames[0] = "fan.png"; }, "has no \"-\""},
        {"name leaves folder", [](Chabaka& g) { g.PhotosNames[0] = "Soura-../../x"; },
         "outside the data folder"},
        {"picture without clue", [](Chabaka& g) { g.Question[0] = "فن"; },
         "picture 1 has no clue \"الصورة 1\""},
        {"clue names a missing picture", [](Chabaka& g) { g.Question[1] = "الصورة 2"; },
         "names picture 2 of 1"},
        {"lower-case picture code", [](Chabaka& g) { g.TypeCareau[10] = "s"; },
         "lower-case picture code \"s\""},
    };
    for (const auto& c : cases) {
        Chabaka g = fixture();
        c.change(g);
        auto faults = findGridFaults(g, "level 2 grid 5");
        // Has to stop the test here, since front() is called on the list below.
        ASSERT_FALSE(faults.empty()) << c.what;
        bool found = false;
        for (const auto& f : faults) {
            // With a start position of 0, rfind can match at index 0 alone, which makes this a
            // "starts with" check.
            EXPECT_EQ(f.rfind("level 2 grid 5: ", 0), 0u) << f;
            // One change may break several rules, so it is enough that one of the faults carries
            // the fragment.
            found |= f.find(c.fault) != std::string::npos;
        }
        EXPECT_TRUE(found) << c.what << ": got " << faults.front();
    }
}

TEST(Validator, AClueGivesNoAnswerOfItsGridAway) {
    struct Case {
        const char* what;
        Chabaka grid;
        const char* fault; // "" when the grid is valid
    };
    // Lets a case that needs the crossing grid be written as one expression, since Case holds a
    // finished grid and not a change to apply.
    auto changed = [](auto change) {
        Chabaka g = fixture();
        change(g);
        return g;
    };
    // The article is ignored on either side: "فن" gives away "الفن", and "السلام" gives away
    // "سلام". A joined و and an ending do not hide an answer either, as in "وسلامة". Yet "فنجان"
    // passes, although it begins with the short "فن". Two clues that name each other's answers
    // make one joint fault, not two.
    const Case cases[] = {
        {"plain clues", twoRows("إبداع", "تحية"), ""},
        {"a word that only starts like a short answer", twoRows("إبداع", "فنجان"), ""},
        {"another answer", twoRows("سلام", "تحية"),
         "clue 0 \"سلام\": holds the answer \"سلام\" of clue 1"},
        {"another answer with ال", twoRows("السلام", "تحية"),
         "clue 0 \"السلام\": holds the answer \"سلام\" of clue 1"},
        {"another answer without its ال", twoRows("إبداع", "فن"),
         "clue 1 \"فن\": holds the answer \"الفن\" of clue 0"},
        {"another answer as a word of the clue", twoRows("إبداع", "تحية أهل الفن"),
         "clue 1 \"تحية أهل الفن\": holds the answer \"الفن\" of clue 0"},
        {"an inflection joined to و", twoRows("أمن وسلامة", "تحية"),
         "clue 0 \"أمن وسلامة\": holds the answer \"سلام\" of clue 1"},
        {"two clues naming each other's answers", twoRows("عكس السلام", "تحية أهل الفن"),
         "clues 0 \"عكس السلام\" and 1 \"تحية أهل الفن\": name each other's answers "
         "\"سلام\" and \"الفن\""},
        {"its own answer", twoRows("الفن", "تحية"),
         "clue 0 \"الفن\": holds its own answer \"الفن\""},
        {"a two-letter answer with ال", changed([](Chabaka& g) { g.Question[2] = "الفن"; }),
         "clue 2 \"الفن\": holds the answer \"فن\" of clue 0"},
        {"a short answer", changed([](Chabaka& g) { g.Question[1] = "في"; }),
         "clue 1 \"في\": holds its own answer \"في\""},
    };
    for (const auto& c : cases) {
        auto faults = findGridFaults(c.grid, "g");
        if (*c.fault == 0) {
            EXPECT_TRUE(faults.empty()) << c.what << ": " << faults.front();
            continue;
        }
        // Exactly one fault, compared whole below, so a second report of the same leak fails too.
        // The condition keeps the message from calling front() on an empty list.
        ASSERT_EQ(faults.size(), 1u) << c.what << ": " << (faults.empty() ? "" : faults.front());
        EXPECT_EQ(faults.front(), std::string("g: ") + c.fault) << c.what;
    }
}

TEST(Validator, ContentNeedsFullLevelsAndLogsFaults) {
    log::setEcho(false);
    ChabakaData data;
    data.level.resize(2);
    // The same grid 101 times is accepted, so repeats across grids are no fault. Level 1 passes
    // with just 3.
    data.level[0].chabaka.assign(101, fixture());
    data.level[1].chabaka.assign(3, fixture());
    EXPECT_TRUE(validateContent(data).ok());

    data.level[0].chabaka.pop_back();
    data.level[1].chabaka[2].Answer[2] = "نار";
    // Drops what was captured so far, so the line looked for below must come from the second
    // validation.
    log::clearCaptured();
    auto st = validateContent(data);
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().find("level 0: 100 grids, at least 101 needed"), std::string::npos);
    EXPECT_TRUE(log::contains(
        "level 1 grid 2: clue 2 \"نهر مصر\": letter")); // every fault, for the operator
    const auto faults = findContentFaults(data, {.requireFullLevels = false});
    // With the level size no longer required, both faults come from the changed answer: "نار"
    // disagrees with its crossings at cell 7 and at cell 12.
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_TRUE(std::any_of(faults.begin(), faults.end(), [](const auto& f) {
        return f.find("level 1 grid 2: clue 2 \"نهر مصر\": letter") != std::string::npos;
    }));
}

TEST(Validator, PictureCacheName) {
    EXPECT_EQ(pictureCacheName("Soura-fan.png"), "fan.png");
    // The result is the part between the first two dashes, not all that follows the first.
    EXPECT_EQ(pictureCacheName("a-b-c"), "b");
    EXPECT_EQ(pictureCacheName("nodash"), "");
}
