#include "GridFixture.h"

#include "core/Json.h"
#include "core/LocalFiles.h"
#include "platform/device/Files.h"
#include "platform/render/InputMapper.h"
#include "platform/text/Utf8.h"

#include "platform/ui/Image.h"
#include "platform/ui/ScrollRect.h"
#include <cstring>

namespace chabaka::grid::test {
namespace {

class Entry : public GridFixture {
protected:
    std::vector<std::string> list() const { return screen.grid->TashihListToView; }
    bool keyboardUp() const { return screen.keyboard->activeSelf(); }
    ChabakaInfo savedRecord() {
        state->flushSaves();
        auto text = files::readText(dir / "CharactersSaved.json");
        EXPECT_TRUE(text.ok());
        auto data = fromJsonText<PlayerData>(*text);
        EXPECT_TRUE(data.ok());
        return data->levelInfos.get()[0].chabakaInfos.get()[0];
    }
};

TEST_F(Entry, KeysFillTheBlanksAfterTheLastWrittenOneAndSkipRightLetters) {
    openSample({"", "ت", "", "", "", "", "", "", "", ""});
    ASSERT_EQ(cell(2).mark(), LetterMark::Right);
    tapClue(0);
    ASSERT_TRUE(keyboardUp());
    EXPECT_TRUE(screen.strip->activeSelf());
    EXPECT_EQ(list(), (std::vector<std::string>{"_ ", "ت", "_ ", "_ "}));
    EXPECT_EQ(cell(1).image->colour, d().CurrentSelecterColor);
    press("ك");
    EXPECT_EQ(list(), (std::vector<std::string>{"ك", "ت", "_ ", "_ "}));
    press("ا");
    EXPECT_EQ(list(), (std::vector<std::string>{"ك", "ت", "ا", "_ "}));
    EXPECT_TRUE(keyboardUp());
    press("ب");
    EXPECT_FALSE(keyboardUp());
    EXPECT_FALSE(screen.strip->activeSelf());
    EXPECT_EQ(letters({1, 2, 3, 4}), "كتاب");
    EXPECT_EQ(record().TotalCorrectCharacters, 4);
    EXPECT_EQ(cell(1).image->colour, kWhite);
    EXPECT_FALSE(clue(0).QuestionSelectioned);
    // Saved after the change: the file holds the letters and the count.
    const ChabakaInfo saved = savedRecord();
    EXPECT_EQ(saved.TotalCorrectCharacters, 4);
    EXPECT_EQ(saved.CharactersSaved.get()[3], "ب");
}

// The physical keyboard, through the SDL events a window delivers.
class PhysicalKeyboard : public Entry {
protected:
    void typeText(const std::string& text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, text.c_str(), sizeof e.text.text - 1);
        mapper.handle(e);
        engine.runFor(0.3 * static_cast<double>(utf8::length(text)));
    }
    void key(SDL_Keycode code, bool shift = false) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = code;
        e.key.keysym.mod = shift ? KMOD_LSHIFT : KMOD_NONE;
        mapper.handle(e);
        e.type = SDL_KEYUP;
        mapper.handle(e);
        engine.runFor(0.3);
    }
    render::InputMapper mapper{engine, [](Vec2 p) { return p; }};
};

TEST_F(PhysicalKeyboard, LettersBackspaceEnterAndTabWorkAsTheOnScreenKeys) {
    openSample();
    typeText("ك"); // no clue selected: nothing to type into
    EXPECT_EQ(letters({1, 2, 3, 4}), "....");
    // The window keeps the system's text input (the Arabic layout) on while an answer is open.
    EXPECT_FALSE(ui::anyWantsFreeText(engine));
    tapClue(0);
    EXPECT_TRUE(ui::anyWantsFreeText(engine));
    typeText("كتت");
    EXPECT_EQ(list(), (std::vector<std::string>{"ك", "ت", "ت", "_ "}));
    key(SDLK_BACKSPACE);
    EXPECT_EQ(list(), (std::vector<std::string>{"ك", "ت", "_ ", "_ "}));
    typeText("اب");
    EXPECT_FALSE(keyboardUp()); // the last blank typed ends the entry
    EXPECT_FALSE(ui::anyWantsFreeText(engine));
    EXPECT_EQ(letters({1, 2, 3, 4}), "كتاب");
    EXPECT_EQ(record().TotalCorrectCharacters, 4);

    // Tab goes to the next clue; Enter confirms what is typed so far.
    key(SDLK_TAB);
    EXPECT_TRUE(keyboardUp());
    ASSERT_FALSE(g().QuestionSelectioné.empty());
    EXPECT_EQ(g().QuestionSelectioné.front(), &clue(1));
    // Shift+Tab goes back, past the solved first clue to the last one; Tab
    // forward again passes it too.
    key(SDLK_TAB, true);
    ASSERT_FALSE(g().QuestionSelectioné.empty());
    const auto& clues = g().AllTextQuestionOrmek;
    EXPECT_EQ(g().QuestionSelectioné.front(), clues.back());
    key(SDLK_TAB);
    EXPECT_EQ(g().QuestionSelectioné.front(), &clue(1));
    typeText("م");
    key(SDLK_RETURN);
    EXPECT_FALSE(keyboardUp());
    EXPECT_EQ(letters({6, 7, 8, 9}), "م...");
    EXPECT_EQ(record().TotalCorrectCharacters, 5);
}

// The keys reach the entry itself, not the on-screen buttons: with sound on a
// letter waits for its click as a tapped key does, and one whose entry
// closed meanwhile writes nothing.
TEST_F(PhysicalKeyboard, WithSoundOnALetterWaitsForItsClickAsATappedKeyDoes) {
    openSample();
    PlayState::Sound() = 0;
    const double click = audio.clips().keyClick->length();
    ASSERT_GT(click, 0.02);
    auto sendText = [&](const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
        mapper.handle(e);
    };
    tapClue(0);
    sendText("ك");
    engine.step(0.01);
    EXPECT_EQ(list(), (std::vector<std::string>{"_ ", "_ ", "_ ", "_ "})) << "not before its click";
    engine.runFor(click + 0.1);
    EXPECT_EQ(list(), (std::vector<std::string>{"ك", "_ ", "_ ", "_ "}));
    sendText("ت");
    key(SDLK_TAB); // to the next clue before the click ended
    engine.runFor(click + 0.1);
    EXPECT_EQ(letters({1, 2, 3, 4}), "....");
    ASSERT_FALSE(g().QuestionSelectioné.empty());
    EXPECT_EQ(g().QuestionSelectioné.front(), &clue(1));
    EXPECT_EQ(list(), (std::vector<std::string>{"_ ", "_ ", "  ", "_ ", "_ "}));
}

TEST_F(PhysicalKeyboard, ALatinLayoutTypesTheArabicLettersOfItsKeys) {
    openSample();
    tapClue(0);
    typeText(";j"); // the keys of ك and ت on the Arabic layout
    EXPECT_EQ(list(), (std::vector<std::string>{"ك", "ت", "_ ", "_ "}));
    typeText("hf");
    EXPECT_EQ(letters({1, 2, 3, 4}), "كتاب");
    EXPECT_EQ(record().TotalCorrectCharacters, 4);
    // b types لا in two cells; Arabic text and keys with no letter mix in as they come.
    tapClue(1);
    typeText("b1H");
    EXPECT_EQ(list(), (std::vector<std::string>{"ل", "ا", "  ", "أ", "_ "})); // past its space
}

TEST_F(Entry, AWrongAnswerFlashesItsLettersBeforeTheyGo) {
    openSample();
    tapClue(3);
    tap(key("ب"));
    tap(key("ب"));
    engine.step(kFrame);
    // Already erased for the game, still shown for a moment, in red.
    EXPECT_EQ(letters({11, 12}), "..");
    Node* shown = cell(11).node().child("WrongLetter");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getComponent<ui::Text>()->text, "ب");
    EXPECT_NE(cell(11).image->colour, kWhite);
    engine.runFor(0.7);
    EXPECT_EQ(cell(11).node().child("WrongLetter"), nullptr);
    EXPECT_EQ(cell(11).image->colour, kWhite);
    EXPECT_EQ(record().TotalCorrectCharacters, 0);
}

TEST_F(Entry, TheSelectedClueShowsInFullAndItsCellsStayAboveTheKeyboard) {
    auto content = loadLocalRecord<ChabakaData>(std::filesystem::path(CHABAKA_ASSET_DIR) /
                                                "sample" / "chabakaData.json");
    ASSERT_TRUE(content);
    setContent({content->level.at(0).chabaka.at(1)});
    open();
    ASSERT_TRUE(g().playable());
    // The clue whose answer lies lowest in the grid.
    CareauxQuestionsManager* lowest = nullptr;
    float bottom = 1e9f;
    for (CareauxQuestionsManager* q : g().AllTextQuestionOrmek)
        for (CareauxReponcesManager* r : q->TextHer)
            if (r->node().worldRect().min.y < bottom) {
                bottom = r->node().worldRect().min.y;
                lowest = q;
            }
    ASSERT_NE(lowest, nullptr);
    tap(lowest->node());
    engine.step(kFrame);
    engine.step(kFrame);
    ASSERT_TRUE(keyboardUp());
    Node& line = *screen.panel->child("ClueLine");
    ASSERT_TRUE(line.activeSelf());
    EXPECT_EQ(line.find("Text")->getComponent<ui::Text>()->text, lowest->Question_Her);
    for (CareauxReponcesManager* r : lowest->TextHer)
        EXPECT_GE(r->node().worldRect().min.y, line.worldRect().max.y - 0.5f);
}

TEST_F(Entry, AnAnswerWithASpaceShowsASpaceSlotThatKeysNeverWrite) {
    openSample();
    tapClue(1);
    EXPECT_EQ(list(), (std::vector<std::string>{"_ ", "_ ", "  ", "_ ", "_ "}));
    type({"م", "ن"});
    EXPECT_EQ(list(), (std::vector<std::string>{"م", "ن", "  ", "_ ", "_ "}));
    type({"ه", "ل"});
    EXPECT_EQ(letters({6, 7, 8, 9}), "منهل");
    EXPECT_EQ(record().TotalCorrectCharacters, 4);
}

TEST_F(Entry, WithNoBlankTheFirstKeyCompletesTheWordUnused) {
    openSample({"ك", "ت", "ا", "ب", "", "", "", "", "", ""});
    tapClue(0);
    press("ز");
    EXPECT_FALSE(keyboardUp());
    EXPECT_EQ(letters({1, 2, 3, 4}), "كتاب");
}

TEST_F(Entry, DeleteKeyClearsTheLastWrittenPositionAndDoesNothingAtTheStart) {
    openSample();
    PlayState::Sound() = 0;
    tapClue(0);
    audio.clearPlayed();
    tap(*screen.keyboard->child("Delete"));
    EXPECT_EQ(played("delete"), 1u);
    EXPECT_EQ(list(), (std::vector<std::string>{"_ ", "_ ", "_ ", "_ "}));
    EXPECT_EQ(g().NumberCharacterToWrite, -1);
    type({"ك", "ت"});
    tap(*screen.keyboard->child("Delete"));
    EXPECT_EQ(list(), (std::vector<std::string>{"ك", "_ ", "_ ", "_ "}));
    type({"ث", "ا", "ب"});
    EXPECT_EQ(letters({1, 2, 3, 4}), "ك.اب"); // the wrong letter is erased by the pass
}

TEST_F(Entry, TappingAClueWhileTheKeyboardIsOpenClosesTheEntryAndDropsTheStrip) {
    openSample({"", "", "", "", "", "", "", "", "", ""});
    PlayState::Sound() = 0;
    tapClue(0);
    type({"ك", "ت"});
    audio.clearPlayed();
    tapClue(3);
    EXPECT_FALSE(keyboardUp());
    EXPECT_FALSE(screen.strip->activeSelf());
    EXPECT_EQ(letters({1, 2}), "..");
    EXPECT_EQ(played("wrong"), 1u);
    EXPECT_FALSE(PlayState::Player_Want_Fill_All_Question());
    EXPECT_TRUE(g().QuestionSelectioné.empty());
    // Closing over cells that already hold the right answer sounds right.
    openSample({"ك", "ت", "ا", "ب", "", "", "", "", "", ""});
    tapClue(0);
    audio.clearPlayed();
    tapClue(0);
    EXPECT_EQ(played("right"), 1u);
}

TEST_F(Entry, AKeyAppliesWithTheFlagsOfTheMomentItsClickEnds) {
    openSample();
    PlayState::Sound() = 0;
    const double click = audio.clips().keyClick->length();
    ASSERT_GT(click, 0.02);
    tapClue(0);
    // The press waits for its click; a tap on an empty cell meanwhile turns
    // the entry into a single letter, and the key then writes that cell.
    tap(key("ي"));
    tapCell(12);
    ASSERT_TRUE(PlayState::Player_Want_Fill_One_Char());
    EXPECT_EQ(cell(12).letter(), "");
    engine.runFor(click + 0.1);
    EXPECT_EQ(cell(12).letter(), ""); // written, then erased as wrong (it is a "د")
    EXPECT_EQ(played("wrong"), 1u);
    EXPECT_EQ(list(), (std::vector<std::string>{"_ ", "_ ", "_ ", "_ "}));
    // A press whose entry was closed before its click ended writes nothing.
    tapClue(1);
    tap(key("م"));
    tapClue(1); // closes
    engine.runFor(click + 0.1);
    EXPECT_EQ(letters({6, 7, 8, 9}), "....");
    EXPECT_FALSE(keyboardUp());
}

TEST_F(Entry, SingleLettersOnEmptyCells) {
    openSample();
    PlayState::Sound() = 0;
    // Twice on an empty cell: starts, then cancels.
    tapCell(11);
    EXPECT_TRUE(keyboardUp());
    EXPECT_TRUE(PlayState::Player_Want_Fill_One_Char());
    EXPECT_EQ(cell(11).image->colour, d().CurrentSelecterColor);
    tapCell(11);
    EXPECT_FALSE(keyboardUp());
    EXPECT_FALSE(PlayState::Player_Want_Fill_One_Char());
    // A right one counts and sounds right; a wrong one is erased and sounds wrong.
    tapCell(11);
    audio.clearPlayed();
    press("ي");
    EXPECT_EQ(cell(11).letter(), "ي");
    EXPECT_EQ(record().TotalCorrectCharacters, 1);
    EXPECT_EQ(played("right"), 1u);
    EXPECT_EQ(d().Character_To_Writ, nullptr);
    tapCell(12);
    press("ب");
    EXPECT_EQ(cell(12).letter(), "");
    EXPECT_EQ(record().TotalCorrectCharacters, 1);
    EXPECT_EQ(played("wrong"), 1u);
    // A right letter is kept when tapped.
    tapCell(11);
    EXPECT_EQ(cell(11).letter(), "ي");
    EXPECT_FALSE(keyboardUp());
}

TEST_F(Entry, InErrorReportModeATapHandsTheClueToTheReport) {
    openSample();
    int sent = 0;
    d().Send_Error = [&] { ++sent; };
    PlayState::PlayerWhantSendError() = true;
    tapClue(4);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(d().QN, 4);
    EXPECT_EQ(d().QError, "كلمة");
    EXPECT_EQ(d().AError, "تن");
    EXPECT_FALSE(keyboardUp());
}

TEST_F(Entry, OpeningAnEntryLowInTheGridMovesItAboveTheKeyboard) {
    Chabaka tall;
    tall.HorizontalCareaux = 7;
    tall.VerticalCareaux = 10;
    for (int r = 0; r < 10; ++r) {
        tall.TypeCareau.insert(tall.TypeCareau.end(), {"A", "R1", "R1", "KK", "KK", "KK", "KK"});
        tall.CareauxToUse.push_back(std::to_string(r * 7 + 1) + " " + std::to_string(r * 7 + 2));
        tall.Question.push_back("سؤال");
        tall.Answer.push_back("من");
    }
    setContent({tall});
    open();
    ASSERT_TRUE(g().playable());
    ASSERT_LT(cell(64).node().worldRect().min.y, 780); // the last row, below the keyboard's top
    tapClue(9);
    ASSERT_TRUE(keyboardUp());
    engine.step(kFrame);
    EXPECT_GE(cell(64).node().worldRect().min.y, screen.keyboard->worldRect().max.y);
    EXPECT_LE(cell(64).node().worldRect().max.y, screen.scroll->node().worldRect().max.y);
}

TEST_F(Entry, TheStripShowsTheEntryShaped) {
    openSample();
    tapClue(0);
    press("ك");
    const std::string shown = *screen.strip->getComponentInChildren<ui::Text>()->textContent();
    EXPECT_EQ(shown, text::shape("ك_ _ _ ", {true, true, text::Direction::Auto}));
}

} // namespace
} // namespace chabaka::grid::test

namespace chabaka::grid::test {
namespace {

// A grid of the sample content, taller than the view left above the keyboard.
class AnswerInView : public Entry {
protected:
    void openTall() {
        auto content = loadLocalRecord<ChabakaData>(std::filesystem::path(CHABAKA_ASSET_DIR) /
                                                    "sample" / "chabakaData.json");
        ASSERT_TRUE(content.has_value());
        setContent({content->level.at(0).chabaka.at(1)});
        open();
        ASSERT_TRUE(g().playable());
    }
    // The part of the screen the selected answer must show in: above the
    // keyboard, its strip and the clue line, below the top bar.
    bool shown(const CareauxReponcesManager& r) {
        const Rect cell = r.node().worldRect();
        const Rect keyboard = screen.keyboard->worldRect();
        Node* view = screen.panel->child("View");
        const Rect inside = view->worldRect();
        return cell.min.y >= keyboard.max.y - 1 && cell.min.y >= inside.min.y - 1 &&
               cell.max.y <= inside.max.y + 1;
    }
};

TEST_F(AnswerInView, TheSelectedAnswerStaysAboveTheKeyboardCluesAfterClues) {
    openTall();
    // Every clue in turn, by touch and by Tab: its whole answer in view.
    for (std::size_t j = 0; j < g().AllTextQuestionOrmek.size(); ++j) {
        CareauxQuestionsManager& q = clue(static_cast<int>(j));
        if (j % 2 == 0) {
            d().closeEntry();
            engine.step(kFrame);
            q.OnClick();
        } else {
            KeyEvent tab;
            tab.key = Key::Tab;
            engine.pushKey(tab);
            engine.step(kFrame);
            ASSERT_FALSE(g().QuestionSelectioné.empty());
        }
        for (int f = 0; f < 20; ++f)
            engine.step(kFrame);
        if (!keyboardUp())
            continue;
        // An answer taller than the view shows its beginning; any other shows whole.
        const auto& cells = g().ReponcesSelectedToWrite;
        float lowest = 1e9f, highest = -1e9f;
        for (CareauxReponcesManager* r : cells) {
            lowest = std::min(lowest, r->node().worldRect().min.y);
            highest = std::max(highest, r->node().worldRect().max.y);
        }
        const Rect inside = screen.panel->child("View")->worldRect();
        const bool taller = highest - lowest > inside.max.y - inside.min.y;
        for (CareauxReponcesManager* r : cells) {
            if (taller && r != cells.front())
                continue;
            EXPECT_TRUE(shown(*r)) << "clue " << j << " cell " << r->ReponceNumber << " at "
                                   << r->node().worldRect().min.y;
        }
    }
}

} // namespace
} // namespace chabaka::grid::test
