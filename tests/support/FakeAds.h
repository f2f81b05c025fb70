// An ads service whose readiness each test sets, counting what was asked of
// it; a rewarded advert waits in `pending` until the test finishes it.
#pragma once

#include "platform/ads/AdsService.h"

#include <vector>

namespace chabaka::test {

class FakeAds final : public ads::AdsService {
public:
    bool interstitialReady = false;
    bool videoReady = false;
    bool rewardedInterstitialReady = false;
    int initialized = 0;
    int interstitials = 0;
    int videos = 0;
    int rewardedInterstitials = 0;
    int appOpens = 0;
    int banners = 0;
    int rectangles = 0;
    int rectangleHides = 0;
    // What was asked, in order ("banner", "hide banner", ...), for sequences.
    std::vector<std::string> calls;
    // Holds a single completion: a second show() with a callback replaces the first, which then
    // never runs.
    ads::Completion pending;

    void initialize() override { ++initialized; }
    // An app-open advert is ready at all times; the other three kinds follow their flags, which
    // start as false.
    bool isReady(ads::AdKind kind) const override {
        switch (kind) {
        case ads::AdKind::Interstitial:
            return interstitialReady;
        case ads::AdKind::RewardedVideo:
            return videoReady;
        case ads::AdKind::RewardedInterstitial:
            return rewardedInterstitialReady;
        case ads::AdKind::AppOpen:
            return true;
        }
        return false;
    }
    // Does not look at the readiness flags, so an advert shown while not ready is still counted
    // and a test can notice it.
    void show(ads::AdKind kind, ads::Completion done = {}) override {
        calls.emplace_back(ads::adKindName(kind));
        switch (kind) {
        case ads::AdKind::Interstitial:
            ++interstitials;
            break;
        case ads::AdKind::RewardedVideo:
            ++videos;
            break;
        case ads::AdKind::RewardedInterstitial:
            ++rewardedInterstitials;
            break;
        case ads::AdKind::AppOpen:
            ++appOpens;
            break;
        }
        // A show without a callback leaves an earlier waiting completion in place.
        if (done)
            pending = std::move(done);
    }
    // Ends the waiting rewarded advert.
    void finish(bool watched) {
        // Moved out and cleared before the call, so a callback that shows another advert can store
        // a new completion without losing it. With nothing waiting, the call has no effect.
        ads::Completion done = std::move(pending);
        pending = nullptr;
        if (done)
            done(watched);
    }
    void showBanner() override {
        ++banners;
        calls.emplace_back("banner");
    }
    void hideBanner() override { calls.emplace_back("hide banner"); }
    void showMediumRectangle() override {
        ++rectangles;
        calls.emplace_back("rectangle");
    }
    void hideMediumRectangle() override {
        ++rectangleHides;
        calls.emplace_back("hide rectangle");
    }
    // True only while a completion waits; an advert shown without a callback does not count as
    // showing.
    bool isShowing() const override { return static_cast<bool>(pending); }
};

} // namespace chabaka::test
