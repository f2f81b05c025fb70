/*
 * Checks the ways a grid gets filled without typing, from a single hint earned with a video advert
 * to the automatic fill of whole grids, along with clearing a grid and the help that closes by
 * itself. A hint has two steps: a request arms a flag in PlayState, and the next clue tapped has
 * its answer written and disarms it. Some tests go through the button and the fake advert, others
 * set the flag directly to test the reveal alone. Delays are checked by running the engine to just
 * before and just after the moment something should change.
 */
#include "GridFixture.h"

#include "core/HelpsUsed.h"
#include "grid/AideManager.h"
#include "platform/device/Files.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollRect.h"
#include "social/GoogleAds.h"
#include "support/FakeAds.h"

namespace chabaka::grid::test {
namespace {

class Hints : public GridFixture {
protected:
    // Hides the fixture's method of the same name, calls it, then connects the hint button to the
    // fake adverts.
    void openSample(std::vector<std::string> saved = {}, bool tween = true) {
        // A fatal assertion in there only returns from that function, so the failure is looked up
        // before going on.
        GridFixture::openSample(std::move(saved), tween);
        if (HasFatalFailure())
            return;
        fakeAds.videoReady = true;
        // A test may open the sample more than once; the component is created once and used again.
        if (!googleAds) {
            googleAds = &engine.root().addChild("GoogleAds").addComponent<social::GoogleAds>();
            googleAds->adsService = &fakeAds;
        }
        screen.aide->googleAds = googleAds;
        // The main controller's hand-over, which this fixture has no controller for.
        googleAds->setAideOuPanel(g().AideOuPanel);
    }
    chabaka::test::FakeAds fakeAds;
    // Not owned: the component belongs to its node under the engine's root.
    social::GoogleAds* googleAds = nullptr;
};

TEST_F(Hints, AnArmedHintRevealsTheNextClueTappedThenDisarms) {
    openSample();
    PlayState::Sound() = 0;
    // The button's visibility is brought up to date by a frame, so one runs before it is checked.
    engine.step(kFrame);
    Node& button = screen.aide->Aide->node();
    ASSERT_TRUE(button.activeSelf());
    tap(button);
    EXPECT_TRUE(PlayState::PlayerWhantHelp());
    EXPECT_EQ(fakeAds.videos, 1);
    EXPECT_TRUE(g().AideOuPanel->activeSelf());
    // The video ends: the prompt goes a second later; the hint stays armed.
    fakeAds.finish(true);
    // 0.9 s and then 0.2 s more put the two checks on either side of the one-second delay.
    engine.runFor(0.9);
    EXPECT_TRUE(g().AideOuPanel->activeSelf());
    engine.runFor(0.2);
    EXPECT_FALSE(g().AideOuPanel->activeSelf());
    audio.clearPlayed();
    tapClue(0);
    EXPECT_EQ(letters({1, 2, 3, 4}), "كتاب");
    EXPECT_EQ(clue(0).TextCreé, "كتاب");
    EXPECT_FALSE(PlayState::PlayerWhantHelp());
    EXPECT_EQ(played("right"), 1u);
    EXPECT_FALSE(screen.keyboard->activeSelf());
    EXPECT_EQ(record().TotalCorrectCharacters, 4);
    // The next tap selects again.
    tapClue(3);
    EXPECT_TRUE(screen.keyboard->activeSelf());
}

TEST_F(Hints, RevealedAnswersAreMarkedAndRecordedBesideTheProgress) {
    openSample();
    // Flushes first, so the text returned includes changes still waiting to be saved. An
    // unreadable file gives an empty string.
    auto progressFile = [&] {
        state->flushSaves();
        auto text = files::readText(dir / "CharactersSaved.json");
        return text ? *text : std::string();
    };
    const std::string progressBefore = progressFile();
    PlayState::PlayerWhantHelp() = true;
    tapClue(0);
    ASSERT_EQ(letters({1, 2, 3, 4}), "كتاب");
    // Typed by the player: the letter colour; written by the hint: its own.
    tapClue(1);
    // Four keys complete the five slots of this answer, as the entry passes over its space.
    for (const char* k : {"م", "ن", "ه", "ل"})
        tap(key(k));
    ASSERT_EQ(cell(6).mark(), LetterMark::Right);
    EXPECT_TRUE(cell(1).revealed);
    EXPECT_FALSE(cell(6).revealed);
    EXPECT_EQ(cell(1).text->colour, d().revealedLetterColour);
    EXPECT_EQ(cell(6).text->colour, d().CurrentFontReponceColor);
    // Without this, the two colour checks above could pass with both letters looking the same.
    EXPECT_NE(d().revealedLetterColour, d().CurrentFontReponceColor);

    // The record: the clue, beside the progress file, which keeps its form.
    auto helps = loadHelpsUsed(dir / kHelpsFile);
    ASSERT_NE(helps.of(0, 0), nullptr);
    // Only clue 0 is listed: clue 1 is just as complete, but the player typed it.
    EXPECT_EQ(*helps.of(0, 0), std::vector<int32_t>{0});
    const std::string progress = progressFile();
    EXPECT_EQ(progress.find("Help"), std::string::npos);
    EXPECT_NE(progress, progressBefore);

    // Opened again, the revealed answer is still marked; a broken record is
    // kept aside and the grid opens without marks.
    g().ClearGrid();
    open();
    EXPECT_TRUE(cell(1).revealed);
    EXPECT_FALSE(cell(6).revealed);
    ASSERT_TRUE(files::writeText(dir / kHelpsFile, "{not json").ok());
    // Loading is what moves the broken file aside, so the check for the .bad copy has to follow
    // it.
    EXPECT_TRUE(loadHelpsUsed(dir / kHelpsFile).grids.empty());
    EXPECT_TRUE(std::filesystem::exists(dir / (std::string(kHelpsFile) + ".bad")));
}

TEST_F(Hints, ASkippedAdvertsPromptGoesWithTheHintAndNeverCoversAKey) {
    openSample();
    Node& line = *screen.panel->child("HintLine");
    // Two rectangles overlap when each starts before the other ends on both axes. The comparisons
    // are strict, so a prompt that only touches a key's edge does not count as covering it. Hidden
    // keys are passed over.
    auto overKeys = [this](const Node& n) {
        const Rect r = n.worldRect();
        for (const auto& k : screen.keyboard->children())
            if (k->activeInHierarchy()) {
                const Rect key = k->worldRect();
                if (r.min.x < key.max.x && key.min.x < r.max.x && r.min.y < key.max.y &&
                    key.min.y < r.max.y)
                    return true;
            }
        return false;
    };
    tapClue(3); // the keyboard is up when the hint is asked for
    ASSERT_TRUE(screen.keyboard->activeSelf());
    tap(screen.aide->Aide->node());
    fakeAds.finish(false); // skipped: the hint stays armed, and so does the prompt
    // Twice the delay that hides the prompt after a finished video, so a skipped one starting that
    // delay by mistake would show here.
    engine.runFor(2);
    ASSERT_TRUE(PlayState::PlayerWhantHelp());
    ASSERT_TRUE(g().AideOuPanel->activeSelf());
    EXPECT_FALSE(overKeys(*g().AideOuPanel));
    // Used: the prompt goes.
    tapClue(0);
    engine.step(kFrame);
    EXPECT_FALSE(PlayState::PlayerWhantHelp());
    EXPECT_FALSE(g().AideOuPanel->activeSelf());
    EXPECT_FALSE(line.activeSelf());

    // Armed again, then disarmed: gone as well.
    tap(screen.aide->Aide->node());
    fakeAds.finish(false);
    // Disarms the hint without using it; the prompt must follow the flag, not the reveal.
    g().InitializedQuestion();
    engine.step(kFrame);
    EXPECT_FALSE(g().AideOuPanel->activeSelf());

    // Armed and the grid left: nothing stays over the next grid; there the
    // armed hint shows as a line above the grid's bottom edge.
    tap(screen.aide->Aide->node());
    fakeAds.finish(true);
    // Closed before the one-second delay after the video has run out, so leaving the grid must
    // itself hide the prompt.
    app::closeGrid(screen);
    engine.step(kFrame);
    EXPECT_FALSE(g().AideOuPanel->activeSelf());
    open();
    ASSERT_TRUE(PlayState::PlayerWhantHelp());
    EXPECT_FALSE(g().AideOuPanel->activeSelf());
    EXPECT_TRUE(line.activeInHierarchy());
    engine.step(kFrame);
    // The grid's view ends at or above the top of the line, so the line covers no cells.
    EXPECT_GE(screen.scroll->node().worldRect().min.y, line.worldRect().max.y);
}

TEST_F(Hints, AHintOnAnAlreadyRightAnswerRewritesItAndDisarms) {
    openSample({"ك", "ت", "ا", "ب", "", "", "", "", "", ""});
    PlayState::Sound() = 0;
    // Without the armed hint, a tap on this complete answer would open the keyboard.
    PlayState::PlayerWhantHelp() = true;
    audio.clearPlayed();
    tapClue(0);
    EXPECT_EQ(letters({1, 2, 3, 4}), "كتاب");
    EXPECT_EQ(played("right"), 1u);
    EXPECT_FALSE(PlayState::PlayerWhantHelp());
}

TEST_F(Hints, WithSoundOffAHintStillConsumesItsRequest) {
    openSample();
    PlayState::PlayerWhantHelp() = true;
    tapClue(5);
    // Both cells also belong to longer answers: cell 3 is the third letter of clue 0, cell 8 the
    // third of clue 1.
    EXPECT_EQ(letters({3, 8}), "اه");
    EXPECT_FALSE(PlayState::PlayerWhantHelp());
    // The keyboard opening, rather than a second reveal, shows that the request was used up
    // although no sound played.
    tapClue(0);
    EXPECT_TRUE(screen.keyboard->activeSelf());
    EXPECT_EQ(audio.played().size(), 0u);
}

TEST_F(Hints, TheButtonFollowsConnectivityAndVideoReadiness) {
    openSample();
    bool online = true;
    // Captured by reference, so changing the local variable below switches the connection.
    screen.aide->connected = [&] { return online; };
    Node& button = screen.aide->Aide->node();
    engine.step(kFrame);
    EXPECT_TRUE(button.activeSelf());
    EXPECT_TRUE(screen.aide->Aide->interactable());
    fakeAds.videoReady = false;
    engine.step(kFrame);
    EXPECT_FALSE(button.activeSelf());
    // Called directly because the hidden button cannot be tapped; with no video ready, the request
    // must not arm a hint.
    screen.aide->RequestAide();
    EXPECT_FALSE(PlayState::PlayerWhantHelp());
    // The video is still not ready here, so being offline takes precedence: the button returns,
    // but disabled, instead of staying hidden.
    online = false;
    engine.step(kFrame);
    EXPECT_TRUE(button.activeSelf());
    EXPECT_FALSE(screen.aide->Aide->interactable());
    EXPECT_FALSE(screen.aide->ChildAide->activeSelf());
}

TEST_F(Hints, FillAutomaticallyRevealsWithoutEverOpeningTheKeyboard) {
    openSample();
    state->fillAuto = FillAuto::Yes;
    for (int j = 0; j < 6; ++j) {
        tapClue(j);
        EXPECT_FALSE(screen.keyboard->activeSelf());
    }
    // The six answers have 4 + 4 + 2 + 2 + 2 + 2 = 16 letters, but six cells are shared by two
    // clues, and each cell counts once.
    EXPECT_EQ(record().TotalCorrectCharacters, 10);
}

TEST_F(Hints, FillAllNowSolvesTheGridAndTurnsTheAutomaticFillOn) {
    openSample();
    d().FillAllNow();
    // Filling everything also leaves the automatic mode on, beyond the grid just solved.
    EXPECT_EQ(state->fillAuto, FillAuto::Yes);
    EXPECT_EQ(record().TotalCorrectCharacters, 10);
    EXPECT_EQ(record().TotalCharacters, 10);
    EXPECT_EQ(letters({1, 2, 3, 4}), "كتاب");
}

TEST_F(Hints, AutomaticFillStopsAtTheFirstMissingStageButton) {
    setContent({sampleGrid(), sampleGrid()});
    // Two stage buttons that open grid 0 and 1 of the level.
    Node& stages = engine.root().addChild("Stages");
    for (int i = 0; i < 2; ++i) {
        auto& b = stages.addChild("Stage" + std::to_string(i)).addComponent<ui::Button>();
        // The index is captured by value, since the listener runs after the loop has ended.
        b.onClick.addSceneListener([this, i] { app::openGrid(screen, 0, i, false); });
        d().sliders.push_back(&b);
    }
    d().AutomaticFill();
    EXPECT_EQ(state->ads, Ads::No);
    // One grid takes 18 seconds in all; the extra 0.1 carries the run past the last step.
    engine.runFor(4 + 3 + 1 + 5 + 5 + 0.1);
    EXPECT_EQ(record(0).TotalCorrectCharacters, 10);
    EXPECT_EQ(stagesCalls, 1);
    engine.runFor(4 + 3 + 1 + 5 + 5 + 0.1);
    EXPECT_EQ(record(1).TotalCorrectCharacters, 10);
    EXPECT_EQ(stagesCalls, 2);
    // There is no third button, and 30 seconds is longer than a whole round, so another one would
    // have raised the count.
    engine.runFor(30);
    EXPECT_EQ(stagesCalls, 2);
}

TEST_F(Hints, ClearingAFinishedGridAsksFirstThenCountsZeroAndSaves) {
    openSample({"ك", "ت", "ا", "ب", "م", "ن", "ه", "ل", "ي", "د"}, false);
    ASSERT_EQ(record().TotalCorrectCharacters, 10);
    // The clear button asks first; cancelled, nothing goes.
    Node& confirm = *screen.panel->child("ConfirmClear");
    tap(*screen.panel->find("TopBar/Clear"));
    ASSERT_TRUE(confirm.activeSelf());
    EXPECT_EQ(record().TotalCorrectCharacters, 10);
    tap(*confirm.find("Card/No"));
    EXPECT_FALSE(confirm.activeSelf());
    EXPECT_EQ(letters({1, 2, 3, 4}), "كتاب");
    tap(*screen.panel->find("TopBar/Clear"));
    tap(*confirm.find("Card/Yes"));
    EXPECT_FALSE(confirm.activeSelf());
    EXPECT_EQ(record().TotalCorrectCharacters, 0);
    EXPECT_EQ(letters({1, 2, 3, 4}), "....");
    // Clearing empties the entries but keeps the list at ten, one for each letter cell.
    const std::vector<std::string> empty(10);
    EXPECT_EQ(record().CharactersSaved.get(), empty);
    state->flushSaves();
    auto saved = files::readText(dir / "CharactersSaved.json");
    ASSERT_TRUE(saved.ok());
    // The search text has no space after the colon, so it depends on the file being written in
    // compact form.
    EXPECT_NE(saved->find("\"TotalCorrectCharacters\":0"), std::string::npos);
}

TEST_F(Hints, InfoBubbleAndHintPromptCloseOnTheirOwn) {
    openSample();
    tapClue(0);
    tap(*screen.panel->find("TopBar/Info"));
    Node& bubble = *d().InfoToClickQuestion;
    EXPECT_TRUE(bubble.activeSelf());
    // A short help: what to touch, what the star and the cross do.
    const std::string help = d().InfoToClickQuestionText->text;
    for (const char* part : {"\u062A\u0639\u0631\u064A\u0641", "\u2605", "\u2715"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
    // 5.8 s and then 0.3 s more bracket a six-second display. When it ends, the entry opened by
    // the first tap must be closed too.
    engine.runFor(5.8);
    EXPECT_TRUE(bubble.activeSelf());
    engine.runFor(0.3);
    EXPECT_FALSE(bubble.activeSelf());
    EXPECT_FALSE(screen.keyboard->activeSelf());
    EXPECT_FALSE(screen.strip->activeSelf());

    // Shown this way, without an advert, the prompt lasts three seconds of its own, checked at 2.9
    // and 3.1.
    g().HelpOu();
    EXPECT_TRUE(g().AideOuPanel->activeSelf());
    engine.runFor(2.9);
    EXPECT_TRUE(g().AideOuPanel->activeSelf());
    engine.runFor(0.2);
    EXPECT_FALSE(g().AideOuPanel->activeSelf());
}

} // namespace
} // namespace chabaka::grid::test
