/*
 * Builds two pop-ups as node trees, one celebrating a win and one asking for a rating, and leaves
 * both roots inactive for other code to show. In each, a behaviour on the root does the work and
 * gets pointers to nodes of its own tree, so those nodes have to be built first. Clicks reach the
 * behaviours through handles that are checked at the moment of the press. The rating side reaches
 * the game controller through three callbacks, while the win side gives the controller to its Next
 * behaviour directly.
 */
#include "app/Panels.h"

#include "app/MenuWidgets.h"
#include "app/Theme.h"
#include "core/Persistent.h"
#include "menus/Demarage.h"
#include "menus/Stages.h"
#include "platform/device/Log.h"
#include "platform/device/Settings.h"
#include "platform/engine/Node.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "social/Rating_Manager.h"
#include "ui/PanelTweens.h"

namespace chabaka::app {

using namespace menu;

WinPanel buildWinPanel(Node& parent, const art::ArtLibrary& art, menus::Demarage& demarage) {
    WinPanel w;
    Node& root = area(parent, "WinPanel", {0, 0}, {1, 1});
    root.setActive(false);
    root.addComponent<ui::Image>(kShade);
    w.root = &root;

    // Rays behind the title, turning slowly.
    Node& wheel = box(root, "ColorWheel", {0.5f, 0.5f}, {0, 448}, {1400, 1400});
    // Twelve bars cross at the hub, 15 degrees apart, from 0 to 165. Since a bar sticks out on
    // both sides of the hub, half a turn of bars fills the circle with 24 rays.
    for (int i = 0; i < 12; ++i) {
        Node& ray = box(wheel, "Ray" + std::to_string(i), {0.5f, 0.5f}, {0, 0}, {90, 1400});
        ray.rect().localRotation = static_cast<float>(i) * 15.0f;
        ray.addComponent<ui::Image>(Colour{1.0f, 0.86f, 0.45f, i % 2 ? 0.10f : 0.18f});
    }

    Node& success = box(root, "LevelSucess", {0.5f, 0.5f}, anim::kSuccessRest, {900, 260});
    // Invisible through zero scale, not through setActive, so whatever reveals it has to scale it
    // up. The logo and the stars start the same way.
    success.rect().localScale = {0, 0};
    Node& crown = box(success, "Crown", {0.5f, 1}, {0, 20}, {180, 180});
    crown.addComponent<ui::Image>(kGold).sprite = art.find("Crown");
    // "Well done!"
    arabicLabel(area(success, "Text", {0, 0}, {1, 0.7f}), "\u0623\u062D\u0633\u0646\u062A!", 130,
                kPanelWhite);

    Node& back = box(root, "BackPanel", {0.5f, 0.5f}, anim::kBackPanelDown, {860, 680});
    roundedImage(back, art, kPanelWhite, "Panel");
    Node& logo = box(back, "Logo", {0.5f, 1}, {0, -120}, {190, 190});
    logo.addComponent<ui::Image>(theme::kAccent).sprite = art.find("Badge");
    logo.rect().localScale = {0, 0};
    Node* stars[3];
    for (int i = 0; i < 3; ++i) {
        // The x offsets come out as -230, 0 and 230. The middle star is bigger (220 against 180)
        // and sits 20 lower, so for centred boxes all three tops line up at -220.
        const float x = (static_cast<float>(i) - 1) * 230;
        Node& s =
            box(back, "Star" + std::to_string(i + 1), {0.5f, 1}, {x, i == 1 ? -330.0f : -310.0f},
                {i == 1 ? 220.0f : 180.0f, i == 1 ? 220.0f : 180.0f});
        s.addComponent<ui::Image>(kGold).sprite = art.find("Star");
        s.rect().localScale = {0, 0};
        stars[i] = &s;
    }
    Node& name = box(back, "NameWiner", {0.5f, 0}, {0, 230}, {760, 80});
    label(name, "", 60, theme::kInk);
    // Starts empty and hidden; the tween gets the node as Name_Winer.
    name.setActive(false);

    auto& next = root.addComponent<menus::Next_Manager>();
    next.WinerPanel = &root;
    next.demarage = &demarage;
    w.next = &next;
    // The click holds a handle and not a reference, so a press after the behaviour is gone does
    // nothing.
    Handle<menus::Next_Manager> nh = next.handleAs<menus::Next_Manager>();
    // "Carry on"
    auto& nextButton = button(
        back, "Next", {0.5f, 0}, {0, 110}, {520, 140}, "\u0648\u0627\u0635\u0644", art,
        [nh] {
            if (auto* n = nh.get())
                n->Next();
        },
        theme::kAccent, kPanelWhite, 64);
    // Next and Reset share one position and size, so whoever reveals them must activate just one,
    // or they overlap.
    nextButton.node().setActive(false);
    // "New game" (rooms)
    auto& reset = button(back, "Reset", {0.5f, 0}, {0, 110}, {520, 140},
                         "\u0644\u0639\u0628\u0629 \u062C\u062F\u064A\u062F\u0629", art, {},
                         theme::kAccent, kPanelWhite, 64);
    // Its click callback is empty here. The node can be reached through the tween's Reset_Button.
    reset.node().setActive(false);

    auto& t = root.addComponent<anim::Tween_Winer>();
    t.colorWheel = &wheel;
    t.levelSucess = &success;
    t.backPanel = &back;
    t.Logo = &logo;
    t.star1 = stars[0];
    t.star2 = stars[1];
    t.star3 = stars[2];
    t.Next_Button = &nextButton.node();
    t.Reset_Button = &reset.node();
    t.Name_Winer = &name;
    w.tween = &t;
    return w;
}

Node& buildRatingPanel(Node& parent, const art::ArtLibrary& art, menus::Demarage& demarage) {
    Node& root = area(parent, "RatingPanel", {0, 0}, {1, 1});
    root.addComponent<ui::Image>(kShade);
    Node& card = box(root, "Card", {0.5f, 0.5f}, {0, 0}, {900, 640});
    roundedImage(card, art, kPanelWhite, "Panel");
    Node& star = box(card, "Star", {0.5f, 1}, {0, -130}, {170, 170});
    star.addComponent<ui::Image>(kGold).sprite = art.find("Star");
    // "Do you like the game? Rate it"
    arabicLabel(area(card, "Text", {0, 0.4f}, {1, 0.62f}, {40, 0}, {40, 0}),
                "\u0647\u0644 \u0623\u0639\u062C\u0628\u062A\u0643 \u0627\u0644\u0644\u0639\u0628"
                "\u0629\u061F \u0642\u064A\u0651\u0645\u0647\u0627",
                64, theme::kInk);
    auto& rating = root.addComponent<social::Rating_Manager>();
    // The three callbacks copy this plain pointer with no liveness check, so demarage must outlive
    // the panel.
    menus::Demarage* game = &demarage;
    rating.bindLeaveGrid = [game](ui::Button& b) { game->bindLeaveGrid(b); };
    rating.rememberRated = [game] {
        // Without settings the choice is silently not kept.
        if (!game->settings)
            return;
        // A failed write is logged and goes no further, so the caller of rememberRated isn't told.
        if (Status s = game->settings->setString(menus::kKeyRate, "Rated"); !s)
            log::error("The rating choice was not stored: " + s.error());
    };
    rating.openStorePage = [game] {
        // The store link lives in the persistent state; without that state the call does nothing.
        if (Persistent* p = game->state())
            game->openLink(p->LinkStore);
    };
    // Read once, at build time, so demarage must already have this member set when the panel is
    // built.
    rating.Home_settingMenu_Horline = demarage.Home_MenuSetting_Horline;
    Handle<social::Rating_Manager> rh = rating.handleAs<social::Rating_Manager>();
    // "Rate"
    button(
        card, "Rate", {0.5f, 0}, {190, 120}, {340, 130}, "\u0642\u064A\u0651\u0645", art,
        [rh] {
            if (auto* r = rh.get())
                r->Rate();
        },
        theme::kAccent, kPanelWhite);
    // "Later"
    button(
        card, "Later", {0.5f, 0}, {-190, 120}, {340, 130}, "\u0644\u0627\u062D\u0642\u0627\u064B",
        art,
        [rh] {
            if (auto* r = rh.get())
                r->Later();
        },
        Colour{0.9f, 0.91f, 0.93f, 1}, theme::kInk);
    root.setActive(false);
    return root;
}

} // namespace chabaka::app
