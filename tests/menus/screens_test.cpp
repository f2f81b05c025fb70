// Pictures of the game scene's screens, written headless and checked for
// what they must show.
#include "GameFixture.h"

#include "content/SampleContent.h"
#include "core/LocalFiles.h"
#include "grid/GridCells.h"
#include "menus/AppearanceButtons.h"
#include "platform/render/SdlPresenter.h"
#include "platform/ui/Button.h"
#include "ui/PanelTweens.h"

#include <filesystem>

namespace chabaka::menus::test {
namespace {

// Drives the game scene through its screens and saves a PNG at chosen stops, with checks on state
// beside the pictures. The shoot helper draws a single frame through a presenter made for that
// picture alone, so the tests first move the game on with taps, runFor or waitPlayable and call it
// once the screen is ready. One test uses made-up content and goes from the menu to the win panel;
// the other swaps in the shipped content and opens two of its grids.
class ScreensTest : public GameFixture {
protected:
    void shoot(const std::string& name) {
        auto presenter = render::SdlPresenter::createHeadless(540, 960);
        ASSERT_TRUE(presenter) << presenter.error();
        engine.setPresenter(presenter->get());
        engine.step(kFrame);
        const auto file = std::filesystem::path(CHABAKA_BINARY_DIR) / ("menus-" + name + ".png");
        Status s = (*presenter)->capturePng(file);
        // The engine was given a bare pointer and the presenter dies with this function, so it is
        // detached here, before the assertion below can return early.
        engine.setPresenter(nullptr);
        ASSERT_TRUE(s) << s.error();
        // The size floor catches an empty or stunted file; it says nothing about what was drawn.
        EXPECT_GT(std::filesystem::file_size(file), 1000u) << file;
    }
};

TEST_F(ScreensTest, EveryScreenDraws) {
    start({{101, 101, 40}, 101});
    for (int g = 1; g <= 6; ++g)
        finish(0, g);
    setScore(0, 7, 40, 37);
    state->OldLastLevel = state->NewLastLevel = 3;
    state->OldLastChabaka = 38;
    state->NewLastChabaka = 39;
    engine.runFor(0.2);
    shoot("main");

    tap("Game/Menu/Buttons/Play");
    engine.runFor(0.5);
    shoot("blocs");

    tap("Game/Blocs/View/Content/Bloc1");
    engine.runFor(1.5);
    shoot("stages");

    tap(stage(7).node());
    waitPlayable();
    ASSERT_TRUE(scene->grid.grid->playable());
    shoot("grid");

    // The same call shows and hides the panel, so the one after the theme change closes it again
    // before the dark grid is captured.
    d().View_Hide_SettingPanel();
    engine.runFor(0.2);
    shoot("settings");
    scene->themeButtons.at(2)->setupTheme(); // the dark one
    d().View_Hide_SettingPanel();
    scene->grid.grid->AllTextQuestionOrmek.front()->OnClick();
    engine.runFor(0.3);
    shoot("grid-dark");

    // The panel is switched on directly, without solving the grid. Seven seconds let its tween run
    // out, so the positions and scales checked below are end values.
    scene->winPanel->setActive(true);
    engine.runFor(7);
    shoot("win");
    const anim::Tween_Winer& w = *scene->winTween;
    EXPECT_NEAR(w.levelSucess->localPosition().x, anim::kSuccessUp.x, 0.01f);
    EXPECT_NEAR(w.levelSucess->localPosition().y, anim::kSuccessUp.y, 0.01f);
    EXPECT_NEAR(w.backPanel->localPosition().y, anim::kBackPanelUp.y, 0.01f);
    for (const Node* n : {w.levelSucess, w.Logo, w.star1, w.star2, w.star3})
        EXPECT_NEAR(n->rect().localScale.x, 1, 1e-3) << n->name();
    EXPECT_TRUE(shown(w.Next_Button));
}

// The shipped content and progress template, played from the main menu:
// the grid of the day, then a stage with picture clues from the cache.
TEST_F(ScreensTest, ShippedContentPlaysFromTheMenu) {
    start({{1}, 1});
    auto content = loadLocalRecord<ChabakaData>(builtInAssetDir() / "sample" / "chabakaData.json");
    ASSERT_TRUE(content);
    auto progress = loadProgressTemplate(builtInAssetDir());
    ASSERT_TRUE(progress) << progress.error();
    // The pictures are written to the data folder before a grid is opened, so that the picture
    // clues can come from the cache.
    ASSERT_TRUE(content::writePictures(dir.path()));
    state->adoptPlayerData(std::move(*progress));
    state->adoptChabakaData(std::move(*content));
    options.stageCount = 0; // as many as the largest level
    restart();
    ASSERT_EQ(scene->stageButtons.size(), 101u);

    tap(scene->today->node());
    waitPlayable();
    ASSERT_TRUE(scene->grid.grid->playable());
    // The day's grid is the last of the last level, so these numbers say that the shipped content
    // ends at grid 39 of level 6. They have to follow when its end changes.
    EXPECT_EQ(PlayState::LevelNumber(), 6);
    EXPECT_EQ(PlayState::ChabakaNumber(), 39);
    tap(scene->homeButton->node());
    EXPECT_TRUE(shown(scene->menu));

    tap("Game/Menu/Buttons/Play");
    tap("Game/Blocs/View/Content/Bloc1");
    for (int i = 0; i < 101; ++i)
        EXPECT_EQ(stage(i).node().activeSelf(), i > 0) << i;
    tap(stage(1).node());
    waitPlayable();
    ASSERT_TRUE(scene->grid.grid->playable());
    shoot("sample-grid");
}

} // namespace
} // namespace chabaka::menus::test
