/*
 * Assembles the first scene's controls from a few layers: box and fill make placed nodes, panel
 * and label put a picture or text on them, and button, input and loadingBar combine these into
 * working controls. The nodes belong to the parent passed in, and the returned references point
 * into that tree. The two sprites are made on first use and shared from then on, so their image
 * data must not be changed for one control alone.
 */
#include "app/AccountWidgets.h"

#include "app/Art.h"
#include "app/Theme.h"
#include "platform/text/ArabicShaper.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "sync/DataSaved_Loader.h"

namespace chabaka::app::widgets {

const ui::Sprite& roundedSprite() {
    static const ui::Sprite sprite = std::make_shared<ui::ImageData>(art::roundedCell(64, 0.3f));
    return sprite;
}

const ui::Sprite& circleSprite() {
    static const ui::Sprite sprite = std::make_shared<ui::ImageData>(art::circle(128));
    return sprite;
}

Node& box(Node& parent, const char* name, Vec2 size, Vec2 position) {
    Node& n = parent.addChild(name);
    n.rect().sizeDelta = size;
    n.rect().anchoredPosition = position;
    return n;
}

Node& fill(Node& parent, const char* name) {
    Node& n = parent.addChild(name);
    n.rect().stretch();
    return n;
}

ui::Image& panel(Node& node, Colour colour) {
    // The border is a default that callers can override through the returned image, as the thin
    // loading bar does.
    auto& img = node.addComponent<ui::Image>(roundedSprite(), colour);
    img.sliceBorder = 22;
    return img;
}

ui::Text& label(Node& node, std::string text, float size, Colour colour, bool shaped) {
    auto& t = node.addComponent<ui::Text>(std::move(text), size);
    t.colour = colour;
    // Without the flag the shaping option stays unset. Arabic captions need it, as they are
    // written in logical order.
    if (shaped)
        t.shaping = text::ShapeOptions{};
    return t;
}

ui::Button& button(Node& parent, const char* name, std::string caption, Vec2 size, Vec2 position,
                   Colour colour, std::function<void()> onClick) {
    Node& n = box(parent, name, size, position);
    panel(n, colour);
    auto& b = n.addComponent<ui::Button>();
    // Caption size follows the button's height: a button 120 high gets text of about 50.
    label(fill(n, "Label"), std::move(caption), size.y * 0.42f, kWhite, true);
    // An empty function is accepted and leaves the button without a listener, so the caller can
    // add one later.
    if (onClick)
        b.onClick.addSceneListener(std::move(onClick));
    return b;
}

ui::InputField& input(Node& parent, const char* name, std::string placeholder, Vec2 size,
                      Vec2 position) {
    Node& n = box(parent, name, size, position);
    panel(n, {0.93f, 0.94f, 0.96f, 1});
    auto& field = n.addComponent<ui::InputField>();
    Node& area = fill(n, "Text");
    // Replaces the plain stretch from fill with one that keeps 30 units clear at the left and
    // right. The placeholder uses the same insets, so hint and typed text start at the same place.
    area.rect().stretch({30, 0}, {30, 0});
    auto& t = label(area, "", size.y * 0.45f, theme::kInk, true);
    field.setTextComponent(&t);
    Node& hint = fill(n, "Placeholder");
    hint.rect().stretch({30, 0}, {30, 0});
    label(hint, std::move(placeholder), size.y * 0.4f, theme::kMuted, true);
    field.setPlaceholder(&hint);
    return field;
}

FirstSliser& loadingBar(Node& parent, const char* name, Vec2 position) {
    Node& n = box(parent, name, {800, 140}, position);
    Node& track = box(n, "Bar", {800, 28}, {0, -40});
    panel(track, {0.85f, 0.87f, 0.9f, 1}).sliceBorder = 14; // rounded ends on a thin bar
    auto& slider = track.addComponent<ui::Slider>();
    slider.minValue = 0;
    // With whole numbers on, the bar has the hundred positions 0 to 99.
    slider.maxValue = 99;
    slider.wholeNumbers = true;
    // The bar shows progress and is not a control, so the player must not be able to drag it.
    slider.setInteractable(false);
    Node& bar = box(track, "Fill", {0, 28});
    bar.rect().anchorMin = {0, 0};
    bar.rect().anchorMax = {0, 1};
    panel(bar, theme::kAccent).sliceBorder = 14;
    slider.setFillRect(&bar);
    Node& caption = box(n, "Text", {800, 70}, {0, 30});
    auto& text = label(caption, "", 40, theme::kMuted);
    // The driver sits on the outer box, above both bar and caption, so hiding that box hides
    // everything together.
    auto& sliser = n.addComponent<FirstSliser>();
    sliser.slider = &slider;
    sliser.text = &text;
    return sliser;
}

} // namespace chabaka::app::widgets
