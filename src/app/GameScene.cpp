/*
 * Builds the whole game scene as one tree under a root that stays hidden until every pointer
 * between its nodes is set. buildGameScene makes the long-lived objects (settings, art, sound),
 * passes them by pointer to buildGameScreens, then hands their ownership to a holder component on
 * the root. buildGameScreens creates the menus::Demarage controller first, then the menu, level
 * list, stage list, grid screen, panels and lobby, each step filling the GameScene record that
 * later steps read. The order matters: a step that links two screens runs after both exist, and
 * Escape and the notices are wired last. Callbacks mostly hold handles, so they do nothing once
 * their target is gone.
 */
#include "app/GameScene.h"

#include "online/RoomController.h"
#include "platform/ads/HouseAds.h"
#include "social/GoogleAds.h"
#include "social/Share.h"
#include "sync/Services.h"

#include "app/EscapeChain.h"
#include "app/KeyNavigation.h"
#include "app/MenuWidgets.h"
#include "app/Panels.h"
#include "app/RecoveryPanel.h"
#include "app/SettingsPanel.h"
#include "app/Theme.h"
#include "core/Persistent.h"
#include "grid/DemarageGrid.h"
#include "grid/GridAudio.h"
#include "grid/InstintiateCareaux.h"
#include "menus/AppearanceButtons.h"
#include "menus/Modes.h"
#include "menus/Stages.h"
#include "online/CurrentRoom.h"
#include "online/Looby.h"
#include "online/LoobyManager.h"
#include "online/RoomController.h"
#include "online/Winer_Controller.h"
#include "platform/audio/AudioDevice.h"
#include "platform/device/Settings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Wiring.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Mask.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "sync/CloudSave.h"
#include "sync/LoadNew.h"
#include "sync/Recuperation.h"
#include "ui/PanelTweens.h"
#include "ui/SmallBehaviours.h"
#include "ui/StatusLine.h"

#include <algorithm>

namespace chabaka::app {
namespace {

using namespace menu;

constexpr Colour kButtonFill{1, 1, 1, 1};
constexpr Colour kSoftFill{0.88f, 0.93f, 0.93f, 1};
// A warning, not an error the player made.
constexpr Colour kStatusFill{0.72f, 0.33f, 0.10f, 0.95f};

// Stage list: one wide row per grid.
constexpr float kStageWidth = 960;
// A row and the gap below it take 180 + 22 = 202 units of the list.
constexpr float kStageHeight = 180;
constexpr float kStageSpacing = 22;

// Main menu: the title band, the height of a menu button, and the strip of
// icons at the bottom, which the button stack stays above.
constexpr float kMenuBand = 440;
// Shared by four of the stacked buttons through `wide` and by Settings; Play and LoadNew pass
// heights of their own.
constexpr float kMenuButton = 130;
constexpr float kMenuIcons = 220;

// Owns what the scene's nodes use for their whole life.
struct GameSceneHolder : Component {
    // Members are destroyed in reverse order of declaration, so `audio` goes while the device it
    // observes still exists. Swapping the two lines would leave it with a dangling pointer during
    // teardown.
    std::unique_ptr<audio::AudioDevice> device; // before `audio`, which observes it
    std::unique_ptr<grid::GridAudio> audio;
    // Filled only when the setup has no services, so that the reference handed to the screens
    // always has an object behind it.
    std::unique_ptr<sync::Services> noServices; // when the run gives none: downloads fail
    std::unique_ptr<Settings> settings;
    std::unique_ptr<art::ArtLibrary> art;
};

// Logical Arabic "Level n".
std::string levelTitle(int number) {
    // Takes the number as the player reads it, counted from 1. Callers holding a zero-based index
    // add 1 first: index 0 is shown as level 1.
    return "\u0627\u0644\u0645\u0633\u062A\u0648\u0649 " + std::to_string(number);
}

// The stage list's title follows the level on show.
struct StageTitle : Behaviour {
    ui::Text* text = nullptr;
    // Runs whenever the bar comes on show, so the level has to be chosen before the stage list is
    // activated; a change made while the list is visible does not reach the title.
    void OnEnable() override {
        if (text)
            text->text = levelTitle(PlayState::LevelNumber() + 1);
    }
};

// A hint that a bloc or stage can be pressed: a gentle, endless pulse.
struct Pulse : Behaviour {
    // The phase is in radians and grows by 4 a second, so one full pulse takes 2π / 4, about 1.6
    // seconds. The scale moves between 0.92 and 1.08 whatever the frame rate, because the step
    // comes from the frame time.
    float phase = 0;
    void Update() override {
        phase += static_cast<float>(engine().deltaTime()) * 4;
        const float s = 1 + 0.08f * std::sin(phase);
        node().rect().localScale = {s, s};
    }
};

// Connects a press to a method that takes no arguments. The listener keeps a handle rather than
// the reference, so a press that comes after the target is destroyed finds null and does nothing.
template <typename T> void bindClick(ui::Button& b, T& target, void (T::*op)()) {
    Handle<T> h = target.template handleAs<T>();
    b.onClick.addSceneListener([h, op] {
        if (T* t = h.get())
            (t->*op)();
    });
}

// The stage list is one set of rows used for every level, so it needs as many rows as the level
// with the most grids: levels of 40, 60 and 55 grids give 60. Without a Persistent, or with no
// levels in it, the result is 0 and no rows are made.
int largestLevel(const Persistent* p) {
    std::size_t most = 0;
    if (p)
        for (const Levels& l : p->chabakaData.level)
            most = std::max(most, l.chabaka.size());
    return static_cast<int>(most);
}

// ---- main menu --------------------------------------------------------

void buildMenu(GameScene& s, Node& menuNode, const art::ArtLibrary& art, menus::Demarage& d,
               const sync::Services& services) {
    // Needs `d.persistent` to be set already, since it is copied into LoadNew below. The popups
    // and the bottom icons are children of the menu itself and not of the button stack, so they
    // take no place in it.
    menuNode.addComponent<ui::Image>(theme::kBackground);
    // Sized so that the title, every menu button (online play and new grids
    // included) and the bottom icon row fit above the banner without overlap.
    Node& band = area(menuNode, "Band", {0, 1}, {1, 1}, {0, -kMenuBand}, {0, 0});
    band.addComponent<ui::Image>(theme::kInk);
    // "Chabaka", "arrow words"
    arabicLabel(box(band, "Title", {0.5f, 0.5f}, {0, 40}, {900, 220}), "\u0634\u0628\u0643\u0629",
                190, kPanelWhite);
    arabicLabel(box(band, "Subtitle", {0.5f, 0.5f}, {0, -130}, {900, 90}),
                // Exact text below: players see it as written
                "\u0643\u0644\u0645\u0627\u062A \u0645\u062A\u0642\u0627\u0637\u0639\u0629", 60,
                kGold);

    Handle<menus::Demarage> dh = d.handleAs<menus::Demarage>();
    const Vec2 wide{800, kMenuButton};
    // The buttons stack, so that one hidden leaves no gap.
    Node& list = area(menuNode, "Buttons", {0, 0}, {1, 1}, {0, kMenuIcons}, {0, kMenuBand});
    // The layout stacks its children in the order they are added, so the order of the button calls
    // below is their order on screen, from Play down to LoadNew.
    auto& stack = list.addComponent<ui::VerticalLayout>();
    // With all seven buttons on show the heights are 170 + 5 * 130 + 110 = 930, and six gaps of 18
    // bring the stack to 1038 before padding. Another button or a wider gap must still fit between
    // the band and the icon strip.
    stack.spacing = 18;
    stack.padding = {0, 0, 30, 0};
    stack.childAlignment = ui::ChildAlignment::UpperCenter;
    // "Play"
    auto& play = button(list, "Play", {0.5f, 0.5f}, {0, 290}, {800, 170},
                        "\u0627\u0644\u0639\u0628", art, {}, theme::kAccent, kPanelWhite, 84);
    // Written out because bindClick takes a single method: OrderlyPlaying has to run before
    // Play_All within the same press.
    play.onClick.addSceneListener([dh] {
        if (auto* dd = dh.get()) {
            dd->OrderlyPlaying();
            dd->Play_All();
        }
    });

    // The button's own caption is left empty; the text is a separate label, so that playToday can
    // be given a pointer to it.
    auto& todayButton =
        button(list, "Today", {0.5f, 0.5f}, {0, 100}, wide, "", art, {}, kButtonFill, theme::kInk);
    auto& todayText = label(area(todayButton.node(), "Label", {0, 0}, {1, 1}, {16, 6}, {16, 6}), "",
                            56, theme::kInk);
    // The component is added first and its pointers are set afterwards. This works because the
    // scene's root is still hidden, so nothing has been enabled yet; the same holds for every
    // component wired while the screens are built.
    auto& today = todayButton.node().addComponent<menus::playToday>();
    today.text = &todayText;
    today.menuPanel = &menuNode;
    today.demarage = &d;
    bindClick(todayButton, today, &menus::playToday::PlayToday);
    s.today = &today;

    // "Grid of the week"
    auto& weekButton = button(list, "Week", {0.5f, 0.5f}, {0, -70}, wide,
                              "\u0634\u0628\u0643\u0629 \u0627\u0644\u0623\u0633\u0628\u0648"
                              "\u0639",
                              art, {}, kButtonFill, theme::kInk, 56);
    // The turning ring that playWeak gets as its sliderObject. It sits inside the button, so
    // hiding the button hides it too, and it starts hidden.
    Node& waiting = box(weekButton.node(), "Waiting", {0, 0.5f}, {80, 0}, {80, 80});
    waiting.addComponent<ui::Image>(theme::kAccent).sprite = art.find("CellFrame");
    waiting.addComponent<anim::rota>();
    waiting.setActive(false);
    // Its stagePanel is still unset here, because the stage list does not exist yet;
    // buildGameScreens sets it once the list is built.
    auto& week = weekButton.node().addComponent<menus::playWeak>();
    week.menuPanel = &menuNode;
    week.sliderObject = &waiting;
    week.demarage = &d;
    bindClick(weekButton, week, &menus::playWeak::PlayWeak);
    s.week = &week;

    // "Random grid"
    auto& randomButton = button(list, "Random", {0.5f, 0.5f}, {0, -240}, wide,
                                "\u0634\u0628\u0643\u0629 \u0639\u0634\u0648\u0627\u0626\u064A"
                                "\u0629",
                                art, {}, kButtonFill, theme::kInk, 56);
    // A child of the menu, not of the stack: it floats over the buttons, and showing it does not
    // push them apart.
    Node& none = box(menuNode, "NoneLeft", {0.5f, 0.5f}, {0, -150}, {820, 110});
    roundedImage(none, art, theme::kInk);
    // "You finished every grid"
    arabicLabel(area(none, "Text", {0, 0}, {1, 1}, {20, 8}, {20, 8}),
                "\u0623\u0643\u0645\u0644\u062A \u0643\u0644 \u0627\u0644\u0634\u0628\u0643\u0627"
                "\u062A",
                50, kPanelWhite);
    // Play_Random only gets the node to show; this component takes it away again after 2 seconds.
    none.addComponent<anim::Hide_After_Second>().delai = 2;
    none.setActive(false);
    auto& random = randomButton.node().addComponent<menus::Play_Random>();
    random.menuPanel = &menuNode;
    random.noneLeft = &none;
    random.demarage = &d;
    bindClick(randomButton, random, &menus::Play_Random::PlayRandom);
    s.random = &random;

    // "Play online"
    auto& online = button(list, "Online", {0.5f, 0.5f}, {0, -410}, wide,
                          "\u0627\u0644\u0639\u0628 \u0645\u0639 \u0627\u0644\u0622\u062E\u0631"
                          "\u064A\u0646",
                          art, {}, kSoftFill, theme::kInk, 56);
    bindClick(online, d, &menus::Demarage::PlayOnline);
    // "Settings"
    auto& settingsButton = button(list, "Settings", {0.5f, 0.5f}, {0, -580}, wide,
                                  "\u0627\u0644\u0625\u0639\u062F\u0627\u062F\u0627\u062A", art, {},
                                  kSoftFill, theme::kInk, 56);
    bindClick(settingsButton, d, &menus::Demarage::View_Hide_SettingPanel);

    // New grids: the caption, the indicator and the one download at a time are LoadNew's.
    auto& load = button(list, "LoadNew", {0.5f, 0.5f}, {0, -740}, {900, 110}, "", art, {}, kGold,
                        theme::kInk, 40);
    Node& loading = box(load.node(), "Loading", {0, 0.5f}, {60, 0}, {70, 70});
    loading.addComponent<ui::Image>(theme::kInk).sprite = art.find("CellFrame");
    loading.addComponent<anim::rota>();
    loading.setActive(false);
    // Placed like the NoneLeft message: outside the stack and drawn over it.
    Node& added = box(menuNode, "NewGridsAdded", {0.5f, 0.5f}, {0, -150}, {820, 110});
    roundedImage(added, art, theme::kInk);
    // "The new grids are here"
    arabicLabel(area(added, "Text", {0, 0}, {1, 1}, {20, 8}, {20, 8}),
                "\u0648\u0635\u0644\u062A \u0627\u0644\u0634\u0628\u0643\u0627\u062A "
                "\u0627\u0644\u062C\u062F\u064A\u062F\u0629",
                50, kPanelWhite);
    added.addComponent<anim::Hide_After_Second>().delai = 2;
    added.setActive(false);
    // Takes the services when it is constructed, unlike the neighbouring components, whose
    // pointers are all set as fields. With an empty Services object the button still works but its
    // downloads fail.
    auto& loadNew = load.node().addComponent<LoadNew>(services);
    loadNew.persistent = d.persistent;
    loadNew.sliderObject = &loading;
    loadNew.InfoPanel = &added;
    // Its captions are stored ready to show.
    loadNew.info = &label(area(load.node(), "Label", {0, 0}, {1, 1}, {140, 6}, {30, 6}),
                          LoadNew::kIdle, 40, theme::kInk);
    bindClick(load, loadNew, &LoadNew::LoadJson);
    // While hidden it leaves no gap in the stack. Menu_Controller receives the same node as
    // Load_Btn below.
    load.node().setActive(false);
    s.loadNew = &loadNew;

    // The new-grids badge on the play button.
    Node& badge = box(play.node(), "Notification", {1, 1}, {-20, -20}, {90, 90});
    // Two nodes on purpose: the outer one holds the place on the corner of the play button, the
    // inner one is scaled by Pulse and switched on and off. The number is a child of the inner
    // node, so it pulses and hides along with the disc.
    Node& pulse = area(badge, "Anim", {0, 0}, {1, 1});
    pulse.addComponent<ui::Image>(Colour{0.86f, 0.2f, 0.3f, 1}).sprite = art.find("Circle");
    pulse.addComponent<Pulse>();
    auto& badgeText = label(area(pulse, "Text", {0, 0}, {1, 1}), "0", 50, kPanelWhite);
    pulse.setActive(false);

    // Added last because it points at nodes made throughout this function: the online button, the
    // download button and the parts of the badge.
    auto& mc = menuNode.addComponent<menus::Menu_Controller>();
    mc.Play_OnLine = &online.node();
    mc.Load_Btn = &load.node();
    mc.Notification = &badge;
    mc.SigneText = &badgeText;
    mc.anim = &pulse;
    mc.demarage = &d;
    s.menuController = &mc;

    // Bottom row: rate, more games, privacy, tutorial, quit, each named under
    // its icon. Privacy shows a lock: a "?" reads as help.
    struct Small {
        // `name` is the node's name, `caption` the sign drawn on the button and `label` the Arabic
        // word under it. An empty caption means that a picture is drawn instead.
        const char* name;
        const char* caption;
        const char* label;
        void (menus::Demarage::*op)();
    };
    const Small smalls[] = {
        {"Rating", "\u2605", "\u0642\u064A\u0651\u0645\u0646\u0627", &menus::Demarage::Rating},
        {"More", "+", "\u0623\u0644\u0639\u0627\u0628 \u0623\u062E\u0631\u0649",
         &menus::Demarage::More},
        {"Privacy", "", "\u0627\u0644\u062E\u0635\u0648\u0635\u064A\u0629",
         &menus::Demarage::privacy},
        {"Youtube", "\u25B6", "\u0634\u0631\u0648\u062D", &menus::Demarage::Youtube},
        {"Quit", "\u2715", "\u062E\u0631\u0648\u062C", &menus::Demarage::Quitt},
    };
    // The bound 5 and the middle index 2 in the next line go with the five entries above; adding
    // or removing an entry means changing both.
    for (int i = 0; i < 5; ++i) {
        // Centres the row on the screen: x runs -360, -180, 0, 180, 360. A step of 180 leaves 50
        // between the 130 wide buttons but only 4 between the 176 wide names under them.
        const float x = (static_cast<float>(i) - 2) * 180;
        auto& b = button(menuNode, smalls[i].name, {0.5f, 0}, {x, 135}, {130, 130},
                         smalls[i].caption, art, {}, kButtonFill, theme::kInk, 60);
        bindClick(b, d, smalls[i].op);
        // True for Privacy alone, the one entry with an empty caption.
        if (!*smalls[i].caption)
            box(b.node(), "Lock", {0.5f, 0.5f}, {0, 0}, {70, 70})
                .addComponent<ui::Image>(theme::kInk)
                .sprite = art.find("Lock");
        arabicLabel(box(b.node(), "Name", {0.5f, 0}, {0, -28}, {176, 46}), smalls[i].label, 32,
                    theme::kInk);
    }
}

// ---- bloc choice ------------------------------------------------------

void buildBlocs(GameScene& s, Node& blocs, const art::ArtLibrary& art, menus::Demarage& d,
                int stageCount) {
    blocs.addComponent<ui::Image>(theme::kBackground);
    Node& bar = area(blocs, "TopBar", {0, 1}, {1, 1}, {0, -200}, {0, 0});
    bar.addComponent<ui::Image>(theme::kInk);
    // "Levels"
    arabicLabel(box(bar, "Title", {0.5f, 0.5f}, {0, 0}, {700, 120}),
                "\u0627\u0644\u0645\u0633\u062A\u0648\u064A\u0627\u062A", 80, kPanelWhite);
    auto& home = button(bar, "Home", {0, 0.5f}, {100, 0}, {140, 120}, "\u2302", art, {},
                        kButtonFill, theme::kInk, 70);
    bindClick(home, d, &menus::Demarage::HomeBlocPanel);

    // The seven blocs are taller than the screen above the banner: they scroll.
    Node& view = area(blocs, "View", {0, 0}, {1, 1}, {0, 0}, {0, 200});
    view.addComponent<ui::Image>(theme::kBackground);
    Node& content = *scrollColumn(view, 920, 25, 30).content;
    // Later siblings draw over earlier ones, so moving the bar to the end keeps the scrolled cards
    // from showing over it. It has to come after the view has been added.
    bar.setSiblingIndex(blocs.children().size() - 1);

    std::vector<menus::LevelSlider*> sliders;
    // Node names and captions count from 1, while LevelSlider::Number counts from 0: the card
    // named Bloc1 has Number 0.
    for (int i = 0; i < 7; ++i) {
        Node& card = content.addChild("Bloc" + std::to_string(i + 1));
        card.rect().sizeDelta = {920, 200};
        roundedImage(card, art, kButtonFill);
        Node& badge = box(card, "Number", {1, 0.5f}, {-110, 0}, {150, 150});
        roundedImage(badge, art, theme::kAccent);
        label(area(badge, "Text", {0, 0}, {1, 1}), std::to_string(i + 1), 80, kPanelWhite);
        arabicLabel(box(card, "Name", {1, 0.5f}, {-370, 40}, {320, 80}), levelTitle(i + 1), 52,
                    theme::kInk);

        Node& barNode = box(card, "Slider", {0, 0.5f}, {300, -40}, {520, 36});
        roundedImage(barNode, art, Colour{0.88f, 0.89f, 0.9f, 1});
        Node& fill = area(barNode, "Fill", {0, 0}, {1, 1});
        roundedImage(fill, art, kGold);
        auto& slider = barNode.addComponent<ui::Slider>();
        // The slider counts finished stages: 60 grids give a maximum of 59. The lower bound of 1
        // keeps the range from becoming empty or negative when there are 1 or 0 grids.
        slider.maxValue = static_cast<float>(std::max(1, stageCount - 1)); // grid 0 has no stage
        // The bar only displays progress; the press belongs to the card's own button.
        slider.setInteractable(false);
        slider.setFillRect(&fill);
        Node& counter = box(card, "Conter", {0, 0.5f}, {160, 40}, {240, 70});
        auto& conter = label(counter, "0 %", 48, theme::kMuted);

        Node& locker = box(card, "Locker", {0, 0.5f}, {300, 0}, {110, 110});
        locker.addComponent<ui::Image>(theme::kMuted).sprite = art.find("Lock");

        auto& ls = card.addComponent<menus::LevelSlider>();
        // Only the first level starts open. The others start closed, and each is reached through
        // the NextLevel link of the one before it.
        ls.opened = i == 0;
        ls.Number = i;
        ls.slider = &slider;
        ls.Conter = &conter;
        ls.Locker = &locker;
        ls.demarage = &d;
        auto& b = card.addComponent<ui::Button>();
        bindClick(b, ls, &menus::LevelSlider::OnClickLevel);
        sliders.push_back(&ls);
    }
    // A second pass, because a card's successor does not exist yet while the card is being built.
    // It stops at index 5, so the seventh card keeps its default NextLevel and NextLocker.
    for (int i = 0; i + 1 < 7; ++i) {
        sliders[static_cast<std::size_t>(i)]->NextLevel = sliders[static_cast<std::size_t>(i) + 1];
        sliders[static_cast<std::size_t>(i)]->NextLocker =
            sliders[static_cast<std::size_t>(i) + 1]->Locker;
    }
    s.blocButtons = sliders;
}

// ---- stage list -------------------------------------------------------

void buildStages(GameScene& s, Node& stages, const art::ArtLibrary& art, menus::Demarage& d,
                 int stageCount, grid::GridAudio& audio) {
    stages.addComponent<ui::Image>(theme::kBackground);
    Node& bar = area(stages, "TopBar", {0, 1}, {1, 1}, {0, -200}, {0, 0});
    bar.addComponent<ui::Image>(theme::kInk);
    auto& title =
        arabicLabel(box(bar, "Title", {0.5f, 0.5f}, {0, 0}, {700, 120}), "", 80, kPanelWhite);
    // The title is made empty and gets its text when StageTitle is enabled with the bar, which
    // happens as the stage list is shown.
    bar.addComponent<StageTitle>().text = &title;
    auto& back = button(bar, "Back", {0, 0.5f}, {100, 0}, {140, 120}, "\u2192", art, {},
                        kButtonFill, theme::kInk, 70);
    bindClick(back, d, &menus::Demarage::Stages_To_Type);

    // The insets are 30 at the left, bottom and right, and 230 at the top: the 200 high bar plus
    // the same margin of 30.
    Node& view = area(stages, "View", {0, 0}, {1, 1}, {30, 30}, {30, 230});
    // The stage brought into view sits near the top of the list.
    view.rect().pivot = {0.5f, 0.85f};
    // Moving the pivot would shift the view, so its position is worked out again from the lower
    // left inset. With stretched anchors sizeDelta is the size relative to the parent, here (-60,
    // -260), which gives (30 - 30, 30 - 221) = (0, -191). A change to the insets above must be
    // repeated in the {30, 30} here.
    view.rect().anchoredPosition = Vec2{30, 30} + view.rect().sizeDelta.scaled(view.rect().pivot);
    view.addComponent<ui::Image>(theme::kBackground);
    view.addComponent<ui::Mask>();
    auto& scroll = view.addComponent<ui::ScrollRect>();
    scroll.vertical = true;
    scroll.horizontal = false;
    Node& content = view.addChild("Content");
    // Anchored at the view's pivot, so that bringing a stage to the view's
    // origin shows it near the top; it starts with its top at the view's top.
    content.rect().setAnchors({0.5f, 0.85f}, {0.5f, 0.85f});
    // With the pivot on its top edge the content grows downwards as rows are added, and its first
    // row stays in place.
    content.rect().pivot = {0.5f, 1};
    content.rect().sizeDelta = {kStageWidth, 100};
    // The distance from the view's pivot to its top edge. The view's height is taken as 1920 - 260
    // = 1660, and the 15 percent above a pivot at 0.85 comes to 249. Both the 0.85 of the anchors
    // and the 260 of insets are repeated here and must change together.
    content.rect().anchoredPosition = {0, 0.15f * (1920 - 260)};
    auto& layout = content.addComponent<ui::VerticalLayout>();
    layout.spacing = kStageSpacing;
    layout.padding = {0, 0, 20, 20};
    layout.childAlignment = ui::ChildAlignment::UpperCenter;
    // Replaces the starting height of 100 by what the rows need. Ten rows take 10 * 180 + 9 * 22 +
    // 40 of padding = 2038 units.
    layout.fitHeight = true;
    scroll.setContent(&content);
    bar.setSiblingIndex(stages.children().size() - 1);

    // Looked up once and shared by all the rows.
    const ui::Sprite on = art.find("StageOn");
    const ui::Sprite off = art.find("StageOff");
    for (int i = 0; i < stageCount; ++i) {
        Node& b = content.addChild("Stage" + std::to_string(i));
        b.rect().sizeDelta = {kStageWidth, kStageHeight};
        auto& card = roundedImage(b, art, kButtonFill);
        // Negative insets make the ring reach 14 units beyond the row on each side, so that it
        // shows around the card. It starts hidden, and StageManager gets it as its
        // unlockAnimation.
        Node& ring = area(b, "Unlock", {0, 0}, {1, 1}, {-14, -14}, {-14, -14});
        roundedImage(ring, art, Colour{1.0f, 0.78f, 0.2f, 0.9f}, "CellFrame");
        ring.addComponent<Pulse>();
        ring.setActive(false);
        Node& badge = box(b, "Badge", {1, 0.5f}, {-100, 0}, {150, 150});
        auto& img = badge.addComponent<ui::Image>(Colour{1, 1, 1, 1});
        // Every row starts with the closed picture; StageManager gets both pictures and this image
        // below.
        img.sprite = off;
        img.preserveAspect = true;
        auto& number = label(area(badge, "Number", {0, 0}, {1, 1}, {20, 30}, {20, 30}),
                             std::to_string(i), 64, kPanelWhite);
        // "Grid n"
        auto& name = arabicLabel(box(b, "Name", {1, 0.5f}, {-330, 0}, {260, 80}),
                                 "\u0634\u0628\u0643\u0629 " + std::to_string(i), 50, theme::kInk);
        Node& pointsParent = box(b, "Points", {0, 0.5f}, {360, 0}, {150, 70});
        auto& points = label(pointsParent, "0%", 50, theme::kAccent);
        Node& locker = box(b, "Locker", {0, 0.5f}, {150, 0}, {100, 100});
        locker.addComponent<ui::Image>(theme::kMuted).sprite = art.find("Lock");
        Node* starNodes[3];
        for (int k = 0; k < 3; ++k) {
            Node& st = box(b, "Star" + std::to_string(k + 1), {0, 0.5f},
                           {70 + static_cast<float>(k) * 80, 0}, {72, 72});
            Node& shadow = area(st, "Empty", {0, 0}, {1, 1});
            shadow.addComponent<ui::Image>(Colour{0.85f, 0.86f, 0.88f, 1}).sprite =
                art.find("Star");
            // Lies exactly over the grey star. Only this node is switched, so an unearned star
            // still shows its grey shape.
            Node& lit = area(st, "Lit", {0, 0}, {1, 1});
            lit.addComponent<ui::Image>(kGold).sprite = art.find("Star");
            starNodes[k] = &lit;
            lit.setActive(false);
            // The empty stars show only with the score.
            st.setParent(pointsParent);
            // The position given at creation was measured in the row; under the new parent it is
            // set afresh from the left edge of the points node: -240, -162 and -84. The step of 78
            // leaves 6 between stars 72 wide. Being children of that node, the stars hide with it.
            st.rect().setAnchors({0, 0.5f}, {0, 0.5f});
            st.rect().anchoredPosition = {-240 + static_cast<float>(k) * 78, 0};
        }
        auto& sm = b.addComponent<menus::StageManager>();
        // Row i stands for grid i of whichever level is on show, and its target is the number
        // after it: row 4 has target 5.
        sm.ChabakaN = i;
        sm.target = i + 1;
        sm.points = &points;
        sm.numberText = &number;
        sm.nameText = &name;
        sm.pointsParent = &pointsParent;
        sm.Locker = &locker;
        sm.Start1 = starNodes[0];
        sm.Start2 = starNodes[1];
        sm.Start3 = starNodes[2];
        sm.clip1 = audio.clips().star;
        sm.clip3 = audio.clips().unlock;
        sm.MyImage = &img;
        sm.StageOn = on;
        sm.StageOff = off;
        sm.unlockAnimation = &ring;
        sm.StagePanel = &stages;
        sm.demarage = &d;
        auto& button = b.addComponent<ui::Button>();
        // The button lies on the row's own node, so the whole row can be pressed; its target
        // graphic is the row's background and not the badge or the ring.
        button.setTargetGraphic(&card);
        bindClick(button, sm, &menus::StageManager::indexlevelValue);
        s.stageButtons.push_back(&sm);
    }
    // Linked once all rows exist; the last one keeps its default NextLevels. The test is written i
    // + 1 < size because size - 1 would wrap round to a huge number when the list is empty.
    for (std::size_t i = 0; i + 1 < s.stageButtons.size(); ++i)
        s.stageButtons[i]->NextLevels = s.stageButtons[i + 1];

    auto& mover = stages.addComponent<menus::ScrollMover>();
    mover.scrollRect = &scroll;
    mover.contentPanel = &content;
    // A copy of the list, taken after the loop has filled it; rows added later would be unknown to
    // the mover.
    mover.stageManagers = s.stageButtons;
    mover.demarage = &d;
    s.mover = &mover;
}

// ---- the grid screen's menu -------------------------------------------

void buildGridMenu(GameScene& s, const art::ArtLibrary& art, menus::Demarage& d) {
    // Without a top bar nothing is added, and `settingMenu` and `homeButton` keep their defaults.
    // That is why the callers test them before adding the share button or pressing home.
    Node* bar = s.grid.panel->child("TopBar");
    if (!bar)
        return;
    // The home button takes the place of the screen's own back button.
    if (Node* back = bar->child("Back"))
        back->setActive(false);
    Node& menuNode = area(*bar, "SettingMenu", {0, 0}, {1, 1});
    auto& home = button(menuNode, "Home", {0, 0.5f}, {75, 0}, {130, 100}, "\u2302", art, {},
                        kButtonFill, theme::kInk, 64);
    // The buttons of this group are 130 wide and stand 140 apart, which leaves 10 between them:
    // this one is at 495 and the share button is added later at 635.
    auto& gear = button(menuNode, "Settings", {0, 0.5f}, {495, 0}, {130, 100}, "\u2699", art, {},
                        kButtonFill, theme::kInk, 64);
    bindClick(gear, d, &menus::Demarage::View_Hide_SettingPanel);
    // Drawn as the screen's own buttons beside them.
    for (ui::Button* b : {&home, &gear})
        if (auto* img = b->node().getComponent<ui::Image>()) {
            img->sliceBorder = 18;
            img->sliceScale = 0.5f;
        }
    // Hidden until a grid is opened for the player alone. Escape relies on this: it takes the home
    // button being on show as the sign that no room is being played.
    menuNode.setActive(false);
    s.settingMenu = &menuNode;
    s.homeButton = &home;
}

// A short message over everything, gone after a few seconds; the next one
// takes its place and starts its time again.
void wireNotices(GameScene& s, const art::ArtLibrary& art, menus::Demarage& d) {
    // Built after the status line and the confirmation have been moved to the top, so it becomes a
    // later child of the root and draws over both.
    Node& notice = box(*s.root, "Notice", {0.5f, 0}, {0, 330}, {960, 150});
    roundedImage(notice, art, theme::kInk);
    auto& text =
        arabicLabel(area(notice, "Text", {0, 0}, {1, 1}, {30, 10}, {30, 10}), "", 48, kPanelWhite);
    notice.addComponent<anim::Hide_After_Second>().delai = 3;
    notice.setActive(false);
    s.notice = &notice;
    // Copied into the controller and into every locked button, so it holds handles to the node and
    // its text. If either is gone, the message is dropped.
    auto tell = [n = notice.handle(), t = text.handleAs<ui::Text>()](const std::string& logical) {
        Node* node = n.get();
        ui::Text* label = t.get();
        if (!node || !label)
            return;
        label->text = logical;
        // Switching off and on again starts the 3 seconds anew. Activating a notice that is
        // already on show would change nothing, and a second message would vanish at the time set
        // by the first.
        node->setActive(false);
        node->setActive(true);
    };
    d.notify = tell;
    // "Finish every stage of the level before to open this one"
    const std::string lockedBloc =
        "\u0623\u0643\u0645\u0650\u0644 \u0643\u0644 \u0645\u0631\u0627\u062D\u0644 "
        "\u0627\u0644\u0645\u0633\u062A\u0648\u0649 \u0627\u0644\u0633\u0627\u0628\u0642 "
        "\u0644\u064A\u064F\u0641\u062A\u062D \u0647\u0630\u0627 \u0627\u0644\u0645\u0633\u062A"
        "\u0648\u0649";
    // "Finish the stage before to open this one"
    const std::string lockedStage =
        "\u0623\u0643\u0645\u0650\u0644 \u0627\u0644\u0645\u0631\u062D\u0644\u0629 "
        "\u0627\u0644\u0633\u0627\u0628\u0642\u0629 \u0644\u062A\u064F\u0641\u062A\u062D "
        "\u0647\u0630\u0647 \u0627\u0644\u0645\u0631\u062D\u0644\u0629";
    // Each callback holds its own copies of `tell` and of the text, since both are locals that end
    // with this function.
    for (menus::LevelSlider* b : s.blocButtons)
        b->onLockedPress = [tell, lockedBloc] { tell(lockedBloc); };
    for (menus::StageManager* st : s.stageButtons)
        st->onLockedPress = [tell, lockedStage] { tell(lockedStage); };
}

// Presses the button at `path` below `root`, as a tap would.
void press(Node* root, const std::string& path) {
    // Does nothing when the root is null, the path leads nowhere, the node has no button, or the
    // button is not on show. Going through click() runs the same listeners as a tap, so Escape and
    // the button cannot drift apart.
    if (Node* n = root ? root->find(path) : nullptr)
        if (auto* b = n->getComponent<ui::Button>(); b && n->activeInHierarchy())
            b->click();
}

// Escape goes back one step: the overlays first, then the entry, the grid
// (by its home button, the room's in a room), the stage list, the level list
// and the lobby (by its home button).
void wireEscape(GameScene& s, menus::Demarage& d, Node* lobby) {
    auto& chain = s.root->addComponent<EscapeChain>();
    Handle<menus::Demarage> dh = d.handleAs<menus::Demarage>();
    // Makes an action that hides a panel. A panel that was not built gives an empty function,
    // which goes into the list beside a null `shown`.
    auto hide = [](Node* n) -> std::function<void()> {
        if (!n)
            return {};
        return [h = n->handle()] {
            if (Node* p = h.get())
                p->setActive(false);
        };
    };
    // The counterpart of bindClick for a step: it wraps a method of the controller behind its
    // handle.
    auto op = [dh](void (menus::Demarage::*fn)()) -> std::function<void()> {
        return [dh, fn] {
            if (auto* dd = dh.get())
                (dd->*fn)();
        };
    };
    // The grid screen must have been built by now: its controller and panel are used below without
    // a test, unlike the recovery panel, which may be null.
    grid::DemarageGrid* share = s.grid.demarage;
    Handle<grid::DemarageGrid> gh = share->handleAs<grid::DemarageGrid>();
    Node* grid = s.grid.panel;
    Node* recovery = s.recovery ? &s.recovery->node() : nullptr;
    Handle<Recuperation> rh =
        s.recovery ? s.recovery->handleAs<Recuperation>() : Handle<Recuperation>();
    // The order is the behaviour: the first step on show wins, so each overlay stands before
    // whatever it covers. With the settings open over a grid, Escape closes the settings and only
    // the next press leaves the grid. The pointers are read here once, so the win panel and the
    // online screens have to exist before this call.
    chain.steps = {
        {recovery,
         [rh] {
             // Recovery is closed through its own method and not just hidden, so that whatever
             // Later does is not skipped.
             if (Recuperation* r = rh.get())
                 r->Later();
         }},
        {s.errorReport.panel, hide(s.errorReport.panel)},
        {s.errorReport.notice, hide(s.errorReport.notice)},
        {s.ratingPanel, [r = s.ratingPanel] { press(r, "Card/Later"); }},
        {s.settingsPanel, op(&menus::Demarage::View_Hide_SettingPanel)},
        {grid->child("ConfirmClear"), [grid] { press(grid, "ConfirmClear/Card/No"); }},
        {s.online.leaveConfirm, [grid] { press(grid, "LeaveConfirm/Card/Stay"); }},
        {s.winPanel, [w = s.winPanel] { press(w, "BackPanel/Next"); }},
        {s.grid.keyboard,
         [gh] {
             // The keyboard and the strip are both parts of one entry and end in the same call, so
             // a single press leaves the entry whichever of the two is found first.
             if (auto* g = gh.get())
                 g->closeEntry();
         }},
        {s.grid.strip,
         [gh] {
             if (auto* g = gh.get())
                 g->closeEntry();
         }},
        {s.online.scorePanel, op(&menus::Demarage::View_Hide_Score)},
        {s.online.chatPanel, op(&menus::Demarage::View_Hide_Chat)},
        {grid,
         [home = s.homeButton, room = s.online.onlineMenu] {
             // In a game of the player's own the home button is on show and is clicked. In a room
             // its menu is hidden, so the room's Home is pressed instead.
             if (home && home->node().activeInHierarchy())
                 home->click();
             else if (room && room->activeInHierarchy())
                 press(room, "Home");
         }},
        {s.stages, op(&menus::Demarage::Stages_To_Type)},
        {s.blocs, op(&menus::Demarage::HomeBlocPanel)},
        {lobby, [lobby] { press(lobby, lobby->child("TopBar") ? "TopBar/Home" : "Home"); }},
    };
}

} // namespace

const AppearanceData& appearanceData() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid
    // and every caller sees the same tables.
    static const AppearanceData data = [] {
        AppearanceData a;
        a.fonts = {{"Noto Naskh Arabic", "DejaVu Sans"},
                   {"Noto Sans Arabic", "DejaVu Sans"},
                   {"DejaVu Sans"}};
        a.fontColors = {{0.05f, 0.45f, 0.75f, 1},
                        {0.10f, 0.55f, 0.30f, 1},
                        {0.11f, 0.16f, 0.27f, 1},
                        {0.75f, 0.15f, 0.30f, 1},
                        {0.45f, 0.25f, 0.70f, 1}};
        a.chabakaColors = {{1.00f, 1.00f, 1.00f, 1}, {0.85f, 0.91f, 0.95f, 1},
                           {0.98f, 0.86f, 0.89f, 1}, {0.11f, 0.16f, 0.27f, 1},
                           {0.84f, 0.92f, 0.86f, 1}, {0.07f, 0.08f, 0.10f, 1},
                           {0.95f, 0.91f, 0.80f, 1}, {0.70f, 0.75f, 0.82f, 1}};
        a.flecheColors = {{0.05f, 0.05f, 0.05f, 1}, {0.05f, 0.55f, 0.52f, 1},
                          {0.95f, 0.65f, 0.15f, 1}, {0.11f, 0.16f, 0.27f, 1},
                          {0.80f, 0.20f, 0.35f, 1}, {0.85f, 0.87f, 0.90f, 1}};
        // White letter cells everywhere but on the near-black background of the night theme.
        a.cellColors.assign(a.chabakaColors.size(), Colour{1, 1, 1, 1});
        // cellColors runs parallel to chabakaColors, and index 5 is the near-black {0.07, 0.08,
        // 0.10} there. Reordering that list means moving this index with it.
        a.cellColors[5] = {0.17f, 0.20f, 0.26f, 1};
        a.selecterPink = {1.0f, 0.75f, 0.82f, 1};
        a.selecterGreen = {0.72f, 0.93f, 0.72f, 1};
        // "Classic", "Rose", "Night", "Garden", "Sand"
        a.themes = {{"\u0643\u0644\u0627\u0633\u064A\u0643\u064A", 1, 3, 3},
                    {"\u0648\u0631\u062F\u064A", 2, 0, 4},
                    {"\u0644\u064A\u0644\u064A", 7, 5, 2},
                    {"\u062D\u062F\u064A\u0642\u0629", 4, 3, 1},
                    {"\u0631\u0645\u0644\u064A", 6, 3, 0}};
        return a;
    }();
    return data;
}

// `setup.art` must be set. Art, settings, audio and services are kept by pointer or reference and
// have to last as long as the scene; most of the other members may be left empty. The returned
// record only points at nodes and components and owns none of them.
GameScene buildGameScreens(Node& parent, const GameSceneSetup& setup) {
    const art::ArtLibrary& art = *setup.art;
    GameScene s;
    // The bottom strip is the banner advert's.
    Node& root = menu::area(parent, "Game", {0, 0}, {1, 1}, {0, ads::kBannerHeight}, {0, 0});
    root.setActive(false); // wired first; the controller starts when it is shown
    s.root = &root;
    auto& holder = root.addComponent<GameSceneHolder>();
    grid::GridAudio* audio = setup.audio;
    // Without an audio object from the caller the scene makes one with no device, so the code
    // below can use `audio` without testing it.
    if (!audio) {
        holder.audio = std::make_unique<grid::GridAudio>();
        audio = holder.audio.get();
    }
    // The fallback to the global instance serves only to count the rows here. The components get
    // `setup.persistent` just as it was given, null included.
    Persistent* state = setup.persistent ? setup.persistent : Persistent::instance();
    if (!setup.services)
        holder.noServices = std::make_unique<sync::Services>();
    const sync::Services& services = setup.services ? *setup.services : *holder.noServices;
    // A positive count in the setup wins, whatever the saved data holds. Otherwise the longest
    // level decides, and with no data at all there are 0 rows.
    const int stageCount = setup.stageCount > 0 ? setup.stageCount : largestLevel(state);

    auto& d = root.addComponent<menus::Demarage>();
    s.demarage = &d;
    d.settings = setup.settings;
    d.persistent = setup.persistent;
    d.googleAds = setup.googleAds;
    d.services = setup.services;
    // An empty function would overwrite the controller's own default, so it is only replaced when
    // one is given.
    if (setup.today)
        d.today = setup.today;
    d.audio = audio;
    d.Clik = audio->clips().clueTap;
    d.copyProgressToCloud = setup.copyProgressToCloud;
    const AppearanceData& look = appearanceData();
    d.MyFonts = look.fonts;
    d.MyFontsColors = look.fontColors;
    d.MyChabakaColors = look.chabakaColors;
    d.MyFlecheColors = look.flecheColors;
    d.MyCellColors = look.cellColors;
    d.SelecterColorPinck = look.selecterPink;
    d.SelecterColorGreen = look.selecterGreen;
    d.CurrentFonts = look.fonts.front();

    Node& menuNode = area(root, "Menu", {0, 0}, {1, 1});
    s.menu = &menuNode;
    // Comes after the fields of `d` are set, because the menu copies `d.persistent` into its
    // download button.
    buildMenu(s, menuNode, art, d, services);
    Node& blocs = area(root, "Blocs", {0, 0}, {1, 1});
    s.blocs = &blocs;
    buildBlocs(s, blocs, art, d, stageCount);
    blocs.setActive(false);
    Node& stages = area(root, "Stages", {0, 0}, {1, 1});
    s.stages = &stages;
    buildStages(s, stages, art, d, stageCount, *audio);
    stages.setActive(false);
    // The menu was built before the stage list existed, so this link is made here.
    s.week->stagePanel = &stages;

    GridScreenSetup gs;
    gs.art = &art;
    gs.audio = audio;
    gs.web = setup.web;
    gs.dataFolder = setup.dataFolder;
    gs.persistent = setup.persistent;
    s.grid = buildGridScreen(root, gs);
    // Adds to the top bar of the grid screen, so it has to follow buildGridScreen.
    buildGridMenu(s, art, d);
    grid::DemarageGrid& share = *s.grid.demarage;
    Handle<menus::Demarage> dh = d.handleAs<menus::Demarage>();
    // The grid calls back into the controller through a handle, since the two live on different
    // nodes and one may be destroyed before the other.
    share.Chabaka_To_Stages = [dh] {
        if (auto* dd = dh.get())
            dd->Chabaka_To_Stages();
    };
    // The clue touch fills the grid's share; the report reads the controller's.
    share.Send_Error = [dh, sh = share.handleAs<grid::DemarageGrid>()] {
        auto* dd = dh.get();
        auto* g = sh.get();
        if (!dd || !g)
            return;
        // The three values are copied before Send_Error runs, because it reads them from the
        // controller.
        dd->QN = g->QN;
        dd->QError = g->QError;
        dd->AError = g->AError;
        dd->Send_Error();
    };
    share.Save_One_DataSaved_In_Firebase = setup.copyProgressToCloud;
    // Added in row order, so the button at index i belongs to grid i. buildStages gives every row
    // a button, so none of these is null.
    for (menus::StageManager* sm : s.stageButtons)
        share.sliders.push_back(sm->node().getComponent<ui::Button>());
    // A copy, so that the data folder and the confirmation panel can be filled in without changing
    // the caller's setup. Both share buttons are built from it.
    ShareSetup shareSetup = setup.share;
    if (shareSetup.dataFolder.empty())
        shareSetup.dataFolder = setup.dataFolder;
    Node& confirmation = buildShareConfirmation(root, art);
    shareSetup.confirmation = &confirmation;
    s.shareConfirmation = &confirmation;
    if (s.settingMenu)
        s.gridShare = &buildShareButton(*s.settingMenu, "Share", {0, 0.5f}, {635, 0}, {130, 100},
                                        kButtonFill, theme::kInk, art, shareSetup);
    if (s.gridShare)
        if (auto* img = s.gridShare->node().getComponent<ui::Image>()) {
            img->sliceBorder = 18; // as the bar's other buttons
            img->sliceScale = 0.5f;
        }
    WinPanel win = buildWinPanel(*s.grid.panel, art, d);
    // The share button needs the panel's inner card; if that is not found, `winShare` keeps its
    // default.
    if (Node* back = win.root->child("BackPanel"))
        s.winShare = &buildShareButton(*back, "Share", {1, 1}, {-95, -95}, {120, 120},
                                       theme::kAccent, kPanelWhite, art, shareSetup);
    win.tween->persistent = setup.persistent;
    share.tween_Winer = win.root;
    s.winPanel = win.root;
    s.winTween = win.tween;
    s.next = win.next;

    // Placed on the scroll node of the grid screen, and given both the grid's parts and the menu
    // bar made for it above.
    auto& opener = s.grid.scroll->node().addComponent<menus::RdmPref>();
    opener.ChabakaPanel = s.grid.gridArea;
    opener.Setting = s.settingMenu;
    opener.instintiateCareaux = s.grid.grid;
    opener.panZoom = s.grid.zoom;
    opener.scroll = s.grid.scroll;
    opener.demarage = &d;
    s.opener = &opener;

    d.Home_MenuSetting_Horline = s.homeButton;
    Node& rating = buildRatingPanel(root, art, d);
    s.ratingPanel = &rating;
    SettingsPanel settingsPanel = buildSettingsPanel(root, art, look, d);
    s.settingsPanel = settingsPanel.root;
    s.themeButtons = settingsPanel.themes;
    s.sound = settingsPanel.sound;
    s.reportButton = settingsPanel.report;
    s.errorReport = buildErrorReportPanels(root, art, d, settingsPanel.root);
    Recuperation& recovery = buildRecoveryPanel(root, services);
    recovery.persistent = setup.persistent;
    s.recovery = &recovery;
    if (settingsPanel.recovery) {
        // The listener is kept by a button on another panel, so it holds a handle to the recovery
        // panel instead of the node itself.
        Handle<Node> panel = recovery.node().handle();
        settingsPanel.recovery->onClick.addSceneListener([panel] {
            if (Node* n = panel.get())
                n->setActive(true);
        });
    }
    if (settingsPanel.report) {
        // A second listener on the report button: it brings up the notice, beside whatever the
        // button already does.
        Handle<Node> notice = s.errorReport.notice->handle();
        settingsPanel.report->onClick.addSceneListener([notice] {
            if (Node* n = notice.get())
                n->setActive(true);
        });
    }
    // The confirmation shows above every panel.
    confirmation.setSiblingIndex(root.children().size() - 1);

    // From here the controller learns every screen it switches between. All of it happens while
    // the root is hidden, so the controller never starts with only part of its panels.
    d.Menu1 = &menuNode;
    d.TypeChabakaPanael = &blocs;
    d.stagesPanel = &stages;
    d.GrandChabakaPanel = s.grid.panel;
    d.SettingMenu = s.settingMenu;
    d.Setting_Panel = settingsPanel.root;
    d.Rating_Panel = &rating;
    d.TashihPanel = s.grid.strip;
    d.panelClavier = s.grid.keyboard;
    d.InfoToClickQuestion = share.InfoToClickQuestion;
    d.InfoToClickQuestionText = share.InfoToClickQuestionText;
    d.AideOuPanel = s.grid.grid->AideOuPanel;
    d.instintiateCareaux = s.grid.grid;
    d.gridShare = &share;
    d.rdmPref = &opener;
    d.sliders = s.stageButtons;

    // What keeps the player's work from being kept or sent.
    Node& statusPanel = box(root, "StatusLine", {0.5f, 1}, {0, -80}, {1040, 150});
    roundedImage(statusPanel, art, kStatusFill, "Panel");
    ui::Text& statusText = arabicLabel(
        area(statusPanel, "Text", {0, 0}, {1, 1}, {30, 12}, {30, 12}), "", 40, kPanelWhite);
    // The messages differ in length while the strip has a fixed size, so the text shrinks to fit
    // instead of being cut.
    statusText.bestFit = true;
    statusPanel.setActive(false);
    auto& statusLine = root.addComponent<anim::StatusLine>();
    statusLine.panel = &statusPanel;
    statusLine.text = &statusText;
    // With no Persistent in the setup the global one is looked up at each call, so one created
    // after the scene is still noticed. An empty string means there is nothing to report.
    statusLine.sources.push_back([persistent = setup.persistent]() -> std::string {
        Persistent* p = persistent ? persistent : Persistent::instance();
        return p && p->saveFailure() ? anim::StatusLine::kSavesFailing : "";
    });
    s.statusLine = &statusLine;

    // The lobby and the room's screens, else a panel that says online play
    // needs the database and leads back.
    Node* lobby = nullptr;
    Node* roomNode = nullptr;
    // Online screens are built only when there is a database to talk to. Otherwise `s.online`
    // keeps its defaults and `roomNode` stays null, which the Escape steps and the adverts allow
    // for.
    if (setup.online.services && setup.online.services->database) {
        // A copy whose gaps are filled from the scene's own setup; values given for online play
        // alone come first.
        OnlineSetup online = setup.online;
        if (!online.settings)
            online.settings = setup.settings;
        if (!online.googleAds)
            online.googleAds = setup.googleAds;
        s.online = buildOnlineScreens(s, art, online);
        lobby = s.online.lobby;
        roomNode = s.online.room ? &s.online.room->node() : nullptr;
        // A room write that met an outage waits for the network.
        statusLine.sources.push_back([o = s.online]() -> std::string {
            // Any one of these waiting is enough for the message, and parts that were not built
            // are skipped.
            bool waiting = (o.room && o.room->waitingForNetwork()) ||
                           (o.creator && o.creator->waitingForNetwork()) ||
                           (o.winner && o.winner->waitingForNetwork());
            // The room tiles in the lobby are asked only when none of the three above is waiting.
            // The list is read at each call, since tiles come and go, and empty entries are passed
            // over.
            if (!waiting && o.lobbyManager)
                for (Node* tile : o.lobbyManager->roomInstintiated)
                    if (auto* t = tile ? tile->getComponent<online::CurrentRoom>() : nullptr)
                        waiting = waiting || t->waitingForNetwork();
            return waiting ? anim::StatusLine::kWaitingForNetwork : "";
        });
    } else {
        // Takes the lobby's place under the same pointer, so the controller can show and hide it
        // in the same way. Its Home button lies directly below it and not in a top bar, which is
        // why the Escape step chooses between two paths.
        Node& l = area(root, "Lobby", {0, 0}, {1, 1});
        l.addComponent<ui::Image>(theme::kBackground);
        // "Online play needs the database"
        arabicLabel(box(l, "Text", {0.5f, 0.5f}, {0, 120}, {900, 140}),
                    "\u0627\u0644\u0644\u0639\u0628 \u0645\u0639 \u0627\u0644\u0622\u062E"
                    "\u0631\u064A\u0646 \u064A\u062D\u062A\u0627\u062C \u0625\u0644\u0649 "
                    "\u0627\u0644\u0634\u0628\u0643\u0629",
                    64, theme::kInk);
        auto& back = button(l, "Home", {0.5f, 0.5f}, {0, -100}, {420, 140}, "\u2302", art, {},
                            theme::kAccent, kPanelWhite, 70);
        bindClick(back, d, &menus::Demarage::From_Lobby_To_Menu2);
        l.setActive(false);
        lobby = &l;
    }
    // Two fields of the controller refer to the same node.
    d.LobbyManager_Panel = lobby;
    d.loobyManager_panel = lobby;
    // The confirmation and the status line show above every panel.
    confirmation.setSiblingIndex(root.children().size() - 1);
    statusPanel.setSiblingIndex(root.children().size() - 1);

    // Comes after the lobby and all panels, because the steps copy their pointers at once; a panel
    // built later would not be part of the chain.
    wireEscape(s, d, lobby);
    wireNotices(s, art, d);
    if (social::GoogleAds* ads =
            setup.googleAds ? setup.googleAds : social::GoogleAds::instance()) {
        // Handles: the ads object outlives this scene.
        Handle<Node> grid = s.grid.panel->handle();
        Handle<Node> room = roomNode ? roomNode->handle() : Handle<Node>();
        // Play is going on while the grid panel is really on show or the room's node is itself
        // switched on, whatever its parents are. Nodes that have been destroyed count as not in
        // play, so the answer is false once the scene is gone.
        ads->inPlay = [grid, room] {
            const Node* g = grid.get();
            const Node* r = room.get();
            return (g && g->activeInHierarchy()) || (r && r->activeSelf());
        };
    }
    s.root->addComponent<KeyNavigation>().frame = art.find("CellFrame");
    // From here on components are enabled and may use any of the pointers set above. Wiring added
    // after this line would come too late for their first calls.
    root.setActive(true);
    checkWiring(*s.root);
    return s;
}

// The owners begin as locals because the setup needs their addresses before the scene, and with it
// the holder, exists. Moving a unique_ptr does not move the object it owns, so the pointers handed
// out stay valid after ownership passes to the holder.
void buildGameScene(Engine&, Node& root, AppContext& context, net::WebClient* web) {
    auto settings = std::make_unique<Settings>(context.folder.path() / Settings::kFileName);
    auto art = std::make_unique<art::ArtLibrary>(art::ArtLibrary::drawOnDemand());
    GameSceneSetup setup;
    setup.art = art.get();
    setup.settings = settings.get();
    setup.dataFolder = context.folder.path();
    setup.web = web;
    setup.services = &context.services;
    setup.online.services = &context.services;
    setup.online.googleAds = social::GoogleAds::instance();
    setup.online.web = web;
    setup.share.capture = context.capture;
    setup.share.shareSheet = context.shareSheet.get();
    // Sound is for a player at a window; headless runs (pictures, scripts) stay silent.
    const Options& o = context.options;
    std::unique_ptr<audio::AudioDevice> device;
    std::unique_ptr<grid::GridAudio> sound;
    // A run that takes a screenshot is always silent. A scripted run is silent too unless it also
    // asks for a window, and a run with neither has sound.
    if (o.screenshot.empty() && (o.script.empty() || o.window)) {
        device = std::make_unique<audio::AudioDevice>(); // logs why when it stays silent
        sound = std::make_unique<grid::GridAudio>(device.get());
        setup.audio = sound.get();
    }
    // Without saved state or a cloud component the callback stays empty, and progress is not
    // copied from this scene.
    if (Persistent* p = Persistent::instance()) {
        if (CloudSave* cloud = CloudSave::of(*p)) {
            Handle<CloudSave> h = cloud->handleAs<CloudSave>();
            // The scene can outlast the CloudSave component, so the callback looks it up through
            // its handle on every call.
            setup.copyProgressToCloud = [h] {
                if (CloudSave* c = h.get())
                    c->Save_One_DataSaved_In_Firebase();
            };
        }
    }
    GameScene scene = buildGameScreens(root, setup);
    // The scene's nodes keep what they were built with for their whole life.
    if (auto* holder = scene.root->getComponent<GameSceneHolder>()) {
        // Until these moves the objects belong to this function alone; if they were left here, the
        // nodes would point at destroyed settings and art as soon as it returned.
        holder->settings = std::move(settings);
        holder->art = std::move(art);
        if (sound) { // else the scene made its own silent one
            holder->device = std::move(device);
            holder->audio = std::move(sound);
        }
    }
}

} // namespace chabaka::app
