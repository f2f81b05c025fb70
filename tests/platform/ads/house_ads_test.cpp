/*
 * Checks when the game's own adverts are ready, how they close and what their callbacks hear, all
 * against the engine's clock. A test initializes the service, runs to a chosen moment, shows an
 * advert and looks at the nodes under "HouseAds". Readiness needs both initialize() and the load
 * delay, and while a full-screen advert is showing no other can start. Times are absolute on one
 * clock that only moves forward, so the steps of a test cannot be reordered.
 */
#include "platform/ads/HouseAds.h"
#include "platform/device/Log.h"
#include "platform/engine/Node.h"
#include "platform/render/SdlPresenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiInput.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace chabaka::ads {
namespace {

class HouseAdsTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so the service already exists when the UI is
    // installed.
    HouseAdsTest() { ui::installUi(engine); }

    void tap(Vec2 at) {
        // Press and release each get a frame of their own.
        for (auto phase : {PointerPhase::Down, PointerPhase::Up}) {
            PointerEvent e;
            e.phase = phase;
            e.position = at;
            engine.pushPointer(e);
            engine.step(1.0 / 60);
        }
    }
    void tapClose() { tap(engine.find("HouseAds/FullScreen/Close")->worldCenter()); }

    // Steps to exactly `seconds` after the current time, in 0.1 s frames.
    void runTo(double seconds) { engine.runFor(seconds - engine.realtime(), 0.1); }

    // Declared before the service, which refers to it, so that it is destroyed after it.
    Engine engine;
    // The tests' times follow from these: ready at 3, an interstitial shown then ends at 3 + 5 = 8
    // and the next is ready at 11, and a rewarded video ends at 3 + 10 = 13.
    HouseAds ads{engine, HouseAdsOptions{3, 5, 10, 3}};
};

TEST_F(HouseAdsTest, EachKindIsReadyAfterTheLoadDelay) {
    EXPECT_FALSE(ads.isInterstitialReady()); // not initialised
    ads.initialize();
    runTo(2.9);
    EXPECT_FALSE(ads.isRewardedVideoReady());
    runTo(3.0);
    EXPECT_TRUE(ads.isInterstitialReady());
    EXPECT_TRUE(ads.isRewardedVideoReady());
    EXPECT_TRUE(ads.isRewardedInterstitialReady());

    ads.showInterstitial();
    EXPECT_TRUE(ads.isShowing());
    EXPECT_FALSE(ads.isRewardedVideoReady()); // one advert at a time
    runTo(8.0);
    EXPECT_FALSE(ads.isShowing());
    EXPECT_FALSE(ads.isInterstitialReady()); // loading the next one
    EXPECT_TRUE(ads.isRewardedVideoReady());
    runTo(10.9);
    EXPECT_FALSE(ads.isInterstitialReady());
    runTo(11.0);
    EXPECT_TRUE(ads.isInterstitialReady());
}

TEST_F(HouseAdsTest, RewardedIsWatchedOnlyWhenTheCountdownRanOut) {
    ads.initialize();
    runTo(3);
    // A list, not a flag, so a second report would show.
    std::vector<bool> results;
    ads.showRewardedVideo([&](bool watched) { results.push_back(watched); });
    runTo(12.9);
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(engine.find("HouseAds/FullScreen")->activeSelf());
    runTo(13.0);
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_FALSE(engine.find("HouseAds/FullScreen")->activeSelf());
}

TEST_F(HouseAdsTest, ClosedEarlyIsNotWatched) {
    ads.initialize();
    runTo(3);
    std::vector<bool> results;
    ads.showRewardedInterstitial([&](bool watched) { results.push_back(watched); });
    // The tap takes two frames of 1/60 s, so the advert closes at about 12.83, still short of 13.
    runTo(12.8);
    tapClose();
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_FALSE(ads.isShowing());
    // Runs past 13, where the countdown would have ended, to show that it no longer reports.
    runTo(20);
    EXPECT_EQ(results.size(), 1u); // reported once
}

TEST_F(HouseAdsTest, ShowThatCannotHappenReportsNotWatchedAtOnce) {
    // Empty until the callback runs, which tells "not called" from "not watched".
    std::optional<bool> result;
    ads.showRewardedVideo([&](bool w) { result = w; }); // never initialised
    EXPECT_EQ(result, false);
    EXPECT_FALSE(ads.isShowing());
}

TEST_F(HouseAdsTest, FullScreenAdvertCoversTheSceneAndStaysOnTop) {
    ads.initialize();
    runTo(3);
    Node& b = engine.root().addChild("Play"); // added after the adverts' node
    b.rect().sizeDelta = {400, 200};
    b.addComponent<ui::Image>();
    int clicks = 0;
    b.addComponent<ui::Button>().onClick.addListener([&] { ++clicks; });
    ads.showInterstitial();
    engine.step(0.1);
    EXPECT_EQ(engine.root().children().back()->name(), "HouseAds");
    tap(b.worldCenter());
    EXPECT_EQ(clicks, 0);
    tapClose();
    tap(b.worldCenter());
    // The same tap now counts, so it was the advert that stopped the first one.
    EXPECT_EQ(clicks, 1);
}

TEST_F(HouseAdsTest, OnlyTheFirstServiceIsTheInstance) {
    EXPECT_EQ(AdsService::instance(), &ads);
    {
        // A second service neither takes the instance over nor clears it when destroyed.
        HouseAds second(engine);
        EXPECT_EQ(AdsService::instance(), &ads);
    }
    EXPECT_EQ(AdsService::instance(), &ads);
}

TEST_F(HouseAdsTest, BannerAndRectangleShowAndHide) {
    Node* banner = engine.find("HouseAds/Banner");
    Node* rect = engine.find("HouseAds/MediumRectangle");
    ads.showBanner();
    ads.showMediumRectangle();
    engine.step(0.1);
    EXPECT_TRUE(banner->activeInHierarchy());
    EXPECT_FLOAT_EQ(banner->worldRect().min.y, 0); // at the bottom, full width
    EXPECT_FLOAT_EQ(banner->worldRect().width(), 1080);
    EXPECT_TRUE(rect->activeInHierarchy());
    ads.hideBanner();
    ads.hideMediumRectangle();
    EXPECT_FALSE(banner->activeInHierarchy());
    EXPECT_FALSE(rect->activeInHierarchy());
}

TEST_F(HouseAdsTest, DrawnByTheRendererWithItsCountdown) {
    auto presenter = render::SdlPresenter::createHeadless(540, 960);
    ASSERT_TRUE(presenter.ok());
    engine.setPresenter(presenter->get());
    ads.initialize();
    runTo(3);
    ads.showRewardedVideo({});
    runTo(4.5);
    // At 4.5 the video has run 1.5 s of 10. The 8.5 s left show as 9, not cut down to 8.
    EXPECT_EQ(
        *engine.find("HouseAds/FullScreen/Countdown")->getComponent<ui::Text>()->textContent(),
        "9");
    auto frame = (*presenter)->captureFrame();
    // A picture for the README; the frame checked above is the test.
    (void)(*presenter)->capturePng(std::string(CHABAKA_BINARY_DIR) + "/house_ad.png");
    // The presenter is local and the engine outlives it, so it is detached before a failed check
    // can leave the test.
    engine.setPresenter(nullptr);
    ASSERT_TRUE(frame.ok());
    const auto* corner = frame->at(100, 900); // below the card, beside the close control
    EXPECT_LT(corner[0] + corner[1] + corner[2], 100);
}

} // namespace
} // namespace chabaka::ads
