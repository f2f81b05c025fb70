/*
 * Lays out a shaded card with a title, a message line, a loading bar and two buttons, and puts a
 * Recuperation component on the shade to run them. The component receives the message text and the
 * bar's node, and the buttons call back into it through a handle. The caller gets the component
 * itself, with its panel hidden.
 */
#include "app/RecoveryPanel.h"

#include "app/AccountWidgets.h"
#include "app/Theme.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "sync/DataSaved_Loader.h"
#include "sync/Recuperation.h"

namespace chabaka::app {

using namespace widgets;

Recuperation& buildRecoveryPanel(Node& canvas, const sync::Services& services) {
    Node& shade = fill(canvas, "Recovery");
    shade.addComponent<ui::Image>(kShade);
    Node& card = box(shade, "Card", {920, 700}, {0, 0});
    panel(card, kCard);
    label(box(card, "Title", {840, 110}, {0, 240}), "استرجاع المراحل", 60, theme::kInk, true);

    auto& recovery = shade.addComponent<Recuperation>(services);
    Node& text = box(card, "Text", {840, 120}, {0, 110});
    recovery.text = &label(text, "", 44, theme::kInk);
    FirstSliser& bar = loadingBar(card, "Indicator", {0, -40});
    bar.node().setActive(false);
    recovery.SliderObject = &bar.node();

    // Both lambdas copy this handle and look it up at each press, so a press without a live
    // component is ignored.
    auto self = recovery.handleAs<Recuperation>();
    button(card, "Restore", "استرجاع", {360, 130}, {200, -230}, theme::kAccent, [self] {
        if (Recuperation* r = self.get())
            r->Load_Data_lost();
    });
    button(card, "Close", "إغلاق", {360, 130}, {-200, -230}, theme::kMuted, [self] {
        if (Recuperation* r = self.get())
            r->Later();
    });
    shade.setActive(false);
    return recovery;
}

} // namespace chabaka::app
