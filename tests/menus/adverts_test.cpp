// The game's own adverts as a player meets them: never over a grid in play,
// never taking a key, their close control clear of every other control, and
// Escape closing only the advert.
#include "GameFixture.h"

#include "platform/ads/HouseAds.h"
#include "platform/engine/Input.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Button.h"

#include <functional>

namespace chabaka::menus::test {
namespace {

class AdvertsTest : public GameFixture {
protected:
    void SetUp() override {
        houseAds = std::make_unique<ads::HouseAds>(engine, ads::HouseAdsOptions{0.5, 2, 4, 3});
        start();
        googleAds->adsService = houseAds.get();
        houseAds->initialize();
        engine.runFor(1); // every kind ready
    }
    void TearDown() override {
        scene.reset();
        houseAds.reset();
    }
    void awayAndBack(double seconds) {
        engine.pushApplicationFocus(false);
        engine.step(kFrame);
        engine.runFor(seconds);
        engine.pushApplicationFocus(true);
        engine.step(kFrame);
    }
    void press(Key key) {
        KeyEvent e;
        e.key = key;
        engine.pushKey(e);
        engine.step(kFrame);
    }
    void openStage(int g) {
        tap("Game/Menu/Buttons/Play");
        tap("Game/Blocs/View/Content/Bloc1");
        engine.runFor(0.2);
        tap(stage(g).node());
        waitPlayable();
        ASSERT_TRUE(scene->grid.grid->playable());
    }
    // Shows an advert and closes it again: what a tap anywhere on its close
    // control reaches once the advert is gone (a tap that lands as it ends).
    std::vector<std::string> controlsUnderClose(ads::AdKind kind) {
        houseAds->show(kind);
        EXPECT_TRUE(houseAds->isShowing());
        const Rect c = houseAds->root()->find("FullScreen/Close")->worldRect();
        houseAds->closeCurrent();
        engine.step(kFrame);
        std::vector<std::string> out;
        for (float fx : {0.05f, 0.5f, 0.95f})
            for (float fy : {0.05f, 0.5f, 0.95f}) {
                const Vec2 at{c.min.x + c.width() * fx, c.min.y + c.height() * fy};
                for (Node* n = ui::hitTest(engine, at).node; n; n = n->parent())
                    if (auto* b = n->getComponent<ui::Button>(); b && b->interactable()) {
                        out.push_back(n->path());
                        break;
                    }
            }
        return out;
    }

    std::unique_ptr<ads::HouseAds> houseAds;
};

TEST_F(AdvertsTest, ComingBackToAGridInPlayShowsNoAdvertAndEveryKeyCounts) {
    awayAndBack(31); // on the main menu: the advert is welcome
    EXPECT_EQ(houseAds->showing(), ads::AdKind::AppOpen);
    engine.runFor(4);
    EXPECT_FALSE(houseAds->isShowing());

    openStage(1);
    grid::InstintiateCareaux& g = *scene->grid.grid;
    grid::CareauxQuestionsManager* q = g.AllTextQuestionOrmek.at(0);
    tap(q->node());
    awayAndBack(31);
    EXPECT_FALSE(houseAds->isShowing()) << "an advert came over the grid";
    // The answer typed at once, on the keyboard the advert would have covered.
    const std::u32string answer = utf8::decode(q->CorrectAnswerNoSpace);
    for (std::size_t k = 0; k < q->TextHer.size(); ++k) {
        tap(*scene->grid.keyboard->child("Key_" + utf8::encode(answer[k])));
        engine.runFor(0.2);
    }
    for (std::size_t k = 0; k < q->TextHer.size(); ++k)
        EXPECT_EQ(q->TextHer[k]->mark(), grid::LetterMark::Right) << k;
}

TEST_F(AdvertsTest, EscapeClosesOnlyTheAdvert) {
    tap("Game/Menu/Buttons/Play");
    ASSERT_TRUE(shown(scene->blocs));
    houseAds->show(ads::AdKind::Interstitial);
    ASSERT_TRUE(houseAds->isShowing());
    press(Key::Escape);
    EXPECT_FALSE(houseAds->isShowing());
    EXPECT_TRUE(shown(scene->blocs)) << "Escape went on to the screen beneath";
    press(Key::Escape); // no advert now: the screen goes back
    EXPECT_FALSE(shown(scene->blocs));
}

TEST_F(AdvertsTest, TheCloseControlSitsOverNoOtherControl) {
    // The main menu, a grid with its keyboard open, the stage list.
    EXPECT_EQ(controlsUnderClose(ads::AdKind::Interstitial), std::vector<std::string>{});
    openStage(1);
    tap(scene->grid.grid->AllTextQuestionOrmek.at(0)->node());
    ASSERT_TRUE(shown(scene->grid.keyboard));
    EXPECT_EQ(controlsUnderClose(ads::AdKind::RewardedVideo), std::vector<std::string>{});
    d().Chabaka_To_Stages();
    engine.runFor(0.5);
    ASSERT_TRUE(shown(scene->stages));
    EXPECT_EQ(controlsUnderClose(ads::AdKind::Interstitial), std::vector<std::string>{});
}

} // namespace
} // namespace chabaka::menus::test
