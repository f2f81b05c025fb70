#include "app/LoadingScene.h"

#include "app/AccountWidgets.h"
#include "app/EscapeChain.h"
#include "app/KeyNavigation.h"
#include "app/Theme.h"
#include "app/UpdatePanel.h"
#include "core/Persistent.h"
#include "platform/ui/Image.h"
#include "profile/Account_Manager.h"
#include "sync/CloudSave.h"
#include "sync/Firebase_Manager.h"

namespace chabaka::app {

StartupScene buildStartupScene(Engine&, Node& root, Node& persistentNode,
                               const StartupSetup& setup) {
    const sync::Services& services = *setup.services;
    Persistent* state = persistentNode.getComponent<Persistent>();
    if (state && !state->duplicate()) {
        // These live on the global state's node and survive the scene.
        if (state->FBC)
            state->FBC->addComponent<Firebase_Manager>(services, setup.versionNumber);
        persistentNode.addComponent<CloudSave>(services);
    }

    StartupScene out;
    Node& canvas = widgets::fill(root, "Canvas");
    canvas.addComponent<ui::Image>(theme::kBackground);
    out.canvas = &canvas;
    out.loading = buildLoadingScreen(canvas, services);
    Handle<Node> loading = out.loading.screen->handle();
    out.account =
        buildAccountScreen(canvas, services, setup.picker, setup.defaultAvatar, [loading] {
            if (Node* l = loading.get()) {
                // The loader starts as its screen is shown.
                l->setActive(true);
                if (Node* account = l->parent()->child("Account"))
                    account->setActive(false);
            }
        });
    // The loading screen covers the account screen once shown.
    out.loading.screen->setSiblingIndex(canvas.children().size() - 1);
    out.updater = &buildUpdatePanel(canvas);
    // Play, rename and the links without a mouse too.
    canvas.addComponent<KeyNavigation>();
    // Escape closes the rename panel; on the account screen itself it is the
    // phone's back button at the first screen: the game ends (saves wait).
    if (Account_Manager* manager = out.account.manager) {
        auto& chain = canvas.addComponent<EscapeChain>();
        Node* rename = manager->renamePanel;
        Handle<Account_Manager> m = manager->handleAs<Account_Manager>();
        chain.steps = {
            {rename,
             [h = rename ? rename->handle() : Handle<Node>()] {
                 if (Node* n = h.get())
                     n->setActive(false);
             }},
            {out.account.screen,
             [m] {
                 if (Account_Manager* a = m.get())
                     a->Quit();
             }},
        };
    }
    if (state && Persistent::instance() && Persistent::instance()->FBC) {
        if (auto* reader = Persistent::instance()->FBC->getComponent<Firebase_Manager>())
            reader->Updater = out.updater;
    }
    return out;
}

} // namespace chabaka::app
