// The ads service the game's placements call: readiness of each full-screen
// kind, show calls with a watched-to-the-end result for the rewarded kinds,
// banner and medium rectangle, app-open adverts. A vendor SDK on a phone can
// stand behind this interface; the desktop game uses HouseAds.
#pragma once

#include <functional>
#include <string_view>

namespace chabaka::ads {

enum class AdKind { Interstitial, RewardedVideo, RewardedInterstitial, AppOpen };

std::string_view adKindName(AdKind kind);

// true: the advert was watched to the end (the reward is due).
using Completion = std::function<void(bool watchedToTheEnd)>;

class AdsService {
public:
    AdsService();
    virtual ~AdsService();
    AdsService(const AdsService&) = delete;
    AdsService& operator=(const AdsService&) = delete;

    // The process-wide ads service: the first one made, until it is destroyed.
    static AdsService* instance();

    virtual void initialize() = 0;

    virtual bool isReady(AdKind kind) const = 0;
    bool isInterstitialReady() const { return isReady(AdKind::Interstitial); }
    bool isRewardedVideoReady() const { return isReady(AdKind::RewardedVideo); }
    bool isRewardedInterstitialReady() const { return isReady(AdKind::RewardedInterstitial); }

    // Rewarded kinds report through the completion; a show that cannot happen
    // (not ready, another advert up) reports false at once.
    virtual void show(AdKind kind, Completion completion = {}) = 0;
    void showInterstitial() { show(AdKind::Interstitial); }
    void showRewardedVideo(Completion c) { show(AdKind::RewardedVideo, std::move(c)); }
    void showRewardedInterstitial(Completion c) {
        show(AdKind::RewardedInterstitial, std::move(c));
    }
    void showAppOpen() { show(AdKind::AppOpen); }

    // A standard banner at the bottom of the screen.
    virtual void showBanner() = 0;
    virtual void hideBanner() = 0;
    // A medium rectangle in the middle of the screen.
    virtual void showMediumRectangle() = 0;
    virtual void hideMediumRectangle() = 0;

    // A full-screen advert is up.
    virtual bool isShowing() const = 0;
};

} // namespace chabaka::ads
