#include "GridFixture.h"

namespace chabaka::grid::test {
namespace {

class Marking : public GridFixture {
protected:
    int winShown = 0;
    void countWins() {
        d().onWinPanel = [this] { ++winShown; };
    }
};

TEST_F(Marking, AWordWithOneWrongLetterKeepsTheRightOnesAndSoundsWrong) {
    openSample();
    PlayState::Sound() = 0;
    tapClue(0);
    audio.clearPlayed();
    type({"ك", "ت", "ر", "ب"});
    EXPECT_EQ(letters({1, 2, 3, 4}), "كت.ب");
    EXPECT_EQ(record().TotalCorrectCharacters, 3);
    EXPECT_EQ(played("wrong"), 1u);
    EXPECT_EQ(played("right"), 0u);
    // The erased letter stays in the record until the next pass records the empty cell.
    EXPECT_EQ(record().CharactersSaved.get()[2], "ر");
    g().CalculeTotaleQuestionsCorrect();
    EXPECT_EQ(record().CharactersSaved.get()[2], "");
    // Sound off: no sound, the same marks.
    PlayState::Sound() = 1;
    tapClue(0);
    press("ا");
    EXPECT_EQ(letters({1, 2, 3, 4}), "كتاب");
    EXPECT_EQ(played("right"), 0u);
}

TEST_F(Marking, TheLaterClueDecidesACrossingCell) {
    Chabaka c = sampleGrid();
    c.Answer[2] = "كن"; // disagrees with clue 1 ("من هل") about cell 6
    setContent({c});
    open();
    tapClue(1);
    type({"م", "ن", "ه", "ل"});
    // Clue 1 marks cell 6 right, clue 2 (later) wrong: it is erased.
    EXPECT_EQ(letters({6, 7, 8, 9}), ".نهل");
    EXPECT_EQ(record().TotalCorrectCharacters, 3);
}

TEST_F(Marking, AClueWhoseCellsDoNotMatchItsAnswerIsNeverMarkedAndLogged) {
    Chabaka c = sampleGrid();
    c.CareauxToUse[3] = "11 12 0"; // cell 0 is a clue cell: two letter cells for three letters
    c.Answer[3] = "يدا";
    setContent({c});
    open();
    EXPECT_TRUE(log::contains(
        "TextHer.Count != CorrectAnswerNoSpace.Length Chabaka: 0 Question: 3 Careaux: 10"));
    tapCell(11);
    press("ي");
    // Cell 11 belongs to no marked clue: its letter is never right, so it goes.
    EXPECT_EQ(cell(11).letter(), "");
}

TEST_F(Marking, TheWinPanelShowsOncePerOpeningWhenAllowed) {
    countWins();
    // Everything but the last letter of clue 3.
    openSample({"ك", "ت", "ا", "ب", "م", "ن", "ه", "ل", "ي", ""});
    ASSERT_EQ(record().TotalCorrectCharacters, 9);
    tapCell(12);
    press("د");
    EXPECT_EQ(record().TotalCorrectCharacters, 10);
    EXPECT_EQ(winShown, 1);
    EXPECT_TRUE(screen.winPanel->activeSelf());
    EXPECT_FALSE(g().We_Can_Show_Tween);
    g().CalculeTotaleQuestionsCorrect();
    EXPECT_EQ(winShown, 1);
    // Opening a complete grid shows it on the opening pass when the mode allows it...
    app::closeGrid(screen);
    open(0, true);
    EXPECT_EQ(winShown, 2);
    // ...and not when it does not.
    app::closeGrid(screen);
    open(0, false);
    EXPECT_EQ(winShown, 2);
}

TEST_F(Marking, AGridWithoutLetterCellsNeverShowsTheWinPanel) {
    countWins();
    Chabaka c;
    c.HorizontalCareaux = 2;
    c.VerticalCareaux = 1;
    c.TypeCareau = {"KK", "KK"};
    setContent({c});
    open(0, true);
    ASSERT_TRUE(PlayState::Isbegin());
    EXPECT_EQ(record().TotalCharacters, 0);
    g().CalculeTotaleQuestionsCorrect();
    EXPECT_EQ(winShown, 0);
}

TEST_F(Marking, ANewLetterColourKeepsRightLettersRight) {
    openSample({"ك", "ت", "ا", "ب", "", "", "", "", "", ""});
    const Colour purple{0.5f, 0.1f, 0.6f, 1};
    d().CurrentFontReponceColor = purple;
    g().SetupColorFont();
    EXPECT_EQ(cell(1).text->colour, purple);
    g().CalculeTotaleQuestionsCorrect();
    EXPECT_EQ(letters({1, 2, 3, 4}), "كتاب");
    EXPECT_EQ(record().TotalCorrectCharacters, 4);
}

TEST_F(Marking, InARoomThePassPublishesTheEntryInsteadOfSaving) {
    setContent({sampleGrid()});
    Room_Played entry;
    entry.chabakaInfo.TotalCharacters = 10; // the room's record: letters absent
    state->rooms_Historic.room_Played.set().push_back(entry);
    state->Current_ChabakaInfo = &state->rooms_Historic.room_Played.set().back().chabakaInfo;
    state->typeChabaka = TypeChabaka::OnLine;
    state->play_Method = Play_Method::With_Internet;
    int sends = 0;
    d().Send_ChabakaInfo = [&] { ++sends; };
    open();
    ASSERT_TRUE(g().playable());
    EXPECT_EQ(g().Current_ChabakaInfo(), state->Current_ChabakaInfo);
    EXPECT_EQ(state->Current_ChabakaInfo->CharactersSaved.size(), 10u);
    const int afterOpen = sends;
    EXPECT_GE(afterOpen, 2); // the opening, then its pass
    tapCell(11);
    press("ي");
    EXPECT_EQ(sends, afterOpen + 1);
    EXPECT_EQ(state->Current_ChabakaInfo->TotalCorrectCharacters, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "CharactersSaved.json"));
}

} // namespace
} // namespace chabaka::grid::test
