// The game's one ads object: every advert request goes through it, so the
// ads service behind it can change without touching the placements. It lives
// on a persistent node for the whole run; a copy made by a later scene load
// removes itself.
#pragma once

#include "core/PlayContext.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "social/RoomLink.h"

#include <functional>
#include <optional>

namespace chabaka::ads {
class AdsService;
}

namespace chabaka::social {

class GoogleAds : public Behaviour {
public:
    // The live one, in the current play context (core/PlayContext.h).
    static GoogleAds*& instance() { return currentPlay().googleAds; }

    // The hint-wait panel of the game scene (the main controller hands it over).
    Handle<Node> AideOuPanel;
    // The room waiting for a rewarded advert before playing again.
    Handle<RoomLink> roomController;
    // Unset: the process-wide ads service.
    ads::AdsService* adsService = nullptr;
    // True while a grid is in play or the player is in a room: no advert
    // comes over it uninvited (set by the game scene; unset: never).
    std::function<bool()> inPlay;

    ads::AdsService* service() const;
    // Readiness, for the placements' own checks; false without a service.
    bool interstitialReady() const;
    bool rewardedVideoReady() const;
    bool rewardedInterstitialReady() const;

    void ShowBanner();
    void HideBanner();
    void ShowBannerMREC();
    void HideBannerMREC();
    void ShowInterstitial();
    void ShowRewardedVideo();
    void ShowRewardedInterstitial();
    void CompleteMethode(bool complete);
    void CloseHelpOu();
    void setAideOuPanel(Node* panel);

    // The room play-again placement: a rewarded video, else a rewarded
    // interstitial, else the room plays again at once.
    void PlayAgainWithAdvert(RoomLink& room);
    // Interstitial placements without a condition of their own.
    void ShowInterstitialIfReady();

    bool duplicate() const { return m_duplicate; }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnApplicationFocus(bool focused) override;

    // How long the game must have been away for the app-open advert.
    static constexpr double kAwaySeconds = 30;

private:
    bool m_duplicate = false;
    std::optional<double> m_awaySince; // real time the focus went
};

} // namespace chabaka::social
