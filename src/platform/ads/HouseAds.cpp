/*
 * Shows the game's own adverts as nodes built once under a root node and then only switched on and
 * off. A driver on that root calls tick() each frame, which keeps the adverts on top, counts down
 * and ends the full-screen advert when its time is up. Each kind has a ready time in m_readyAt:
 * initialize() starts it, show() suspends it and finish() starts it again. Timed ends and early
 * closes both go through finish(), which reports to the completion given to show().
 */
#include "platform/ads/HouseAds.h"

#include "platform/device/Log.h"
#include "platform/engine/Node.h"
#include "platform/text/ArabicShaper.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

#include <cmath>
#include <limits>

namespace chabaka::ads {

namespace {

AdsService* g_instance = nullptr; // the process-wide ads object the game's design names

// A ready time that now() cannot reach, so isReady() stays false for that kind until a real time
// is stored.
constexpr double kNever = std::numeric_limits<double>::infinity();

bool rewarded(AdKind k) {
    return k == AdKind::RewardedVideo || k == AdKind::RewardedInterstitial;
}

// Passes the root node's frame update on to the ads object. It holds a plain reference, so it must
// not run once that object is gone; the destructor of HouseAds switches the root off for this
// reason.
class HouseAdsDriver final : public Behaviour {
public:
    explicit HouseAdsDriver(HouseAds& ads) : m_ads(ads) {}
    void Update() override { m_ads.tick(); }

private:
    HouseAds& m_ads;
};

// On the full-screen advert, topmost: Escape closes the advert and goes no
// further; every other key passes on to the game.
class HouseAdsKeys final : public Behaviour {
public:
    explicit HouseAdsKeys(HouseAds& ads) : m_ads(ads) {}
    bool onFreeKey(const KeyEvent& event) override {
        if (event.key != Key::Escape || !m_ads.isShowing())
            return false;
        // Only the first press closes. Repeats and the release are still swallowed below, so the
        // game does not see them while the advert is up.
        if (event.down && !event.repeat)
            m_ads.closeCurrent();
        return true;
    }

private:
    HouseAds& m_ads;
};

ui::Text& addText(Node& parent, const char* name, std::string s, float size, Colour c, Vec2 box,
                  Vec2 pos) {
    Node& n = parent.addChild(name);
    n.rect().sizeDelta = box;
    n.rect().anchoredPosition = pos;
    auto& t = n.addComponent<ui::Text>(std::move(s), size);
    t.colour = c;
    t.shaping = text::ShapeOptions{}; // the adverts' texts are the game's own, in Arabic
    return t;
}

} // namespace

std::string_view adKindName(AdKind kind) {
    switch (kind) {
    case AdKind::Interstitial:
        return "interstitial";
    case AdKind::RewardedVideo:
        return "rewarded video";
    case AdKind::RewardedInterstitial:
        return "rewarded interstitial";
    case AdKind::AppOpen:
        return "app-open";
    }
    return "advert";
}

AdsService::AdsService() {
    if (!g_instance)
        g_instance = this;
    else
        log::debug("A second ads service was made; the first one stays the instance");
}

AdsService::~AdsService() {
    // Only the registered service clears the pointer; destroying a second one leaves the first in
    // place.
    if (g_instance == this)
        g_instance = nullptr;
}

AdsService* AdsService::instance() {
    return g_instance;
}

HouseAds::HouseAds(Engine& engine, HouseAdsOptions options) : m_engine(engine), m_options(options) {
    // No kind is ready before initialize() replaces these times.
    m_readyAt.fill(kNever);
    build();
}

HouseAds::~HouseAds() {
    if (Node* r = m_root.get()) {
        // The driver must not call back into a gone owner before the deferred destroy.
        r->setActive(false);
        r->destroy();
    }
}

// Builds the banner, the rectangle and the full-screen advert, all hidden. Only handles are kept,
// so the other methods check that a node still exists before they use it.
void HouseAds::build() {
    Node& root = m_engine.root().addChild("HouseAds");
    root.rect().stretch();
    root.markPersistent();
    root.addComponent<HouseAdsDriver>(*this);
    m_root = root.handle();

    const Colour ink{0.07f, 0.09f, 0.14f, 1};
    const Colour gold{1, 0.8f, 0.25f, 1};
    const Colour white{1, 1, 1, 1};
    const std::string name = "شبكة";

    Node& banner = root.addChild("Banner");
    banner.rect().anchorMin = {0, 0};
    banner.rect().anchorMax = {1, 0};
    banner.rect().pivot = {0.5f, 0};
    banner.rect().sizeDelta = {0, kBannerHeight};
    banner.addComponent<ui::Image>(ink);
    addText(banner, "Text", name + " — شبكة جديدة كل يوم", 42, white, {1040, 130}, {0, 0});
    banner.setActive(false);
    m_banner = banner.handle();

    Node& rect = root.addChild("MediumRectangle");
    rect.rect().sizeDelta = {660, 550}; // 300 x 250 points
    rect.addComponent<ui::Image>(ink);
    addText(rect, "Title", name, 110, gold, {620, 180}, {0, 100});
    addText(rect, "Text", "كلمات متقاطعة، غرف ودردشة", 34, white, {620, 120}, {0, -100});
    rect.setActive(false);
    m_rectangle = rect.handle();

    Node& full = root.addChild("FullScreen");
    full.rect().stretch();
    full.addComponent<ui::Image>(Colour{0.03f, 0.04f, 0.07f, 0.94f}); // blocks presses beneath
    Node& card = full.addChild("Card");
    card.rect().sizeDelta = {900, 1100};
    card.addComponent<ui::Image>(Colour{0.13f, 0.17f, 0.26f, 1});
    addText(card, "Logo", name, 180, gold, {860, 300}, {0, 250});
    m_headline =
        addText(card, "Headline", "", 56, white, {860, 160}, {0, -20}).handleAs<ui::Text>();
    addText(card, "Body", "شبكة كل يوم وكل أسبوع وشبكات عشوائية. سابِق أصدقاءك في الغرف.", 40,
            {0.8f, 0.84f, 0.9f, 1}, {800, 220}, {0, -250});
    Node& count = full.addChild("Countdown");
    count.rect().anchorMin = count.rect().anchorMax = {0, 1};
    count.rect().sizeDelta = {160, 120};
    count.rect().anchoredPosition = {110, -110};
    count.addComponent<ui::Image>(Colour{1, 1, 1, 0.12f});
    auto& countText = count.addComponent<ui::Text>("", 60);
    countText.colour = white;
    m_countdown = countText.handleAs<ui::Text>();
    // Over the banner's strip at the bottom, where no screen has a control: a
    // tap meant for it that lands as the advert ends touches nothing.
    Node& close = full.addChild("Close");
    close.rect().anchorMin = close.rect().anchorMax = {0.5f, 0};
    close.rect().sizeDelta = {120, 120};
    close.rect().anchoredPosition = {0, kBannerHeight / 2};
    close.addComponent<ui::Image>(Colour{1, 1, 1, 0.2f});
    addText(close, "X", "\xC3\x97", 80, white, {120, 120}, {0, 0}); // multiplication sign
    close.addComponent<ui::Button>().onClick.addSceneListener([this] { closeCurrent(); });
    full.addComponent<HouseAdsKeys>(*this);
    full.setActive(false);
    m_fullScreen = full.handle();
}

void HouseAds::initialize() {
    // A second call must not push the ready times back or give one to the kind being shown.
    if (m_initialized)
        return;
    m_initialized = true;
    m_readyAt.fill(now() + m_options.loadDelay);
}

bool HouseAds::isReady(AdKind kind) const {
    // One full-screen advert at a time: while any kind is up, none is ready. With a load delay of
    // 2, a start at 10 makes each kind ready from 12.
    return m_initialized && !m_showing && now() >= m_readyAt[static_cast<size_t>(kind)];
}

double HouseAds::durationOf(AdKind kind) const {
    switch (kind) {
    case AdKind::Interstitial:
        return m_options.interstitialSeconds;
    case AdKind::RewardedVideo:
    case AdKind::RewardedInterstitial:
        return m_options.rewardedSeconds;
    case AdKind::AppOpen:
        return m_options.appOpenSeconds;
    }
    return m_options.interstitialSeconds;
}

void HouseAds::show(AdKind kind, Completion completion) {
    Node* full = m_fullScreen.get();
    if (!full || !isReady(kind)) {
        log::debug("House " + std::string(adKindName(kind)) + " advert not ready");
        // The refusal is reported inside this call, before show() returns.
        if (completion)
            completion(false);
        return;
    }
    m_showing = kind;
    m_completion = std::move(completion);
    m_endsAt = now() + durationOf(kind);
    // The kind on screen has no ready time until finish() sets the next one.
    m_readyAt[static_cast<size_t>(kind)] = kNever;
    if (ui::Text* h = m_headline.get())
        h->text = rewarded(kind) ? "شاهِد حتى النهاية لتنال مكافأتك" : "شكرًا لأنك تلعب";
    full->setActive(true);
    // Fills in the countdown now; otherwise the last advert's text could show until the next
    // frame.
    tick();
}

// Closing before m_endsAt counts as not watched, closing at or after it as watched. With no advert
// up nothing happens, which also protects finish() from reading an empty m_showing.
void HouseAds::closeCurrent() {
    if (m_showing)
        finish(now() >= m_endsAt);
}

// Needs m_showing to be set. The state is cleared and the node hidden before the completion runs,
// so the completion may itself call show() for another kind that is ready.
void HouseAds::finish(bool watched) {
    const AdKind kind = *m_showing;
    m_showing.reset();
    m_readyAt[static_cast<size_t>(kind)] = now() + m_options.loadDelay;
    if (Node* full = m_fullScreen.get())
        full->setActive(false);
    // Moved to a local first: a show() from inside the completion stores a new one in
    // m_completion, which must not be overwritten or cleared afterwards.
    Completion done = std::move(m_completion);
    m_completion = {};
    if (done)
        done(rewarded(kind) && watched);
}

void HouseAds::tick() {
    Node* root = m_root.get();
    if (!root)
        return;
    // Keep the adverts above whatever the current scene added to the root.
    if (Node* parent = root->parent();
        parent && root->siblingIndex() + 1 < parent->children().size())
        root->setSiblingIndex(parent->children().size() - 1);
    if (!m_showing)
        return;
    if (now() >= m_endsAt) {
        finish(true);
        // The completion may have started another advert, whose show() has already set its
        // countdown.
        return;
    }
    if (ui::Text* t = m_countdown.get())
        t->text = std::to_string(static_cast<int>(std::ceil(m_endsAt - now())));
}

void HouseAds::showBanner() {
    if (Node* b = m_banner.get()) {
        b->setActive(false);
        b->setActive(true);
    }
}

void HouseAds::hideBanner() {
    if (Node* b = m_banner.get())
        b->setActive(false);
}

void HouseAds::showMediumRectangle() {
    if (Node* r = m_rectangle.get()) {
        r->setActive(false);
        r->setActive(true);
    }
}

void HouseAds::hideMediumRectangle() {
    if (Node* r = m_rectangle.get())
        r->setActive(false);
}

} // namespace chabaka::ads
