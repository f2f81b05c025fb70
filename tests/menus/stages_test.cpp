// Stage buttons: score and stars, the lock rule in any refresh order, the
// count-up after a grid with its unlock and advert, and the list's scroll.
#include "GameFixture.h"

#include "platform/ui/Image.h"
#include "platform/ui/ScrollRect.h"

#include <algorithm>

namespace chabaka::menus::test {
namespace {

// Plays the stage list in a running scene: progress is mostly written straight into the records,
// the list is opened or left through the director, and the buttons' fields are read back. The
// delays are game time, so checks often sit just before and just after a limit, such as 0.95 s and
// 1.05 s around the 1 s wait for an unlock. Whether an advert can appear depends on the fake ads
// being ready at that moment, so where a test sets that flag is part of its setup. A level's list
// must be open before its buttons are read.
class StagesTest : public GameFixture {
protected:
    void showLevel0() {
        d().Play_All();
        d().Bloc1Selected();
        engine.step(kFrame);
    }
    // Counts by each star's own active flag, so a star under a hidden parent still counts. The sum
    // tells how many are lit, not which.
    int stars(int i) {
        StageManager& s = stage(i);
        return int(s.Start1->activeSelf()) + int(s.Start2->activeSelf()) +
               int(s.Start3->activeSelf());
    }
    std::string text(int i) { return stage(i).points->text; }
};

TEST(StageScore, TruncatedPercentOfCorrectLetters) {
    // 37 of 40 is 92.5 %, and the fraction is dropped rather than rounded.
    EXPECT_EQ(stageScore(40, 37), 92);
    EXPECT_EQ(stageScore(40, 40), 100);
    EXPECT_EQ(stageScore(3, 1), 33);
    // A total of 0 must give 0 without a division.
    EXPECT_EQ(stageScore(0, 0), 0);
    EXPECT_EQ(stageScore(0, 5), 0); // never opened: neither started nor complete
    EXPECT_EQ(stageScore(40, 0), 0);
}

TEST_F(StagesTest, PlayingALevelThroughItsStageListOpensTheNextBloc) {
    start({{4, 4}, 4});
    ads.interstitialReady = false;
    tap("Game/Menu/Buttons/Play");
    tap("Game/Blocs/View/Content/Bloc1");
    engine.runFor(0.2);
    // Grid 0 is never played: the list holds grids 1 to 3, the first one open.
    EXPECT_FALSE(stage(0).node().activeSelf());
    ASSERT_TRUE(stage(1).opened);
    // Each pass needs the one before: stage g can be tapped because the count-up of g - 1 has
    // unlocked it. The asserts stop at the first broken link, since the later taps would then mean
    // nothing.
    for (int g = 1; g <= 3; ++g) {
        ASSERT_TRUE(stage(g).opened) << g;
        tap(stage(g).node());
        waitPlayable();
        ASSERT_TRUE(scene->grid.grid->playable()) << g;
        solveOnScreen();
        ASSERT_TRUE(isComplete(record(0, g))) << g;
        engine.runFor(6); // the win panel comes in
        tap(*scene->winPanel->child("BackPanel")->child("Next"));
        ASSERT_TRUE(shown(scene->stages)) << g;
        // The tests below allow about 2.2 s for the count-up, 1 s before the unlock and 1.5 s for
        // its animation, 4.7 s together.
        engine.runFor(5); // count-up, unlock, its end
    }
    tap("Game/Stages/TopBar/Back");
    engine.runFor(1); // the bloc counts its stages
    // Grid 0 was never played, yet the bloc reaches 100 %: it doesn't count towards the total.
    EXPECT_EQ(scene->blocButtons[0]->Conter->text, "100 %");
    EXPECT_TRUE(scene->blocButtons[1]->opened);
    tap("Game/Blocs/View/Content/Bloc2");
    EXPECT_TRUE(shown(scene->stages));
    // Level numbers start at 0, so the second bloc is level 1.
    EXPECT_EQ(PlayState::LevelNumber(), 1);
    EXPECT_TRUE(stage(1).opened);
}

TEST_F(StagesTest, ScoreStarsAndTheNextStageFollowTheProgress) {
    start();
    // 92 % lies between the marks for two stars (50) and three (100), and short of the 100 that
    // opens stage 2.
    setScore(0, 1, 40, 37);
    setScore(0, 3, 10, 2);  // 20: one star
    setScore(0, 4, 10, 5);  // 50: two
    setScore(0, 5, 10, 10); // 100: three, and the next opens
    setScore(0, 7, 0, 0);   // opened never: locked
    showLevel0();
    EXPECT_EQ(text(1), "92%");
    EXPECT_EQ(stars(1), 2);
    EXPECT_FALSE(stage(2).opened);
    EXPECT_EQ(stars(3), 1);
    EXPECT_EQ(stars(4), 2);
    EXPECT_EQ(stars(5), 3);
    EXPECT_EQ(text(5), "100%");
    // Stage 6 was given no score here; it is open because stage 5 before it is at 100 %.
    EXPECT_TRUE(stage(6).opened);
    EXPECT_EQ(text(6), "0%");
    // Stage 6 before it is at 0 %, and its own total of 0 means it was never opened, so neither
    // reason to be open holds.
    EXPECT_FALSE(stage(7).opened);

    engine.step(kFrame); // the appearance follows the lock every frame
    EXPECT_EQ(stage(1).MyImage->sprite, art.find("StageOn"));
    EXPECT_EQ(stage(2).MyImage->sprite, art.find("StageOff"));
    EXPECT_TRUE(stage(2).Locker->activeSelf());
    EXPECT_FALSE(stage(2).pointsParent->activeSelf());
    EXPECT_FALSE(stage(1).Locker->activeSelf());
    EXPECT_TRUE(stage(1).pointsParent->activeSelf());
}

TEST_F(StagesTest, LockRuleDoesNotDependOnRefreshOrder) {
    start();
    showLevel0();
    // Reads the flags in the order of the scene's own list, whatever order the refreshes ran in,
    // so two results can be compared as whole vectors.
    auto opened = [this] {
        std::vector<bool> out;
        for (StageManager* s : scene->stageButtons)
            out.push_back(s->opened);
        return out;
    };
    // Nothing played: only the stage with ChabakaN 1 is open, at 0 %.
    EXPECT_TRUE(stage(1).opened);
    EXPECT_EQ(text(1), "0%");
    EXPECT_FALSE(stage(0).opened);
    EXPECT_FALSE(stage(2).opened);

    finish(0, 1);
    finish(0, 2);
    // A copy, because the reversal below must not disturb the scene's list that opened() walks.
    std::vector<StageManager*> order = scene->stageButtons;
    for (StageManager* s : order)
        s->refresh();
    const auto forward = opened();
    // Reversed, a stage is refreshed before the predecessor its lock depends on.
    std::reverse(order.begin(), order.end());
    for (StageManager* s : order)
        s->refresh();
    EXPECT_EQ(opened(), forward);
    EXPECT_TRUE(forward[2]);
    EXPECT_TRUE(forward[3]);  // after a stage at 100 %
    EXPECT_FALSE(forward[4]); // after one at 0 %
}

TEST_F(StagesTest, CountUpAfterAFinishedGridThenUnlockThenAdvert) {
    start();
    showLevel0();
    // Kept unready while the grid is left, so that the advert counted at the end is the stage's
    // own.
    ads.interstitialReady = false;
    tap(stage(1).node());
    waitPlayable();
    ASSERT_TRUE(scene->grid.grid->playable());
    ChabakaInfo& r = record(0, 1);
    r.TotalCorrectCharacters = r.TotalCharacters; // finished in the grid
    audio.clearPlayed();
    d().Chabaka_To_Stages();
    audio.clearPlayed(); // the click
    ASSERT_TRUE(stage(1).animating());

    const std::string star = audio.clips().star->name;
    const std::string unlock = audio.clips().unlock->name;
    // Starts with the text shown before the first step, which must already be "1%". The loop adds
    // a text when it changes, so a full count gives 100 entries.
    std::vector<std::string> seen{text(1)};
    std::string litAt[3]; // the count shown when each star lit
    // Quarter frames keep two percent steps from falling between two samples. The guard ends the
    // loop should the animation never stop.
    for (int guard = 0; guard < 2000 && stage(1).animating(); ++guard) {
        engine.step(kFrame / 4);
        if (seen.back() != text(1))
            seen.push_back(text(1));
        const int lit = stars(1);
        for (int k = 0; k < lit; ++k)
            if (litAt[k].empty())
                litAt[k] = text(1);
    }
    EXPECT_EQ(litAt[0], "20%");
    EXPECT_EQ(litAt[1], "50%");
    EXPECT_EQ(litAt[2], "100%");
    // An assert, since the loop below indexes 100 entries.
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], std::to_string(i + 1) + "%");
    EXPECT_EQ(audio.count(star), 3u);
    EXPECT_FALSE(stage(2).opened) << "the unlock waits 1 s";

    ads.interstitialReady = true;
    // 0.95 s is just short of the 1 s wait; the next 0.1 s passes it.
    engine.runFor(0.95);
    EXPECT_FALSE(stage(2).unlockAnimation->activeSelf());
    engine.runFor(0.1);
    EXPECT_TRUE(stage(2).opened);
    EXPECT_TRUE(stage(2).unlockAnimation->activeSelf());
    EXPECT_EQ(audio.count(unlock), 1u);
    EXPECT_EQ(ads.interstitials, 0);

    // Now 2.5 s after the count-up, with the animation still on. The next 0.1 s covers its end,
    // and the advert must come there and not earlier.
    engine.runFor(1.45);
    EXPECT_TRUE(stage(2).unlockAnimation->activeSelf());
    EXPECT_EQ(ads.interstitials, 0);
    engine.runFor(0.1);
    EXPECT_FALSE(stage(2).unlockAnimation->activeSelf());
    // With the clicked stage forgotten, a later visit to the list has nothing to replay.
    EXPECT_EQ(d().LastStageClicked, nullptr);
    EXPECT_EQ(ads.interstitials, 1);
}

TEST_F(StagesTest, TheAdvertOfLeavingWaitsForTheCountUpAndTheUnlock) {
    start();
    showLevel0();
    // Ready from the start, unlike in the test above, so an advert shown too early would be
    // counted.
    ads.interstitialReady = true;
    tap(stage(1).node());
    waitPlayable();
    ChabakaInfo& r = record(0, 1);
    r.TotalCorrectCharacters = r.TotalCharacters;
    d().Chabaka_To_Stages();
    EXPECT_EQ(ads.interstitials, 0) << "not over the count-up";
    for (int guard = 0; guard < 2000 && stage(1).animating(); ++guard)
        engine.step(kFrame / 4);
    engine.runFor(1.05); // the unlock
    ASSERT_TRUE(stage(2).unlockAnimation->activeSelf());
    EXPECT_EQ(ads.interstitials, 0) << "nor over the unlock";
    engine.runFor(1.5);
    EXPECT_FALSE(stage(2).unlockAnimation->activeSelf());
    EXPECT_EQ(ads.interstitials, 1) << "one advert, once they are over";

    // A grid left with nothing to count shows it at once, as before (and the
    // stage's own after its empty count-up).
    tap(stage(2).node());
    waitPlayable();
    d().Chabaka_To_Stages();
    // No frame runs between leaving and this check, so both adverts come within the call: 1 from
    // before plus 2 makes 3.
    EXPECT_EQ(ads.interstitials, 3);
}

TEST_F(StagesTest, AnInterruptedCountUpReplaysAndStillUnlocks) {
    start();
    showLevel0();
    tap(stage(1).node());
    waitPlayable();
    ChabakaInfo& r = record(0, 1);
    r.TotalCorrectCharacters = r.TotalCharacters;
    d().Chabaka_To_Stages();
    // Leaves in the middle of the count-up, which takes about 2.2 s.
    engine.runFor(0.5);
    d().Stages_To_Type(); // away before the unlock
    engine.runFor(3);
    // 0.5 s and 3 s make 3.5 s, longer than the count-up and the 1 s wait together, so the unlock
    // would have come had they gone on while the list was closed.
    EXPECT_FALSE(stage(2).opened);
    d().Bloc1Selected();
    // The count-up starts again from the beginning, then comes the 1 s wait with a little to
    // spare.
    engine.runFor(2.2 + 1.1);
    EXPECT_TRUE(stage(2).opened);
    engine.runFor(1.6);
    EXPECT_EQ(d().LastStageClicked, nullptr);
    // From now on the predecessor rule alone keeps it open.
    d().Stages_To_Type();
    d().Bloc1Selected();
    EXPECT_TRUE(stage(2).opened);
    EXPECT_FALSE(stage(1).animating());
}

TEST_F(StagesTest, LeftAtZeroOnlyStageOneShowsAnAdvert) {
    start();
    showLevel0();
    ads.interstitialReady = true;
    // Stage 1 left at 0 %: no count-up; one advert on leaving, one from the stage.
    tap(stage(1).node());
    waitPlayable();
    d().Chabaka_To_Stages();
    engine.runFor(0.5);
    EXPECT_FALSE(stage(1).animating());
    EXPECT_EQ(text(1), "0%");
    EXPECT_EQ(ads.interstitials, 2);

    // Stage 1 finished meanwhile: its count-up replays and opens stage 2.
    finish(0, 1);
    d().Stages_To_Type();
    d().Bloc1Selected();
    engine.runFor(5);
    ASSERT_TRUE(stage(2).opened);
    // The replay above may have shown adverts of its own, so the rest is counted from here.
    const int before = ads.interstitials;
    // Stage 2 left at 0 % while its predecessor is no longer finished: it locks, nothing more.
    tap(stage(2).node());
    waitPlayable();
    ASSERT_TRUE(scene->grid.grid->playable());
    // Taken back while grid 2 is open: on return stage 2 has neither a finished predecessor nor a
    // score of its own.
    record(0, 1).TotalCorrectCharacters = 0;
    d().Chabaka_To_Stages();
    engine.runFor(0.5);
    EXPECT_FALSE(stage(2).opened);
    EXPECT_FALSE(stage(2).animating());
    EXPECT_EQ(ads.interstitials - before, 1); // leaving only
}

TEST_F(StagesTest, NoAdvertWhenAdsAreOff) {
    start();
    showLevel0();
    tap(stage(1).node());
    waitPlayable();
    // One letter is enough for a score above 0, so there is something to count up.
    record(0, 1).TotalCorrectCharacters = 1;
    state->ads = Ads::No;
    d().Chabaka_To_Stages();
    // Made ready so that the missing advert is due to the setting and not to an empty stock.
    ads.interstitialReady = true;
    engine.runFor(3);
    EXPECT_EQ(ads.interstitials, 0);
    // Computed from the record because the letter total depends on the grid; with 40 letters it
    // would be "2%".
    EXPECT_EQ(text(1), std::to_string(stageScore(record(0, 1).TotalCharacters, 1)) + "%");
}

TEST_F(StagesTest, ScrollMoverFindsTheNextStageToPlay) {
    start();
    showLevel0();
    // Past the 1 s wait, so the empty target is the outcome of a search and not of its delay.
    engine.runFor(1.2);
    EXPECT_EQ(scene->mover->search(), nullptr);
    EXPECT_EQ(scene->mover->target, nullptr);

    for (int g = 1; g <= 5; ++g)
        finish(0, g);
    // Started but not finished, 50 %: the stage to go on with.
    setScore(0, 6, 4, 2);
    d().Stages_To_Type();
    d().Bloc1Selected();
    engine.runFor(0.9);
    EXPECT_EQ(scene->mover->target, nullptr) << "the search waits 1 s";
    engine.runFor(0.2);
    EXPECT_EQ(scene->mover->target, &stage(6));
    // Brought to the view's origin.
    ui::ScrollRect& scroll = *scene->mover->scrollRect;
    // The button's centre in the scroll view's own coordinates, where y = 0 is the origin; one
    // unit of tolerance is left.
    const auto at = scroll.node().canvasToLocal(stage(6).node().worldCenter());
    ASSERT_TRUE(at.has_value());
    EXPECT_NEAR(at->y, 0, 1);

    d().Stages_To_Type();
    EXPECT_EQ(scene->mover->target, nullptr);
}

// Level 1 has 40 grids, so buttons 40 to 100 are hidden but still hold 100 from level 0. A search
// that trusted their scores would run past stage 39.
TEST_F(StagesTest, ScrollMoverIgnoresButtonsHiddenBeyondTheLevel) {
    start({{101, 40}, 101});
    for (int l = 0; l < 2; ++l)
        for (int g = 0; g < (l == 0 ? 101 : 40); ++g)
            finish(l, g);
    showLevel0();
    EXPECT_EQ(scene->mover->search(), &stage(100));
    d().Stages_To_Type();
    d().Bloc2Selected();
    engine.step(kFrame);
    EXPECT_EQ(stage(40).ScoreValue, 100) << "a hidden button keeps the other level's score";
    EXPECT_EQ(scene->mover->search(), &stage(39));
    // Button 40 exists but lies beyond the level, so stage 39 has no next one.
    EXPECT_EQ(stage(39).next(), nullptr);
}

// With all three at 100 % nothing is left to open, and the search gives the last stage instead of
// nullptr.
TEST_F(StagesTest, ScrollMoverTakesTheLastStageItselfAtFull) {
    start({{3, 3}, 3});
    for (int g = 0; g < 3; ++g)
        finish(0, g);
    showLevel0();
    EXPECT_EQ(scene->mover->search(), &stage(2));
}

} // namespace
} // namespace chabaka::menus::test
