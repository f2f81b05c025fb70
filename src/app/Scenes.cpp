#include "app/Scenes.h"

#include "app/SplashScreen.h"

namespace chabaka::app {

void registerScenes(Engine& engine, AppContext& context) {
    engine.registerScene(kFirstScene, [&context](Engine&, Node& root) {
        buildSplashScreen(root, context, "Persistent");
    });
    engine.registerScene(
        kGameScene, [&context](Engine&, Node& root) { buildSplashScreen(root, context, "Game"); });
}

} // namespace chabaka::app
