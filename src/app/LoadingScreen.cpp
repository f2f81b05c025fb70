/*
 * Builds the loading screen as a node tree and ties it to the loader component placed on the same
 * node. The loader is handed the message label and the nodes of three hidden buttons, and their
 * clicks come back to it as method calls. Pointers into the tree are returned; the tree itself
 * hangs under the canvas.
 */
#include "app/LoadingScreen.h"

#include "app/AccountWidgets.h"
#include "app/Theme.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "sync/DataSaved_Loader.h"

namespace chabaka::app {

using namespace widgets;

LoadingScreen buildLoadingScreen(Node& canvas, const sync::Services& services) {
    Node& screen = fill(canvas, "Loading");
    // Hidden before the loader is added, so the loader cannot start until its fields below are
    // filled in.
    screen.setActive(false);
    screen.addComponent<ui::Image>(theme::kBackground);

    label(box(screen, "Title", {1000, 220}, {0, 300}), "شبكة", 160, theme::kInk, true);
    label(box(screen, "Subtitle", {1000, 90}, {0, 140}), "Chabaka", 60, theme::kAccent);
    loadingBar(screen, "LoadingBar", {0, -120});

    Node& info = box(screen, "Info", {960, 160}, {0, -320});
    auto& infoText = label(info, "", 42, theme::kInk);
    infoText.bestFit = true; // the longer messages take two or three lines
    infoText.minFontSize = 28;

    auto& loader = screen.addComponent<DataSaved_Loader>(services);
    loader.Loading_Panel = &screen;
    loader.Info = &infoText;
    // The buttons capture this handle, so a click after the loader is gone does nothing.
    auto self = loader.handleAs<DataSaved_Loader>();
    ui::Button& retry =
        button(screen, "Retry", "أعد المحاولة", {460, 130}, {0, -520}, theme::kAccent, [self] {
            if (DataSaved_Loader* l = self.get())
                l->Retry();
        });
    retry.node().setActive(false);
    loader.retryButton = &retry.node();
    // Offered only over an unreadable cloud copy; the second control confirms.
    ui::Button& afresh =
        button(screen, "Afresh", "ابدأ من جديد", {460, 130}, {0, -690}, theme::kMuted, [self] {
            if (DataSaved_Loader* l = self.get())
                l->Start_Afresh();
        });
    afresh.node().setActive(false);
    loader.afreshButton = &afresh.node();
    // Takes exactly the place of Afresh, so the two are to be shown one at a time; both start
    // hidden.
    ui::Button& confirm =
        button(screen, "Confirm", "تأكيد", {460, 130}, {0, -690}, theme::kMuted, [self] {
            if (DataSaved_Loader* l = self.get())
                l->Confirm_Afresh();
        });
    confirm.node().setActive(false);
    loader.confirmButton = &confirm.node();
    return {&screen, &loader};
}

} // namespace chabaka::app
