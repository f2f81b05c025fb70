// The grid of the day, of the week, the random draw and the grid opener.
#include "GameFixture.h"

#include "core/CellKinds.h"
#include "platform/engine/Node.h"

#include <set>

namespace chabaka::menus::test {
namespace {

// Checks the ways into a grid other than walking the list: the last grid of the content, the one
// seven from a level's end, a random unfinished one, and the opener that prepares a grid's record.
// The first two tests call the selection functions on bare content and progress. The ModesTest
// cases mostly tap the menu's buttons, then read the shared level and grid numbers, the mode and
// the panels. After a tap that opens a grid, waitPlayable has to run before the grid's state is
// read. Indexes count from 0, but the random draw starts at grid 1.
TEST(GridOfTheDayAndWeek, PickedFromTheEndOfTheContent) {
    struct Case {
        std::vector<int> levels;
        // The day's grid is the last of the last level. The week's is the seventh from the end,
        // looked for from the last level backwards past levels with fewer than seven grids: for
        // 101, 101, 3 the last level is too short, so it is 101 - 7 = 94 of level 1. For 20, 6, 6
        // both later levels are too short and level 0 does not count, so there is none.
        std::optional<GridRef> day, week;
    } cases[] = {
        {{101, 12}, GridRef{1, 11}, GridRef{1, 5}}, {{101, 101, 3}, GridRef{2, 2}, GridRef{1, 94}},
        {{5}, GridRef{0, 4}, std::nullopt}, // level 0 is never the week's
        {{20, 6, 6}, GridRef{2, 5}, std::nullopt},  {{}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const ChabakaData content = contentOf(c.levels);
        EXPECT_EQ(gridOfTheDay(content), c.day) << c.levels.size();
        EXPECT_EQ(gridOfTheWeek(content), c.week) << c.levels.size();
    }
}

TEST(RandomDraw, OnlyUnfinishedGridsInRangeThatExist) {
    // Level 0 short of 101 grids, level 1 the last with 5: ranges 1..100 and 1..3.
    const ChabakaData content = contentOf({8, 5});
    PlayerData progress = makeProgressTemplate(2, 8);
    // The records are fitted to the content before finish runs, because finish dereferences what
    // findChabakaInfo returns without checking it.
    fitProgressToContent(progress, content);
    auto finish = [&](int l, int g) {
        ChabakaInfo& r = *findChabakaInfo(progress, l, g);
        // The four letter slots stay empty; equal totals of 4 are enough for the draw to take the
        // grid as finished.
        r.CharactersSaved = std::vector<std::string>(4);
        r.TotalCharacters = r.TotalCorrectCharacters = 4;
    };
    finish(0, 3);
    finish(1, 2);
    // Level 0 has grids 0 to 7: 0 is out of range and 3 is finished, which leaves six. Level 1
    // stops at 3, so grid 4 stays out although it exists, and 2 is finished, which leaves two.
    const std::vector<GridRef> expected{{0, 1}, {0, 2}, {0, 4}, {0, 5},
                                        {0, 6}, {0, 7}, {1, 1}, {1, 3}};
    EXPECT_EQ(randomCandidates(content, progress), expected);

    // The fixed seed repeats the same draws on every run. 500 draws over 8 candidates are plenty
    // to reach them all, so the size of the set shows that none is left out.
    std::mt19937 rng(7);
    std::set<std::pair<int, int>> seen;
    for (int i = 0; i < 500; ++i) {
        const auto g = drawRandomGrid(content, progress, rng);
        ASSERT_TRUE(g);
        EXPECT_NE(std::find(expected.begin(), expected.end(), *g), expected.end());
        seen.insert({g->level, g->grid});
    }
    EXPECT_EQ(seen.size(), expected.size());

    // This uses up the last candidates. The draw must come back empty even though grid 0 of both
    // levels and grid 4 of level 1 are still unfinished.
    for (const GridRef& g : expected)
        finish(g.level, g.grid);
    EXPECT_FALSE(drawRandomGrid(content, progress, rng));
}

class ModesTest : public GameFixture {};

TEST_F(ModesTest, GridOfTheDayOpensTheLastGridAndLabelsItsState) {
    start({{40, 12}, 40});
    // Both labels are Arabic presentation forms stored in display order, last letter first. The
    // same words in ordinary letters would not compare equal.
    const std::string empty = "ﻡﻮﻴﻟﺍ ﺔﻜﺒﺷ ﺐﻌﻟﺇ";
    const std::string filled = "ﺎﻘﺑﺎﺳ ﺔﺌﺒﻌﻣ ﻡﻮﻴﻟﺍ ﺔﻜﺒﺷ";
    EXPECT_EQ(scene->today->text->text, empty);
    tap(scene->today->node());
    EXPECT_EQ(PlayState::LevelNumber(), 1);
    EXPECT_EQ(PlayState::ChabakaNumber(), 11);
    EXPECT_EQ(state->typeChabaka, TypeChabaka::Today);
    EXPECT_FALSE(shown(scene->menu));
    waitPlayable();
    EXPECT_TRUE(scene->grid.grid->playable());
    EXPECT_TRUE(scene->grid.grid->We_Can_Show_Tween);

    // The record is completed while the grid is open, and the label is read again only after the
    // return to the menu.
    finish(1, 11);
    d().Chabaka_To_Menu();
    EXPECT_EQ(scene->today->text->text, filled);
    tap(scene->today->node());
    waitPlayable();
    EXPECT_FALSE(scene->grid.grid->We_Can_Show_Tween); // finished again: no win panel
}

TEST_F(ModesTest, GridOfTheWeekShowsItsStageOpenAndScrollsToIt) {
    start({{40, 12}, 40});
    // 12 - 7 = 5. Unlike the grid of the day, this tap stops at the stage list; the grid itself
    // opens with a second tap, on its stage.
    tap(scene->week->node());
    EXPECT_EQ(state->typeChabaka, TypeChabaka::Weak);
    EXPECT_EQ(PlayState::LevelNumber(), 1);
    EXPECT_EQ(PlayState::ChabakaNumber(), 5);
    EXPECT_TRUE(shown(scene->stages));
    EXPECT_FALSE(shown(scene->menu));
    EXPECT_EQ(d().LastStageClicked, &stage(5));
    EXPECT_TRUE(stage(5).opened); // whatever its lock
    EXPECT_EQ(scene->mover->target, &stage(5));
    // There are 40 buttons but level 1 has 12 grids: 1 to 11 are active, button 0 stays hidden,
    // and those from 12 up have no grid to stand for.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(stage(i).node().activeSelf(), i >= 1 && i < 12) << i;
    engine.step(kFrame);
    EXPECT_FALSE(scene->mover->go);
    tap(stage(5).node());
    waitPlayable();
    EXPECT_TRUE(scene->grid.grid->playable());
}

TEST_F(ModesTest, AWeekGridThatTheListLeavesOutIsStillShownToPlay) {
    start({{40, 7}, 40}); // the week's grid is grid 0 of level 1
    tap(scene->week->node());
    ASSERT_EQ(PlayState::ChabakaNumber(), 0);
    EXPECT_TRUE(shown(&stage(0).node()));
    EXPECT_TRUE(stage(0).opened);
    // Counted after the level's last grid, never as 0: on its stage, the grid's title, the report.
    EXPECT_EQ(stage(0).numberText->text, "7");
    // The name is in ordinary Arabic letters in reading order, unlike the labels of the day's
    // button.
    EXPECT_EQ(stage(0).nameText->text, "\u0634\u0628\u0643\u0629 7");
    EXPECT_EQ(stage(1).numberText->text, "1");
    tap(stage(0).node());
    waitPlayable();
    EXPECT_TRUE(scene->grid.grid->playable());
    engine.step(kFrame);
    // The level is shown counted from 1, so level index 1 reads as 2.
    EXPECT_EQ(scene->grid.title->text, "2 - 7");
    d().Send_Error();
    ASSERT_NE(d().Chabaka_NumberText, nullptr);
    EXPECT_EQ(d().Chabaka_NumberText->text, "7");
    EXPECT_EQ(d().Level_NumberText->text, "2");
}

TEST_F(ModesTest, NoGridOfTheWeekOnlyShowsTheWaitingIndicator) {
    // The only level is level 0, which cannot supply the week's grid, so the tap leaves the mode
    // and the menu as they were.
    start({{5}, 5});
    tap(scene->week->node());
    EXPECT_TRUE(scene->week->sliderObject->activeSelf());
    EXPECT_TRUE(shown(scene->menu));
    EXPECT_FALSE(shown(scene->stages));
    EXPECT_EQ(state->typeChabaka, TypeChabaka::All);
    d().Play_All();
    d().HomeBlocPanel();
    EXPECT_FALSE(scene->week->sliderObject->activeSelf());
}

TEST_F(ModesTest, RandomGridOpensAnUnfinishedOneOrSaysNoneIsLeft) {
    start({{40, 5}, 40});
    scene->random->rng.seed(3);
    tap(scene->random->node());
    EXPECT_EQ(state->typeChabaka, TypeChabaka::Random);
    EXPECT_NE(PlayState::ChabakaNumber(), 0);
    // Level 1 has 5 grids and its range ends at 3, so its grid 4 must not come up.
    EXPECT_FALSE(PlayState::LevelNumber() == 1 && PlayState::ChabakaNumber() == 4);
    EXPECT_FALSE(shown(scene->menu));
    waitPlayable();
    EXPECT_TRUE(scene->grid.grid->We_Can_Show_Tween);
    d().Chabaka_To_Menu();

    // The bounds fit the larger level. Level 1 is shorter, so the lookup passes over slots without
    // a record before finish is called.
    for (int l = 0; l < 2; ++l)
        for (int g = 0; g < 40; ++g)
            if (findChabakaInfo(state->playerData, l, g))
                finish(l, g);
    tap(scene->random->node());
    EXPECT_TRUE(shown(scene->menu));
    EXPECT_TRUE(shown(scene->random->noneLeft));
    EXPECT_FALSE(shown(scene->grid.panel));
    engine.runFor(2.1);
    EXPECT_FALSE(shown(scene->random->noneLeft));
}

TEST_F(ModesTest, OpenerPreparesANewRecordOnce) {
    start({{3}, 3});
    // A reference into the live content, so the cells written below are the ones the opener works
    // from.
    Chabaka& grid = state->chabakaData.level[0].chabaka[1];
    // 81 cells, 30 of them holding no letter (the thirteen codes, "s" and "s2" included).
    const std::vector<std::string> none{"A",  "B",  "C", "QNA", "QNB", "QNAA", "QNBB",
                                        "KK", "kk", "s", "S",   "s2",  "S2"};
    grid.TypeCareau.clear();
    // The first 30 cells run through the 13 codes twice and then take the first 4 again. The other
    // 81 - 30 = 51 hold a letter, which is the size the record must get.
    for (int i = 0; i < 81; ++i)
        grid.TypeCareau.push_back(i < 30 ? none[static_cast<std::size_t>(i) % none.size()] : "R1");
    grid.HorizontalCareaux = grid.VerticalCareaux = 9;
    ChabakaInfo& r = record(0, 1);
    r = ChabakaInfo{};
    PlayState::LevelNumber() = 0;
    PlayState::ChabakaNumber() = 1;

    RdmPref& opener = *scene->opener;
    opener.instintiateCareaux = nullptr; // the record only, no build
    opener.SetupPref();
    ASSERT_TRUE(r.CharactersSaved.present());
    EXPECT_EQ(r.TotalCharacters, 51);
    EXPECT_EQ(r.TotalCorrectCharacters, 0);
    ASSERT_EQ(r.CharactersSaved.size(), 51u);
    for (const auto& c : r.CharactersSaved)
        EXPECT_EQ(c, "");
    EXPECT_TRUE(shown(scene->settingMenu) || scene->settingMenu->activeSelf());

    r.CharactersSaved.set()[0] = "x";
    r.TotalCorrectCharacters = 1;
    // This is a copy, since r refers to the record itself. The second SetupPref must leave the x
    // and the count of 1 alone instead of starting the record over.
    const ChabakaInfo before = r;
    opener.SetupPref();
    EXPECT_EQ(r, before);
}

} // namespace
} // namespace chabaka::menus::test
