/*
 * Builds a screen around one tool component: a header with the file's name, a scrolling text view,
 * a status line and four buttons. The tool gets its file path and key material first, then
 * pointers to the two texts. A click reaches the tool through a handle and a member function
 * pointer, and the layout helper resizes the scroll content to the text.
 */
#include "app/MaintenanceScreen.h"

#include "app/AccountWidgets.h"
#include "app/Theme.h"
#include "platform/device/Environment.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Mask.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "tools/CtryptoManager.h"

#include <algorithm>

namespace chabaka::app {

using namespace widgets;

namespace {

constexpr float kViewPadding = 30;

// Grows the scroll content to the height of the drawn text, so long files scroll.
class FitToText : public Component, public ui::LayoutController {
public:
    FitToText(ui::Text* text, Node* viewport) : m_text(text), m_viewport(viewport) {}
    // The content is at least as tall as the viewport: in a viewport of 1040, text 100 high wants
    // 160 and gets 1040, while text 2000 high gets 2060 and scrolls.
    void applyLayout() override {
        float wanted = m_text->measured().size.y + 2 * kViewPadding;
        node().rect().sizeDelta.y = std::max(wanted, m_viewport->size().y);
    }

private:
    ui::Text* m_text;
    Node* m_viewport;
};

ui::Text& plainLabel(Node& node, std::string text, float size, Colour colour) {
    auto& t = node.addComponent<ui::Text>(std::move(text), size);
    t.colour = colour;
    return t;
}

} // namespace

// Swaps the file name and keeps the directory; a path with no directory part gives plain
// "services.json".
std::filesystem::path maintenanceFile() {
    return Config::defaultFile(processEnvironment()).parent_path() / "services.json";
}

CtryptoManager& buildMaintenanceScreen(Node& root, const MaintenanceSetup& setup) {
    Node& canvas = fill(root, "Canvas");
    Node& screen = fill(canvas, "Maintenance");
    screen.addComponent<ui::Image>(theme::kBackground);
    // A null config is accepted and gives the tool default-constructed secrets.
    auto& tool = screen.addComponent<CtryptoManager>(
        setup.config ? CryptoSecrets::from(*setup.config) : CryptoSecrets{});
    tool.filePath = setup.file.string();
    auto self = tool.handleAs<CtryptoManager>();
    auto call = [self](void (CtryptoManager::*fn)()) {
        return [self, fn] {
            if (CtryptoManager* t = self.get())
                (t->*fn)();
        };
    };

    Node& header = box(screen, "Header", {1080, 240}, {0, 840});
    header.addComponent<ui::Image>(theme::kInk);
    plainLabel(box(header, "Title", {1000, 110}, {0, 20}), "Configuration file", 64, kWhite);
    plainLabel(box(header, "File", {1000, 60}, {0, -60}), setup.file.filename().string(), 36,
               {0.8f, 0.84f, 0.9f, 1});

    // The file's content in a scroll view.
    Node& card = box(screen, "Card", {980, 1080}, {0, 130});
    panel(card, kCard);
    Node& view = fill(card, "View");
    view.rect().stretch({20, 20}, {20, 20});
    view.addComponent<ui::Mask>();
    auto& scroll = view.addComponent<ui::ScrollRect>();
    Node& content = view.addChild("Content");
    // Pinned to the top edge with its pivot there, so added height extends downwards. The starting
    // 1040 is the card's 1080 less the view's two margins of 20.
    content.rect().setAnchors({0, 1}, {1, 1});
    content.rect().pivot = {0.5f, 1};
    content.rect().sizeDelta = {0, 1040};
    Node& textArea = fill(content, "Readerr");
    // These top and bottom insets are the 2 * kViewPadding that FitToText adds back; change them
    // together.
    textArea.rect().stretch({kViewPadding, kViewPadding}, {kViewPadding, kViewPadding});
    auto& reader = plainLabel(textArea, "", 34, theme::kInk);
    reader.alignment = ui::TextAlign::UpperLeft;
    content.addComponent<FitToText>(&reader, &view);
    scroll.setContent(&content);
    tool.Readerr = &reader;

    Node& infoLine = box(screen, "Info", {980, 90}, {0, -480});
    tool.info = &plainLabel(infoLine, "", 46, theme::kAccent);

    button(screen, "Encrypt", "Encrypt", {460, 150}, {-250, -640}, theme::kAccent,
           call(&CtryptoManager::Encrypt));
    button(screen, "Decrypt", "Decrypt", {460, 150}, {250, -640}, theme::kInk,
           call(&CtryptoManager::Decrypt));
    button(screen, "Reload", "Reload", {460, 120}, {-250, -830}, theme::kMuted,
           call(&CtryptoManager::Reload));
    button(screen, "Go", "Go", {460, 120}, {250, -830}, theme::kMuted, call(&CtryptoManager::Go));
    return tool;
}

} // namespace chabaka::app
