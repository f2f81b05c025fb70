#include "app/Scenes.h"

#include "app/GameScene.h"
#include "app/LoadingScene.h"
#include "app/MaintenanceScreen.h"
#include "core/Persistent.h"
#include "platform/device/Settings.h"
#include "social/GoogleAds.h"

namespace chabaka::app {

namespace {

// The player's choice in the settings panel, else the desktop's locale.
Language startLanguage(const AppContext& context) {
    const Settings stored(context.folder.path() / Settings::kFileName);
    return chooseLanguage(stored.getString(kKeyLanguage), processEnvironment());
}

} // namespace

void registerScenes(Engine& engine, AppContext& context) {
    engine.registerScene(kFirstScene, [&context](Engine& e, Node& root) {
        // The global state comes first; on a reload its second copy removes itself.
        PersistentSetup setup{context.folder.path(), context.config};
        setup.language = startLanguage(context);
        Node& state = buildPersistentScene(e, root, std::move(setup));
        StartupSetup startup;
        startup.services = &context.services;
        startup.picker = context.picker.get();
        buildStartupScene(e, root, state, startup);
        // The ads object lives for the whole run; a reload's copy removes itself.
        root.addChild("GoogleAds").addComponent<social::GoogleAds>();
    });
    engine.registerScene(kGameScene, [&context](Engine& e, Node& root) {
        buildGameScene(e, root, context, context.web.get());
    });
    // The configuration file encryption tool, on one fixed file.
    engine.registerScene(kMaintenanceScene, [&context](Engine&, Node& root) {
        buildMaintenanceScreen(root, MaintenanceSetup{maintenanceFile(), &context.config});
    });
}

} // namespace chabaka::app
