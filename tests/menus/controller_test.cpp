// The main controller: the week rule, the home button's target, bloc
// opening, leaving the grid screen, the overlay toggles.
#include "GameFixture.h"

#include "app/KeyNavigation.h"
#include "core/LocalFiles.h"
#include "platform/device/Files.h"
#include "support/Watchdog.h"
#include "ui/StatusLine.h"

#include <chrono>
#include <thread>

#include "platform/device/DataFolder.h"
#include "platform/ui/Button.h"
#include "ui/PanelTweens.h"

namespace chabaka::menus::test {
namespace {

// The expected numbers follow from (days since 1 January + weekday of 1 January, Sunday as 0) / 7,
// rounded down, plus 1. For 19 April 2026 that is (108 + 4) / 7 = 16, so week 17; the day before
// gives 111 / 7, so week 16.
TEST(WeekOfYear, SundayWeeksWithWeekOneHoldingTheFirstOfJanuary) {
    struct Case {
        CivilDate date;
        int week;
    } cases[] = {
        {{2026, 1, 1}, 1},    {{2026, 1, 3}, 1},    {{2026, 1, 4}, 2}, // 1 Jan 2026 is a Thursday
        {{2026, 4, 18}, 16},  {{2026, 4, 19}, 17},                     // the rating threshold
        {{2023, 1, 1}, 1},    {{2023, 1, 8}, 2},                       // a year starting on Sunday
        {{2024, 3, 1}, 9},    {{2024, 12, 31}, 53},                    // leap year
        {{2000, 12, 31}, 54},                                          // leap, 1 Jan a Saturday
    };
    for (const Case& c : cases)
        EXPECT_EQ(weekOfYear(c.date), c.week)
            << c.date.year << "-" << c.date.month << "-" << c.date.day;
}

// Home is pressed by a real tap on the button, so a test runs whatever action was bound to it last
// instead of naming the action itself.
class ControllerTest : public GameFixture {
protected:
    // Opens stage `i` of level 0 from the main menu and waits for the grid.
    void pressHome() { tap(scene->homeButton->node()); }
};

TEST_F(ControllerTest, HomeButtonTargetFollowsTheModeAtBindingTime) {
    struct Case {
        TypeChabaka mode;
        bool toMenu;
    } cases[] = {{TypeChabaka::All, false},
                 {TypeChabaka::Weak, false},
                 {TypeChabaka::OnLine, false},
                 {TypeChabaka::Today, true},
                 {TypeChabaka::Random, true}};
    // 18 April 2026 is the last day of week 16. One day later the rating panel would answer the
    // home button and hide the target under test.
    start({{40, 40}, 40, {2026, 4, 18}});
    ASSERT_EQ(d().week, 16);
    for (const Case& c : cases) {
        openStage(1);
        // The order matters: the mode is set, the button bound, and only then the mode changed
        // back, so the press shows which of the two moments counts.
        state->typeChabaka = c.mode;
        d().Setup_Home_Button();
        state->typeChabaka = TypeChabaka::All; // a later change does not rebind
        pressHome();
        EXPECT_FALSE(shown(scene->grid.panel)) << static_cast<int>(c.mode);
        EXPECT_EQ(shown(scene->menu), c.toMenu) << static_cast<int>(c.mode);
        EXPECT_EQ(shown(scene->stages), !c.toMenu) << static_cast<int>(c.mode);
        // Brings either outcome back to the main menu for the next pass: from the stage list by
        // way of the bloc list, or from the menu, where the first step is not needed.
        if (shown(scene->stages))
            d().Stages_To_Type();
        d().HomeBlocPanel();
        // Binds again under the normal mode, so a case does not inherit the target of the one
        // before it.
        state->typeChabaka = TypeChabaka::All;
        d().Setup_Home_Button();
    }
}

// Here nothing binds the button by hand: opening a grid must do it, each time, or the target of
// the grid before would remain.
TEST_F(ControllerTest, HomeFollowsTheModeOfEachGridOpened) {
    start();
    tap(scene->today->node());
    waitPlayable();
    pressHome();
    ASSERT_TRUE(shown(scene->menu));
    openStage(1); // a level grid after the grid of the day
    pressHome();
    EXPECT_TRUE(shown(scene->stages));
    EXPECT_FALSE(shown(scene->menu));
    d().Stages_To_Type();
    d().HomeBlocPanel();
    tap(scene->random->node());
    waitPlayable();
    pressHome();
    EXPECT_TRUE(shown(scene->menu));
    openStage(1);
    pressHome();
    EXPECT_TRUE(shown(scene->stages));
}

TEST_F(ControllerTest, EscapeGoesBackOneStepEverywhere) {
    start();
    auto escape = [this] {
        KeyEvent e;
        e.key = Key::Escape;
        engine.pushKey(e);
        engine.step(kFrame);
    };
    // A pushed key takes effect on the next engine step, so the helper always runs one frame after
    // it.
    escape(); // on the main menu there is nothing before it
    EXPECT_TRUE(shown(scene->menu));
    tap("Game/Menu/Buttons/Play");
    escape();
    EXPECT_TRUE(shown(scene->menu));
    EXPECT_FALSE(shown(scene->blocs));

    openStage(1);
    Node& grid = *scene->grid.panel;
    tap(scene->grid.grid->AllTextQuestionOrmek.front()->node());
    ASSERT_TRUE(shown(scene->grid.keyboard));
    // One press takes away one layer. The keyboard and its strip go together and the grid beneath
    // must stay.
    escape(); // the keyboard first
    EXPECT_FALSE(shown(scene->grid.keyboard));
    EXPECT_FALSE(shown(scene->grid.strip));
    EXPECT_TRUE(shown(&grid));
    d().View_Hide_SettingPanel();
    escape(); // then an open panel
    EXPECT_FALSE(shown(d().Setting_Panel));
    EXPECT_TRUE(shown(&grid));
    tap(*grid.find("TopBar/Clear"));
    escape();
    EXPECT_FALSE(shown(grid.child("ConfirmClear")));
    EXPECT_TRUE(shown(&grid));
    escape(); // the grid, to where its home button leads
    EXPECT_FALSE(shown(&grid));
    EXPECT_TRUE(shown(scene->stages));
    // From here each press goes up one screen: stage list, bloc list, main menu.
    escape();
    EXPECT_TRUE(shown(scene->blocs));
    escape();
    EXPECT_TRUE(shown(scene->menu));

    // The grid of the day was opened from the menu, so Escape must return there and skip the stage
    // and bloc lists.
    tap(scene->today->node());
    waitPlayable();
    escape();
    EXPECT_FALSE(shown(&grid));
    EXPECT_TRUE(shown(scene->menu));
}

TEST_F(ControllerTest, TheKeyboardAloneGoesFromTheMenuIntoAStageAndBack) {
    start();
    auto press = [this](Key k, bool shift = false) {
        KeyEvent e;
        e.key = k;
        e.shift = shift;
        engine.pushKey(e);
        engine.step(kFrame);
    };
    // The navigation component sits on the scene's root and tells which control has the frame;
    // framed() is null when none has.
    auto* nav = scene->root->getComponent<app::KeyNavigation>();
    ASSERT_NE(nav, nullptr);
    // Tab until the frame is on the node named `name`, then Enter.
    auto choose = [&](const std::string& name) {
        // Thirty Tabs at most, so a control that cannot be reached ends in a failed assertion and
        // not in an endless loop. The assertions below leave only this lambda, not the whole test.
        for (int i = 0; i < 30; ++i) {
            press(Key::Tab);
            if (nav->framed() && nav->framed()->node().name() == name)
                break;
        }
        ASSERT_NE(nav->framed(), nullptr);
        ASSERT_EQ(nav->framed()->node().name(), name);
        EXPECT_NE(nav->framed()->node().child("KeyFrame"), nullptr) << "the frame shows";
        press(Key::Enter);
    };
    choose("Play");
    EXPECT_TRUE(shown(scene->blocs));
    choose("Bloc1");
    ASSERT_TRUE(shown(scene->stages));
    engine.runFor(0.2);
    choose("Stage1");
    waitPlayable();
    EXPECT_TRUE(shown(scene->grid.panel));
    EXPECT_TRUE(scene->grid.grid->playable());
    // In the grid, Tab moves from clue to clue; the frame is for the menus.
    press(Key::Tab);
    EXPECT_TRUE(shown(scene->grid.keyboard));
    // The first Escape closes the keyboard that Tab opened, the second leaves the grid.
    press(Key::Escape);
    press(Key::Escape);
    EXPECT_TRUE(shown(scene->stages));
    // A stage out of the list's view is framed and scrolled into it.
    for (int i = 0; i < 12; ++i)
        press(Key::Down);
    ASSERT_NE(nav->framed(), nullptr);
    Node& framed = nav->framed()->node();
    // Both edges are checked, with one unit of slack, so a stage that is framed but half cut off
    // by the list's view fails.
    const Rect view = engine.find("Game/Stages/View")->worldRect();
    EXPECT_GE(framed.worldRect().min.y, view.min.y - 1) << framed.name();
    EXPECT_LE(framed.worldRect().max.y, view.max.y + 1) << framed.name();
}

TEST_F(ControllerTest, FromWeekSeventeenHomeOpensTheRatingPanelUntilRated) {
    // 19 April 2026 is a Sunday and opens week 17, the first week in which the prompt appears.
    start({{40, 40}, 40, {2026, 4, 19}});
    ASSERT_EQ(d().week, 17);
    openStage(1);
    pressHome();
    // The panel comes up over the grid: the press asks first and does not leave.
    EXPECT_TRUE(shown(scene->grid.panel));
    ASSERT_TRUE(shown(d().Rating_Panel));

    // "Later" rebinds the home button to leaving; the prompt comes back at the next binding.
    tap("Game/RatingPanel/Card/Later");
    EXPECT_FALSE(shown(d().Rating_Panel));
    // "Later" stores nothing, so only this binding is changed and the prompt can return.
    EXPECT_EQ(settings->getString(kKeyRate), "");
    pressHome();
    EXPECT_TRUE(shown(scene->stages));

    tap(stage(1).node());
    waitPlayable();
    // A fresh binding puts the prompt back on the home button, because the stored rating is still
    // empty.
    d().Setup_Home_Button();
    pressHome();
    ASSERT_TRUE(shown(d().Rating_Panel));
    std::string opened;
    // Replaces the opener, so no browser starts and the address can be compared.
    d().openAddress = [&opened](const std::string& a) { opened = a; };
    state->LinkStore = "https://store.example/chabaka";
    tap("Game/RatingPanel/Card/Rate");
    EXPECT_EQ(settings->getString(kKeyRate), "Rated");
    EXPECT_EQ(opened, state->LinkStore);
    // Still week 17, but the stored "Rated" now makes a new binding lead straight out of the grid.
    d().Setup_Home_Button();
    pressHome();
    EXPECT_TRUE(shown(scene->stages));
    EXPECT_FALSE(shown(d().Rating_Panel));
}

TEST_F(ControllerTest, EveryMenuButtonShowsClearOfTheIconRow) {
    // Started with internet so that the online button takes its place in the stack as well.
    start({{40, 40}, 40, {2026, 3, 2}, Play_Method::With_Internet});
    Node& list = *engine.find("Game/Menu/Buttons");
    list.child("LoadNew")->setActive(true); // the most the stack ever holds
    engine.step(kFrame);
    const Rect area = list.worldRect();
    std::vector<Rect> icons;
    for (const char* name : {"Rating", "More", "Privacy", "Youtube", "Quit"})
        icons.push_back(engine.find(std::string("Game/Menu/") + name)->worldRect());
    int shownButtons = 0;
    for (const auto& child : list.children()) {
        // Hidden children are left out of the checks and of the count.
        if (!child->activeSelf())
            continue;
        ++shownButtons;
        const Rect r = child->worldRect();
        EXPECT_GE(r.min.y, area.min.y) << child->name();
        EXPECT_LE(r.max.y, area.max.y) << child->name();
        // World y grows upwards: a button's lower edge must lie above the upper edge of every
        // icon.
        for (const Rect& icon : icons)
            EXPECT_GT(r.min.y, icon.max.y) << child->name();
    }
    // Without the count the loop would also pass with buttons missing, since hidden ones are
    // skipped.
    EXPECT_EQ(shownButtons, 7);
    tap("Game/Menu/Buttons/Settings");
    EXPECT_TRUE(shown(d().Setting_Panel));
}

TEST_F(ControllerTest, TheLevelListScrollsToTheSeventhLevelByWheelOrDrag) {
    start();
    tap("Game/Menu/Buttons/Play");
    Node& view = *engine.find("Game/Blocs/View");
    Node& last = *engine.find("Game/Blocs/View/Content/Bloc7");
    Node& first = *engine.find("Game/Blocs/View/Content/Bloc1");
    // Wholly inside the view from top to bottom, with half a unit of slack for rounding. A row
    // only partly visible does not count.
    auto inView = [&](Node& n) {
        const Rect v = view.worldRect(), r = n.worldRect();
        return r.min.y >= v.min.y - 0.5f && r.max.y <= v.max.y + 0.5f;
    };
    EXPECT_TRUE(inView(first));
    EXPECT_FALSE(inView(last));
    // A negative wheel step moves towards the end of the list. Twenty of them are meant to reach
    // it, and the time after them lets the list come to rest.
    for (int i = 0; i < 20; ++i) {
        PointerEvent e;
        e.phase = PointerPhase::Scroll;
        e.position = view.worldCenter();
        e.scroll = {0, -1};
        engine.pushPointer(e);
        engine.step(kFrame);
    }
    engine.runFor(0.5);
    EXPECT_TRUE(inView(last));
    EXPECT_FALSE(inView(first));

    // Dragged back down, the first level shows again.
    Vec2 at = view.worldCenter() + Vec2{0, 500};
    pointer(PointerPhase::Down, at);
    // Twenty moves of 60 carry the pointer 1200 units down, from 500 above the view's centre to
    // 700 below it. Many small moves make it a drag and not a jump.
    for (int i = 0; i < 20; ++i) {
        at = at - Vec2{0, 60};
        pointer(PointerPhase::Move, at);
    }
    pointer(PointerPhase::Up, at);
    engine.runFor(1);
    EXPECT_TRUE(inView(first));
}

TEST_F(ControllerTest, ALockedLevelOrStageSaysWhyWhenTouched) {
    start();
    tap("Game/Menu/Buttons/Play");
    engine.runFor(0.2);
    // Makes sure the bloc really is locked; otherwise the tap would simply open it and the notice
    // would prove nothing.
    ASSERT_FALSE(scene->blocButtons[1]->opened);
    tap("Game/Blocs/View/Content/Bloc2");
    EXPECT_TRUE(shown(scene->blocs));
    ASSERT_TRUE(shown(scene->notice));
    // Kept to compare with the notice for a stage below: the two reasons must be worded
    // differently.
    const std::string bloc = scene->notice->find("Text")->getComponent<ui::Text>()->text;
    EXPECT_FALSE(bloc.empty());
    // The notice goes by itself within this time, so the one expected for the stage is a new one.
    engine.runFor(3.1);
    EXPECT_FALSE(shown(scene->notice));

    tap("Game/Blocs/View/Content/Bloc1");
    ASSERT_FALSE(stage(2).opened);
    tap(stage(2).node());
    EXPECT_FALSE(shown(scene->grid.panel));
    ASSERT_TRUE(shown(scene->notice));
    EXPECT_NE(scene->notice->find("Text")->getComponent<ui::Text>()->text, bloc);
    tap(stage(1).node()); // an open one opens, and says nothing
    EXPECT_TRUE(shown(scene->grid.panel));
}

TEST_F(ControllerTest, ALinkThatCannotOpenSaysSoOnScreen) {
    start();
    d().privacyAddress = "no-scheme"; // refused before any browser is asked
    tap("Game/Menu/Privacy");
    EXPECT_TRUE(log::contains("Address not opened"));
    EXPECT_TRUE(shown(scene->notice));
}

TEST_F(ControllerTest, ABlocShowsOneStageButtonPerGridOfItsLevel) {
    start({{101, 40}, 101});
    // Bloc 2 is level 1, the level with 40 grids. Level 0 has 101, so showing the wrong level's
    // count would be noticed.
    d().Bloc2Selected();
    engine.step(kFrame);
    EXPECT_EQ(PlayState::LevelNumber(), 1);
    EXPECT_TRUE(shown(scene->stages));
    EXPECT_FALSE(shown(scene->blocs));
    // Of the 101 buttons only 1 to 39 may be active; those from 40 up have no grid in this level.
    for (int i = 0; i < 101; ++i)
        EXPECT_EQ(stage(i).node().activeSelf(), i >= 1 && i < 40) << i; // grid 0 is never played
}

TEST_F(ControllerTest, ABlocWithoutItsLevelStaysLockedAndOpensNothing) {
    start({{40, 40}, 40});
    // Completing level 1 opens the next bloc, although the content holds only levels 0 and 1.
    for (int g = 0; g < 40; ++g)
        finish(1, g);
    tap("Game/Menu/Buttons/Play");
    engine.runFor(1.5); // every bloc's fill has run
    menus::LevelSlider& third = *scene->blocButtons[2];
    EXPECT_TRUE(third.opened);               // level 2 is complete, so bloc 3 is marked open...
    EXPECT_TRUE(third.Locker->activeSelf()); // ...but shows locked: level 2 is missing
    // Tried by a tap and by calling the handler directly: both must refuse, so the check cannot
    // rest on the locked look alone.
    tap("Game/Blocs/View/Content/Bloc3");
    d().Bloc3Selected();
    EXPECT_TRUE(shown(scene->blocs));
    EXPECT_FALSE(shown(scene->stages));
    // The level number must not have moved to the missing level either.
    EXPECT_EQ(PlayState::LevelNumber(), 0);
    EXPECT_TRUE(log::contains("No level 2 in the content"));
}

TEST_F(ControllerTest, BlocFillCountsCompleteGridsAndOpensTheNextAtFull) {
    start({{40, 40}, 40});
    // The list holds grids 1 to 39; grid 0, never played, does not count.
    for (int g = 0; g < 39; ++g)
        finish(0, g);
    // Grid 39 is begun but not complete, so it adds nothing to the fill.
    setScore(0, 39, 4, 3);
    tap("Game/Menu/Buttons/Play");
    engine.runFor(1.5);
    menus::LevelSlider& first = *scene->blocButtons[0];
    // Grids 1 to 38 are complete, and the bar shows that count itself, 38, not the share 38 / 39.
    // With the last grid done it shows 100.
    EXPECT_EQ(first.valeur, 38);
    EXPECT_EQ(first.Conter->text, "38 %");
    EXPECT_FALSE(scene->blocButtons[1]->opened);

    finish(0, 39);
    // The fill is worked out as the bloc list opens, so the list is left and entered again to see
    // the new score.
    d().HomeBlocPanel();
    tap("Game/Menu/Buttons/Play");
    engine.runFor(1.5);
    EXPECT_EQ(first.valeur, 100);
    EXPECT_EQ(first.Conter->text, "100 %");
    EXPECT_TRUE(scene->blocButtons[1]->opened);
    EXPECT_FALSE(scene->blocButtons[1]->Locker->activeSelf());
}

TEST_F(ControllerTest, LeavingTheGridInOrderWithoutInternet) {
    start({{40, 40}, 40});
    openStage(1);
    ads.interstitialReady = true;
    state->ads = Ads::No; // leaving shows a ready interstitial whatever this says
    // Forgets the sounds made while opening the grid, so the count below is of the leaving alone.
    audio.clearPlayed();
    d().Chabaka_To_Menu();
    EXPECT_EQ(ads.interstitials, 1);
    EXPECT_EQ(audio.count(audio.clips().clueTap->name), 1u);
    // Leaving ends the play state and drops the cells, so nothing goes on acting on a grid that is
    // no longer shown.
    EXPECT_FALSE(PlayState::Isbegin());
    EXPECT_TRUE(scene->grid.grid->AllCareaux.empty());
    EXPECT_EQ(cloudCopies, 0);
    EXPECT_FALSE(shown(scene->grid.panel));
    EXPECT_FALSE(shown(scene->settingMenu));
    EXPECT_TRUE(shown(scene->menu));
    EXPECT_FALSE(shown(scene->stages));
    // The shared play state keeps the grid just left.
    EXPECT_EQ(PlayState::LevelNumber(), 0);
    EXPECT_EQ(PlayState::ChabakaNumber(), 1);
}

TEST_F(ControllerTest, LeavingWithInternetCopiesTheProgress) {
    start({{40, 40}, 40, {2026, 3, 2}, Play_Method::With_Internet});
    openStage(1);
    // Opening the grid makes a copy of its own, so the test counts the difference and not the
    // total.
    const int before = cloudCopies; // the grid's own copy when it opened
    // 1 is sound off: leaving must then play nothing.
    PlayState::Sound() = 1;
    audio.clearPlayed();
    d().Chabaka_To_Stages();
    EXPECT_EQ(cloudCopies, before + 1);
    EXPECT_TRUE(audio.played().empty());
    EXPECT_TRUE(shown(scene->stages));
}

TEST_F(ControllerTest, ChatAndScoreOverlays) {
    start();
    Node& chat = engine.root().addChild("Chat");
    Node& score = engine.root().addChild("Score");
    Node& mark = engine.root().addChild("Signe");
    Node& preview = engine.root().addChild("Last");
    auto& text = preview.addComponent<ui::Text>("hello");
    d().Chat_Panel = &chat;
    d().score_Panel = &score;
    d().Signe = &mark;
    d().Last_Chat = &text;
    // The chat starts hidden while the score and the mark start visible, so the first call has to
    // change all three.
    chat.setActive(false);

    d().View_Hide_Chat();
    EXPECT_TRUE(chat.activeSelf());
    EXPECT_FALSE(score.activeSelf());
    EXPECT_FALSE(mark.activeSelf());
    EXPECT_EQ(text.text, "");

    // A message arriving while the chat is open: closing it must leave the mark and the preview
    // text as they are, for only opening clears them.
    mark.setActive(true);
    text.text = "new";
    d().View_Hide_Chat();
    EXPECT_FALSE(chat.activeSelf());
    EXPECT_TRUE(mark.activeSelf());
    EXPECT_EQ(text.text, "new");

    d().View_Hide_Score();
    EXPECT_TRUE(score.activeSelf());
    d().View_Hide_Score();
    EXPECT_FALSE(score.activeSelf());
}

TEST_F(ControllerTest, NextButtonReturnsByTheModeAtThePress) {
    start({{40, 12}, 40});
    // After the grid of the day: the main menu.
    tap(scene->today->node());
    waitPlayable();
    // Shows the win panel directly instead of solving the grid, then waits out its animation,
    // because the Next button appears only at the end.
    scene->winPanel->setActive(true);
    engine.runFor(6);
    ASSERT_TRUE(shown(scene->winTween->Next_Button));
    tap(*scene->winTween->Next_Button);
    EXPECT_TRUE(shown(scene->menu));
    EXPECT_FALSE(shown(scene->winPanel));

    // After a level grid: the stage list.
    openStage(1);
    scene->winPanel->setActive(true);
    engine.runFor(6);
    tap(*scene->winTween->Next_Button);
    EXPECT_TRUE(shown(scene->stages));
    EXPECT_FALSE(shown(scene->grid.panel));
}

// A key waits for its click (about 35 ms) before it takes effect: leaving the
// grid within that time still puts its letter into the progress, on disk.
TEST_F(ControllerTest, ALetterTypedJustBeforeLeavingTheGridIsKept) {
    // The second pass goes on in the same run, from the stage list the first one ended on, so its
    // grid already holds the first pass's letter.
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Escape, Escape" : "home button");
        if (byEscape) {
            tap(stage(1).node()); // back from the stage list
            waitPlayable();
        } else {
            start();
            openStage(1);
        }
        // With the sound on, a key has a click to wait for, which is the delay this test is about.
        PlayState::Sound() = 0;
        const int level = PlayState::LevelNumber(), number = PlayState::ChabakaNumber();
        // Read anew in each pass, since the pass before has raised it by one.
        const int before = record(level, number).TotalCorrectCharacters;
        grid::InstintiateCareaux& g = *scene->grid.grid;
        // A one-letter entry: a tap on an empty cell of a selected clue.
        grid::CareauxQuestionsManager* clue = nullptr;
        // Takes the first clue whose first cell is empty; one filled by the earlier pass is
        // skipped, as its letter would not add to the count.
        for (auto* q : g.AllTextQuestionOrmek)
            if (!clue && q->TextHer.front()->letter().empty())
                clue = q;
        ASSERT_NE(clue, nullptr);
        tap(clue->node());
        grid::CareauxReponcesManager& cell = *clue->TextHer.front();
        tap(cell.node());
        ASSERT_TRUE(PlayState::Player_Want_Fill_One_Char());
        const std::string letter = utf8::encode(utf8::decode(clue->CorrectAnswerNoSpace).front());
        Node* key = scene->grid.keyboard->child("Key_" + letter);
        ASSERT_NE(key, nullptr);
        tap(*key);
        // The next frames: the click has not ended.
        if (byEscape) {
            // Two presses: one for the keyboard, one for the grid.
            for (int i = 0; i < 2; ++i) {
                KeyEvent e;
                e.key = Key::Escape;
                engine.pushKey(e);
                engine.step(kFrame);
            }
        } else {
            pressHome();
        }
        EXPECT_FALSE(shown(scene->grid.panel));
        const ChabakaInfo& saved = record(level, number);
        ASSERT_FALSE(saved.CharactersSaved->empty());
        EXPECT_EQ(saved.TotalCorrectCharacters, before + 1);
        // Waits for pending saves to be written, so the file read next is the current one.
        state->flushSaves();
        auto onDisk = loadPlayerDataFile(dir / "CharactersSaved.json");
        ASSERT_TRUE(onDisk);
        EXPECT_EQ(findChabakaInfo(*onDisk, level, number)->TotalCorrectCharacters, before + 1);
    }
}

// Saves that fail (a full disk) are tried again without another key press,
// and the status line says so meanwhile; once a write lands it goes.
TEST_F(ControllerTest, AFailingSaveIsRetriedAndTheStatusLineSaysSoMeanwhile) {
    chabaka::test::Watchdog dog(60);
    start();
    openStage(1);
    const int level = PlayState::LevelNumber(), number = PlayState::ChabakaNumber();
    // Gets the saves caused by opening the grid onto the disk before writes start to fail; the
    // file then exists and holds no correct letter.
    state->flushSaves();
    ASSERT_NE(scene->statusLine, nullptr);
    Node* line = engine.find("Game/StatusLine");
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(shown(line));
    {
        // Writes fail for as long as this object lives, that is, to the end of the block.
        files::FailBeforeRename full;
        solveOnScreen();
        state->flushSaves();
        engine.step(kFrame);
        ASSERT_TRUE(state->saveFailure());
        EXPECT_TRUE(shown(line));
        EXPECT_EQ(scene->statusLine->shown(), anim::StatusLine::kSavesFailing);
        // A failed save must leave the earlier file whole and loadable, still with 0 correct
        // letters.
        auto stale = loadPlayerDataFile(dir / "CharactersSaved.json");
        ASSERT_TRUE(stale);
        EXPECT_EQ(findChabakaInfo(*stale, level, number)->TotalCorrectCharacters, 0);
    }
    // Space back: no key is pressed, and the solved grid reaches the disk.
    for (int i = 0; i < 400 && state->saveFailure(); ++i) {
        // The retry needs real time and not only engine time, hence the sleep. 400 rounds of 10 ms
        // allow about four seconds, and the loop ends as soon as the failure clears.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        engine.step(kFrame);
    }
    // One more frame lets the status line catch up with a failure that has just cleared.
    engine.step(kFrame);
    EXPECT_FALSE(state->saveFailure());
    EXPECT_FALSE(shown(line));
    auto saved = loadPlayerDataFile(dir / "CharactersSaved.json");
    ASSERT_TRUE(saved);
    const ChabakaInfo& r = *findChabakaInfo(*saved, level, number);
    // Rules out an empty record, for which the equality below would hold as 0 = 0.
    EXPECT_GT(r.TotalCharacters, 0);
    EXPECT_EQ(r.TotalCorrectCharacters, r.TotalCharacters);
}

TEST_F(ControllerTest, MenuShowsOnlinePlayAndTheNewGridsBadge) {
    start({{40, 40}, 40, {2026, 3, 2}, Play_Method::With_Internet});
    EXPECT_TRUE(scene->menuController->Play_OnLine->activeSelf());
    // With the level the same on both sides, the badge is the difference in grids: 31 - 30 = 1,
    // and 31 - 31 = 0, which also hides the animation.
    state->OldLastLevel = state->NewLastLevel = 1;
    state->OldLastChabaka = 30;
    state->NewLastChabaka = 31;
    engine.step(kFrame);
    EXPECT_EQ(scene->menuController->SigneText->text, "1");
    EXPECT_TRUE(scene->menuController->anim->activeSelf());
    state->OldLastChabaka = 31;
    engine.step(kFrame);
    EXPECT_EQ(scene->menuController->SigneText->text, "0");
    EXPECT_FALSE(scene->menuController->anim->activeSelf());

    // The change shows once the menu is opened again, so the test goes to the bloc list and back.
    state->play_Method = Play_Method::Without_Internet;
    d().Play_All();
    d().HomeBlocPanel();
    EXPECT_FALSE(scene->menuController->Play_OnLine->activeSelf());

    // The new-grids button, decided once when the scene starts.
    EXPECT_FALSE(scene->menuController->Load_Btn->activeSelf());
    // 32 against 31 means there are new grids, but the button changes only when a scene starts,
    // hence the restart.
    state->NewLastChabaka = 32;
    restart();
    EXPECT_TRUE(scene->menuController->Load_Btn->activeSelf());
    state->OldLastChabaka = 32;
    restart();
    EXPECT_FALSE(scene->menuController->Load_Btn->activeSelf());
}

} // namespace
} // namespace chabaka::menus::test

namespace chabaka::menus::test {
namespace {

TEST_F(ControllerTest, OnlinePlayWithoutALobbyLeadsBackToTheMenu) {
    start({{40, 40}, 40, {2026, 3, 2}, Play_Method::With_Internet});
    tap("Game/Menu/Buttons/Online");
    // The mode changes although there is no lobby to join, and the lobby panel still offers the
    // way home.
    EXPECT_EQ(state->typeChabaka, TypeChabaka::OnLine);
    EXPECT_FALSE(shown(scene->menu));
    ASSERT_TRUE(shown(d().loobyManager_panel));
    tap("Game/Lobby/Home");
    EXPECT_TRUE(shown(scene->menu));
    EXPECT_FALSE(shown(d().LobbyManager_Panel));
}

// The app's scene builder: its settings file in the run's data folder.
TEST(GameSceneBuilder, LoadsAsTheGameSceneOverTheGlobalState) {
    // Declared first and so destroyed last: the folder outlives everything below that may write
    // into it.
    chabaka::test::TempDir dir;
    DataFolderOptions folderOptions;
    folderOptions.dataDir = dir / "data";
    folderOptions.sharedDir = dir.path();
    auto folder = DataFolder::open(folderOptions);
    ASSERT_TRUE(folder) << folder.error();
    // The scene builder holds this by reference, so it has to outlive the engine and is declared
    // before it.
    app::AppContext context{*folder, Config{}, Options{}, nullptr};
    Engine engine;
    ui::installUi(engine);
    PersistentSetup setup;
    setup.dataFolder = folder->path();
    // Clears a pointer an earlier test may have left, before a new global state is made.
    Persistent::instance() = nullptr;
    Node& keep = engine.root().addChild("Persistent");
    // Marked so that loading a scene does not remove the node together with the old scene.
    keep.markPersistent();
    Persistent& state = keep.addComponent<Persistent>(setup);
    // Progress and content are in place before the load, since the scene is built over them.
    state.playerData = makeProgressTemplate(2, 12);
    state.adoptChabakaData(contentOf({12, 12}));
    engine.registerScene(
        "Game", [&context](Engine& e, Node& root) { app::buildGameScene(e, root, context); });
    engine.loadScene("Game");
    engine.runFor(0.1);
    Node* menu = engine.find("Game/Menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->activeInHierarchy());
    // A second Settings object reads the file itself, so the check covers what was written and not
    // what the scene holds in memory.
    Settings stored(folder->path() / Settings::kFileName);
    EXPECT_EQ(stored.getInt(kKeyFirstRun), 1);
    // A second load replaces the scene and keeps the global state.
    engine.loadScene("Game");
    engine.runFor(0.1);
    EXPECT_NE(engine.find("Game/Menu"), nullptr);
    // The same address, so the state was kept and not made again.
    EXPECT_EQ(Persistent::instance(), &state);
    // The state belongs to the local engine and dies with it; left set, the global pointer would
    // dangle in the next test. The shared play state is reset for the same reason.
    Persistent::instance() = nullptr;
    resetPlayState();
}

} // namespace
} // namespace chabaka::menus::test
