/*
 * Builds the update panel as one hidden tree, a shade holding a card with two texts and two
 * buttons, and returns its root for the caller to show.
 */
#include "app/UpdatePanel.h"

#include "app/AccountWidgets.h"
#include "app/Theme.h"
#include "core/Persistent.h"
#include "platform/ui/Image.h"
#include "sync/Firebase_Manager.h"

namespace chabaka::app {

using namespace widgets;

namespace {

// Looked up again at each press, so the buttons hold no pointer from build time. Null without a
// state or its FBC, and the press then does nothing.
Firebase_Manager* settingsReader() {
    Persistent* state = Persistent::instance();
    return state && state->FBC ? state->FBC->getComponent<Firebase_Manager>() : nullptr;
}

} // namespace

Node& buildUpdatePanel(Node& canvas) {
    Node& shade = fill(canvas, "Updater");
    shade.addComponent<ui::Image>(kShade);
    Node& card = box(shade, "Card", {920, 620}, {0, 0});
    panel(card, kCard);
    label(box(card, "Title", {840, 110}, {0, 200}), "نسخة جديدة متوفرة", 60, theme::kInk, true);
    label(box(card, "Text", {840, 120}, {0, 70}), "حدّث اللعبة لتستمر في اللعب", 42, theme::kMuted,
          true);
    button(card, "Update", "تحديث", {360, 130}, {200, -170}, theme::kAccent, [] {
        if (Firebase_Manager* m = settingsReader())
            m->Update_App();
    });
    button(card, "Quit", "خروج", {360, 130}, {-200, -170}, kDanger, [] {
        if (Firebase_Manager* m = settingsReader())
            m->Quitt();
    });
    shade.setActive(false);
    return shade;
}

} // namespace chabaka::app
