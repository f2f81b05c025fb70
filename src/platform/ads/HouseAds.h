// The in-game ads service: our own adverts drawn by the game's renderer as a
// node tree ("HouseAds", persistent, kept above every scene). A full-screen
// advert shows a countdown and a close control; the rewarded kinds report
// watched only when the countdown ran out, and closing early reports not
// watched. Each kind is ready `loadDelay` seconds after initialize() and again
// that long after each showing. Times are on the engine's unscaled clock.
#pragma once

#include "platform/ads/AdsService.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Handle.h"

#include <array>
#include <optional>

namespace chabaka::ui {
class Text;
}

namespace chabaka::ads {

// The banner's height on the 1080 x 1920 canvas (50 points); screens under
// a banner keep that much free at the bottom.
inline constexpr float kBannerHeight = 150;

struct HouseAdsOptions {
    double loadDelay = 3;
    double interstitialSeconds = 5;
    double rewardedSeconds = 10;
    double appOpenSeconds = 3;
};

class HouseAds final : public AdsService {
public:
    // Builds its nodes under the engine's root; destroy it before the engine.
    explicit HouseAds(Engine& engine, HouseAdsOptions options = {});
    ~HouseAds() override;

    void initialize() override;
    bool isReady(AdKind kind) const override;
    void show(AdKind kind, Completion completion = {}) override;
    void showBanner() override;
    void hideBanner() override;
    void showMediumRectangle() override;
    void hideMediumRectangle() override;
    bool isShowing() const override { return m_showing.has_value(); }

    std::optional<AdKind> showing() const { return m_showing; }
    // What the close control does: ends the advert now.
    void closeCurrent();

    Node* root() const { return m_root.get(); }

    // Per frame, from the driver on the advert node.
    void tick();

private:
    void build();
    void finish(bool watched);
    double now() const { return m_engine.realtime(); }
    double durationOf(AdKind kind) const;

    Engine& m_engine;
    HouseAdsOptions m_options;
    Handle<Node> m_root;
    Handle<Node> m_fullScreen;
    Handle<Node> m_banner;
    Handle<Node> m_rectangle;
    Handle<ui::Text> m_countdown;
    Handle<ui::Text> m_headline;
    bool m_initialized = false;
    std::array<double, 4> m_readyAt{};
    std::optional<AdKind> m_showing;
    double m_endsAt = 0;
    Completion m_completion;
};

} // namespace chabaka::ads
