/*
 * Stands between the game and the advert service, and does nothing when there is no service. The
 * first instance to awake takes the shared slot and outlives scene changes; later ones destroy
 * their node. Rewarded adverts report back to CompleteMethode, which restarts the remembered
 * room's game and closes the help panel if help was asked for. Room and panel are held by handle,
 * so either may disappear while an advert is showing.
 */
#include "social/GoogleAds.h"

#include "core/PlayState.h"
#include "platform/ads/AdsService.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"

namespace chabaka::social {

ads::AdsService* GoogleAds::service() const {
    return adsService ? adsService : ads::AdsService::instance();
}

bool GoogleAds::interstitialReady() const {
    ads::AdsService* s = service();
    return s && s->isInterstitialReady();
}

bool GoogleAds::rewardedVideoReady() const {
    ads::AdsService* s = service();
    return s && s->isRewardedVideoReady();
}

bool GoogleAds::rewardedInterstitialReady() const {
    ads::AdsService* s = service();
    return s && s->isRewardedInterstitialReady();
}

void GoogleAds::Awake() {
    if (instance() && instance() != this) {
        // Keeps Start and OnApplicationFocus from acting on an instance that is being removed.
        m_duplicate = true;
        node().destroy();
        return;
    }
    instance() = this;
    node().markPersistent();
}

void GoogleAds::Start() {
    if (m_duplicate)
        return;
    if (ads::AdsService* s = service())
        s->initialize();
}

void GoogleAds::OnDestroy() {
    // A duplicate is destroyed too and must leave the first instance in the slot.
    if (instance() == this)
        instance() = nullptr;
}

void GoogleAds::OnApplicationFocus(bool focused) {
    if (m_duplicate)
        return;
    if (!focused) {
        m_awaySince = engine().realtime();
        return;
    }
    // A desktop window loses the focus at every change of window: the advert
    // is for a player who was away a while, not for each glance elsewhere.
    const bool wasAway = m_awaySince && engine().realtime() - *m_awaySince >= kAwaySeconds;
    // Cleared before the tests below, so each absence counts once, even if no advert follows.
    // Gaining the focus without an earlier loss never counts as an absence.
    m_awaySince.reset();
    if (!wasAway)
        return;
    if (inPlay && inPlay()) {
        // It would cover the grid and the keys typed meanwhile.
        log::debug("app-open advert left out: a grid is in play");
        return;
    }
    if (ads::AdsService* s = service())
        s->showAppOpen();
}

void GoogleAds::ShowBanner() {
    if (ads::AdsService* s = service()) {
        s->hideBanner();
        s->showBanner();
    }
}

void GoogleAds::HideBanner() {
    if (ads::AdsService* s = service())
        s->hideBanner();
}

void GoogleAds::ShowBannerMREC() {
    if (ads::AdsService* s = service()) {
        s->hideMediumRectangle();
        s->showMediumRectangle();
    }
}

void GoogleAds::HideBannerMREC() {
    if (ads::AdsService* s = service())
        s->hideMediumRectangle();
}

void GoogleAds::ShowInterstitial() {
    if (ads::AdsService* s = service())
        s->showInterstitial();
}

void GoogleAds::ShowInterstitialIfReady() {
    if (interstitialReady())
        ShowInterstitial();
}

void GoogleAds::ShowRewardedVideo() {
    ads::AdsService* s = service();
    if (!s)
        return;
    // The advert may end after this component is gone; the handle then yields null and the result
    // is dropped.
    Handle<GoogleAds> self = handleAs<GoogleAds>();
    s->showRewardedVideo([self](bool complete) {
        if (GoogleAds* me = self.get())
            me->CompleteMethode(complete);
    });
}

void GoogleAds::ShowRewardedInterstitial() {
    ads::AdsService* s = service();
    if (!s)
        return;
    Handle<GoogleAds> self = handleAs<GoogleAds>();
    s->showRewardedInterstitial([self](bool complete) {
        if (GoogleAds* me = self.get())
            me->CompleteMethode(complete);
    });
}

void GoogleAds::CompleteMethode(bool complete) {
    if (!complete) {
        log::debug("Skipped!!"); // exact: tests and operators match this line
        return;
    }
    if (RoomLink* room = roomController.get())
        room->PlayAgainAfterAdvert();
    // Forgotten once served, so a later reward, for help say, does not restart the same room.
    roomController.reset();
    if (PlayState::PlayerWhantHelp()) {
        Handle<GoogleAds> self = handleAs<GoogleAds>();
        // The panel closes a second later, again through a handle in case this component goes
        // first.
        invoke(1, [self] {
            if (GoogleAds* me = self.get())
                me->CloseHelpOu();
        });
    }
}

void GoogleAds::CloseHelpOu() {
    if (Node* panel = AideOuPanel.get())
        panel->setActive(false);
}

void GoogleAds::setAideOuPanel(Node* panel) {
    AideOuPanel = panel ? panel->handle() : Handle<Node>();
}

void GoogleAds::PlayAgainWithAdvert(RoomLink& room) {
    // The player is never held up for lack of an advert: with neither kind ready, or no service at
    // all, the game restarts at once.
    if (rewardedVideoReady()) {
        // Set before the advert is shown, because CompleteMethode reads it.
        roomController = room.handleAs<RoomLink>();
        ShowRewardedVideo();
    } else if (rewardedInterstitialReady()) {
        roomController = room.handleAs<RoomLink>();
        ShowRewardedInterstitial();
    } else {
        room.PlayAgainAfterAdvert();
    }
}

} // namespace chabaka::social
