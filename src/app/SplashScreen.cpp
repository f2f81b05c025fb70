/*
 * Builds a full-size background with the game's name in Arabic and Latin letters and, lower down,
 * the name of the scene being shown. It only adds nodes under the given root; nothing here removes
 * them again.
 */
#include "app/SplashScreen.h"

#include "app/Theme.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace chabaka::app {

void buildSplashScreen(Node& root, const AppContext&, const std::string& sceneName) {
    Node& canvas = root.addChild("Canvas");
    canvas.rect().stretch();
    canvas.addComponent<ui::Image>(theme::kBackground);

    Node& title = canvas.addChild("Title");
    title.rect().anchoredPosition = {0, 260};
    title.rect().setSize(900, 260);
    auto& titleText = title.addComponent<ui::Text>("شبكة", 200);
    // The Arabic title needs shaping for its letters to join; the Latin subtitle below does
    // without it.
    titleText.shaping = text::ShapeOptions{};
    titleText.colour = theme::kInk;

    Node& subtitle = canvas.addChild("Subtitle");
    subtitle.rect().anchoredPosition = {0, 60};
    subtitle.rect().setSize(900, 90);
    auto& sub = subtitle.addComponent<ui::Text>("Chabaka", 64);
    sub.colour = theme::kAccent;

    Node& scene = canvas.addChild("Scene");
    scene.rect().anchoredPosition = {0, -700};
    scene.rect().setSize(900, 60);
    auto& sceneText = scene.addChild("Label").addComponent<ui::Text>(sceneName, 36);
    sceneText.node().rect().stretch();
    sceneText.colour = theme::kMuted;
}

} // namespace chabaka::app
