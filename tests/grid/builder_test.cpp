/*
 * Checks how opening a grid turns its content into clue cells, letter cells and a progress record,
 * and what the screen does when that content cannot be laid out. The tests give content to the
 * fixture first, then open the screen and read the built objects through its helpers. Broken grids
 * also go through the content validator: its layout rules must agree with the builder's, while its
 * other rules must not stop a grid from opening. The last test closes the screen, checks that the
 * cells are gone, and builds the grid again.
 */
#include "GridFixture.h"

#include "content/Validator.h"
#include "platform/ui/Image.h"

namespace chabaka::grid::test {
namespace {

class Builder : public GridFixture {};

// The sample is three rows of five cells: ten letter cells, two fillers and three clue cells.
// Those hold one, two and three clues, which makes the six numbered 0 to 5.
TEST_F(Builder, SortsCluesAcrossTwoAndThreeClueCellsAndJoinsTheirLetterCells) {
    setContent({sampleGrid()});
    open();
    ASSERT_TRUE(g().playable());
    ASSERT_EQ(g().AllCareaux.size(), 15u);
    ASSERT_EQ(g().AllTextQuestionOrmek.size(), 6u);
    // B gives 1, 2 (upper, lower); C gives 3, 4, 5, from their parts in that order.
    EXPECT_EQ(clue(1).node().parent()->name(), kPartUpTaken);
    EXPECT_EQ(clue(2).node().parent()->name(), kPartDownTaken);
    EXPECT_EQ(clue(3).node().parent()->name(), kPartUpTaken);
    EXPECT_EQ(clue(4).node().parent()->name(), kPartMiddleTaken);
    EXPECT_EQ(clue(5).node().parent()->name(), kPartDownTaken);
    for (int j = 0; j < 6; ++j) {
        EXPECT_EQ(clue(j).QuestionNumber, j);
        EXPECT_EQ(clue(j).Question_Her, sampleGrid().Question[j]);
    }
    // The space in this answer gets no cell, so this form has exactly one letter for each of cells
    // 6 to 9.
    EXPECT_EQ(clue(1).CorrectAnswerNoSpace, "منهل");
    EXPECT_EQ(clue(2).TextHer.size(), 2u);
    // Addresses are compared because crossing clues share the cell itself: cell 6 also belongs to
    // clue 1.
    EXPECT_EQ(clue(2).TextHer[1], &cell(6));
    // Letter cells are numbered in cell order; fillers are none of them.
    EXPECT_EQ(g().AllTextReponceOrmek.size(), 10u);
    // Clue cells 0, 5 and 10 are skipped: cells 1 to 4 take numbers 0 to 3, cells 6 to 9 take 4 to
    // 7, so cell 11 takes 8.
    EXPECT_EQ(cell(11).ReponceNumber, 8);
    EXPECT_EQ(g().AllCareaux[13]->Typee, "KK");
    EXPECT_EQ(g().AllCareaux[14]->Typee, "KK");
    EXPECT_EQ(g().AllCareaux[5]->Typee, "B");
    EXPECT_EQ(g().AllCareaux[1]->Typee, "R1");
    // A new record gets one empty entry per letter cell, and is saved.
    EXPECT_EQ(record().CharactersSaved.size(), 10u);
    EXPECT_EQ(record().TotalCharacters, 10);
    state->flushSaves();
    EXPECT_TRUE(std::filesystem::exists(dir / "CharactersSaved.json"));
    EXPECT_FALSE(screen.loading->activeSelf());
    // Laid out in rows of five cells: the cell below 1 is 6.
    engine.step(kFrame);
    EXPECT_NEAR(g().AllCareaux[6]->node().worldCenter().x,
                g().AllCareaux[1]->node().worldCenter().x, 0.5);
    // World y grows upwards, so the lower row has the smaller value.
    EXPECT_LT(g().AllCareaux[6]->node().worldCenter().y, g().AllCareaux[1]->node().worldCenter().y);
}

TEST_F(Builder, RestoresSavedLettersAndErasesTheWrongOnesSilently) {
    setContent({sampleGrid()});
    // Entries follow letter cell numbers, not grid positions: the "x" at index 1 lands in cell 2.
    // The list must be in place before open, which restores from it.
    record().CharactersSaved = std::vector<std::string>{"ك", "x", "ا", "", "", "", "", "", "", ""};
    // Zero turns sound on; with sound off the silence checked below would prove nothing.
    PlayState::Sound() = 0;
    open();
    EXPECT_EQ(letters({1, 2, 3, 4}), "ك.ا.");
    EXPECT_EQ(record().TotalCorrectCharacters, 2);
    EXPECT_EQ(played("right") + played("wrong"), 0u);
    EXPECT_EQ(cell(1).mark(), LetterMark::Right);
}

TEST_F(Builder, UnbuildableGridsLeaveAMessageAndAWayBack) {
    struct Case {
        const char* what;
        void (*spoil)(Chabaka&);
    };
    // With five columns, cell 13 is in the last row (13 / 5 = 2) and cell 4 in the last column (4
    // % 5 = 4).
    const Case cases[] = {
        {"empty token", [](Chabaka& c) { c.CareauxToUse[0] = "1  2 3 4"; }},
        {"trailing space", [](Chabaka& c) { c.CareauxToUse[3] = "11 12 "; }},
        {"not a number", [](Chabaka& c) { c.CareauxToUse[2] = "1 x"; }},
        {"missing question", [](Chabaka& c) { c.Question.pop_back(); }},
        {"picture in the last row", [](Chabaka& c) { c.TypeCareau[13] = "S"; }},
        {"picture in the last column", [](Chabaka& c) { c.TypeCareau[4] = "S"; }},
        {"missing cell list", [](Chabaka& c) { c.CareauxToUse.pop_back(); }},
        {"more picture addresses than pictures", [](Chabaka& c) { c.url = {"file:///x"}; }},
        {"too few cells", [](Chabaka& c) { c.TypeCareau.pop_back(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Chabaka c = sampleGrid();
        k.spoil(c);
        // The validator's rule is the builder's: it names the fault the log shows.
        const auto faults = content::findLayoutFaults(c, "level 0 grid 0");
        // Must stop the test here, since front() below is undefined on an empty vector.
        ASSERT_FALSE(faults.empty());
        // Drops earlier messages, so a match below can only come from this case.
        log::clearCaptured();
        setContent({c});
        open();
        EXPECT_TRUE(g().failed());
        EXPECT_TRUE(log::contains("Grid not built: " + faults.front()));
        EXPECT_FALSE(PlayState::Isbegin());
        EXPECT_TRUE(screen.loading->activeInHierarchy());
        Node* back = screen.loading->child("Back");
        ASSERT_TRUE(back && back->activeInHierarchy());
        // The counter runs on across the cases, so only its increase is checked.
        const int before = stagesCalls;
        tap(*back);
        EXPECT_EQ(stagesCalls, before + 1);
        EXPECT_FALSE(screen.panel->activeSelf());
    }
}

// The validator's other rules (crossings, clue quality, letter counts) keep a
// grid out of new content, but a grid that breaks only them still plays.
TEST_F(Builder, GridsWithOnlyContentFaultsStillOpen) {
    struct Case {
        const char* what;
        void (*spoil)(Chabaka&);
    };
    // In the second case the list still parses and stays inside the grid, so the layout holds
    // although cell 0 is a clue cell.
    const Case cases[] = {
        {"no answer", [](Chabaka& c) { c.Answer.pop_back(); }},
        {"a cell that is not a letter cell", [](Chabaka& c) { c.CareauxToUse[0] = "0 2 3 4"; }},
        {"a clue that is another answer", [](Chabaka& c) { c.Question[0] = c.Answer[1]; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Chabaka c = sampleGrid();
        k.spoil(c);
        EXPECT_TRUE(content::findLayoutFaults(c, "g").empty());
        EXPECT_FALSE(content::findGridFaults(c, "g").empty());
        setContent({c});
        open();
        EXPECT_TRUE(g().playable());
        // Each case leaves the screen closed, so the next one starts from a fresh opening.
        app::closeGrid(screen);
        engine.step(kFrame);
    }
}

TEST_F(Builder, ClearGridRunsWhenTheScreenIsHidden) {
    setContent({sampleGrid()});
    open();
    ASSERT_TRUE(PlayState::Isbegin());
    app::closeGrid(screen);
    engine.step(kFrame);
    EXPECT_FALSE(PlayState::Isbegin());
    EXPECT_TRUE(g().AllCareaux.empty());
    EXPECT_TRUE(screen.gridArea->children().empty());
    EXPECT_EQ(g().Current_ChabakaInfo(), nullptr);
    EXPECT_FALSE(g().We_Can_Show_Tween);
    // Opened again, the same screen builds it again.
    open();
    EXPECT_TRUE(g().playable());
    EXPECT_EQ(g().AllCareaux.size(), 15u);
}

} // namespace
} // namespace chabaka::grid::test
