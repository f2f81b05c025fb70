/*
 * Drives the GoogleAds component against a fake ads service that records requests and ends an
 * advert on command. The fixture registers a scene that builds the component, loads it and steps
 * one frame, so each test starts from the instance in `ads`. Tests set what the fake has ready,
 * ask for an advert, end it with `service.finish`, then read counters, panels and the room link.
 * Rows of a table loop share one engine and service, so each sets or clears what it depends on.
 */
#include "core/PlayState.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "social/GoogleAds.h"
#include "support/FakeAds.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace chabaka::social::test {
namespace {

constexpr double kFrame = 1.0 / 60.0;

class Room final : public RoomLink {
public:
    int replays = 0;
    int quits = 0;
    void QuitRoom() override { ++quits; }
    void PlayAgainAfterAdvert() override {
        ++replays;
        if (GoogleAds::instance())
            GoogleAds::instance()->roomController.reset();
    }
};

class AdsObject : public ::testing::Test {
protected:
    AdsObject() {
        // This flag outlives the fixture, so it is cleared here and again in the destructor to
        // keep tests independent.
        PlayState::PlayerWhantHelp() = false;
        log::clearCaptured();
        // Runs on every load of the scene, so a reload builds another GoogleAds that points at the
        // same service.
        engine.registerScene("First", [this](Engine&, Node& root) {
            auto& g = root.addChild("GoogleAds").addComponent<GoogleAds>();
            g.adsService = &service;
            root.addChild("Screen");
        });
        engine.loadScene("First");
        engine.applyPending();
        engine.step(kFrame);
        ads = GoogleAds::instance();
    }
    ~AdsObject() override { PlayState::PlayerWhantHelp() = false; }

    int adsObjects() {
        int n = 0;
        Engine::visitDrawOrder(engine.root(), [&n](Node& node) {
            n += node.getComponent<GoogleAds>() != nullptr;
            return true;
        });
        return n;
    }

    // Declared before the engine, so it is destroyed after it and the components' pointer to it
    // stays valid throughout.
    chabaka::test::FakeAds service;
    Engine engine;
    GoogleAds* ads = nullptr;
};

TEST_F(AdsObject, ASecondLoadOfItsSceneLeavesOneAdsObject) {
    ASSERT_NE(ads, nullptr);
    EXPECT_EQ(service.initialized, 1);
    for (int i = 0; i < 2; ++i) {
        engine.loadScene("First");
        engine.step(kFrame);
        engine.step(kFrame);
    }
    EXPECT_EQ(adsObjects(), 1);
    EXPECT_EQ(GoogleAds::instance(), ads);
    EXPECT_EQ(service.initialized, 1); // the copies never reached the service
    EXPECT_NE(engine.find("Screen"), nullptr);
}

TEST_F(AdsObject, BannersAreHiddenBeforeTheyAreShownAgain) {
    ads->ShowBanner();
    ads->ShowBannerMREC();
    ads->HideBannerMREC();
    // Compared whole and in order: each show is preceded by a hide of its own kind, even the
    // first, and a call recorded during set-up would fail this too.
    EXPECT_EQ(service.calls, (std::vector<std::string>{"hide banner", "banner", "hide rectangle",
                                                       "rectangle", "hide rectangle"}));
}

TEST_F(AdsObject, ARewardedAdvertEndsByItsOutcome) {
    struct Case {
        bool watched;
        bool hintPending;
        bool room;
        bool panelClosed; // 1 s after the end
        int replays;
    };
    // The panel closes only when the advert was watched and a hint was pending; the room replays
    // only when it was watched with a room linked.
    const Case cases[] = {
        {true, true, false, true, 0},   {true, false, false, false, 0}, {true, true, true, true, 1},
        {false, true, false, false, 0}, {false, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "watched " << c.watched << " hint " << c.hintPending << " room " << c.room);
        Node& panel = engine.root().addChild("AideOuPanel");
        ads->setAideOuPanel(&panel);
        Room* room = nullptr;
        if (c.room) {
            room = &engine.root().addChild("Room").addComponent<Room>();
            ads->roomController = room->handleAs<RoomLink>();
        }
        PlayState::PlayerWhantHelp() = c.hintPending;
        service.videoReady = true;
        ads->ShowRewardedVideo();
        service.finish(c.watched);
        // 0.9 s and then 1.1 s after the end bracket the one-second delay.
        engine.runFor(0.9);
        EXPECT_TRUE(panel.activeSelf());
        engine.runFor(0.2);
        EXPECT_EQ(!panel.activeSelf(), c.panelClosed);
        if (room) {
            EXPECT_EQ(room->replays, c.replays);
        }
        // A skipped advert keeps the room waiting; a watched one lets it go.
        EXPECT_EQ(ads->roomController.get() != nullptr, c.room && !c.watched);
        ads->roomController.reset();
        panel.destroy();
        if (room)
            room->node().destroy();
        engine.step(kFrame);
    }
}

TEST_F(AdsObject, RoomPlayAgainTakesTheFirstReadyRewardedKindOrNone) {
    struct Case {
        bool video, interstitial;
        int videos, rewardedInterstitials, replaysAtOnce;
    };
    const Case cases[] = {
        {true, true, 1, 0, 0},
        {false, true, 0, 1, 0},
        {false, false, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "video " << c.video << " interstitial " << c.interstitial);
        service.videos = 0;
        service.rewardedInterstitials = 0;
        service.videoReady = c.video;
        service.rewardedInterstitialReady = c.interstitial;
        Room& room = engine.root().addChild("Room").addComponent<Room>();
        ads->PlayAgainWithAdvert(room);
        EXPECT_EQ(service.videos, c.videos);
        EXPECT_EQ(service.rewardedInterstitials, c.rewardedInterstitials);
        EXPECT_EQ(room.replays, c.replaysAtOnce);
        EXPECT_EQ(ads->roomController.get() != nullptr, c.replaysAtOnce == 0);
        service.finish(true);
        // One replay in all three rows: the first two get it from `finish`, the third already had
        // it, so a finish with no advert pending must add none.
        EXPECT_EQ(room.replays, 1);
        EXPECT_EQ(ads->roomController.get(), nullptr);
        room.node().destroy();
        engine.step(kFrame);
    }
}

TEST_F(AdsObject, RegainingTheFocusAfterHalfAMinuteAwayShowsAnAppOpenAdvert) {
    struct Case {
        // Seconds run while unfocused, on top of a frame or so of 1/60 s; 29.5 and 30.5 sit far
        // enough from the 30 s limit for that not to matter.
        double away;
        int adverts;
    } cases[] = {{0.5, 0}, {29.5, 0}, {30.5, 1}};
    for (const Case& c : cases) {
        service.appOpens = 0;
        engine.pushApplicationFocus(false);
        engine.step(kFrame);
        EXPECT_FALSE(engine.applicationFocused());
        engine.runFor(c.away);
        engine.pushApplicationFocus(true);
        engine.step(kFrame);
        EXPECT_EQ(service.appOpens, c.adverts) << c.away;
        EXPECT_TRUE(engine.applicationFocused());
    }
    engine.pushApplicationFocus(true); // a focus gained without one lost first
    engine.step(kFrame);
    // Still the advert from the 30.5 s row, as the counter is not cleared after the loop.
    EXPECT_EQ(service.appOpens, 1);
}

} // namespace
} // namespace chabaka::social::test
