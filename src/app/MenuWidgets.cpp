/*
 * Creates child nodes with their placement and basic components already set, so that screens can
 * be put together from short calls. The larger builders rest on the smaller ones: a button is a
 * box with a rounded image, an optional shaped caption and a listener.
 */
#include "app/MenuWidgets.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Mask.h"
#include "platform/ui/ScrollRect.h"

#include "platform/engine/Node.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

#include <algorithm>

namespace chabaka::app::menu {

Node& area(Node& parent, std::string name, Vec2 anchorMin, Vec2 anchorMax, Vec2 insetMin,
           Vec2 insetMax) {
    Node& n = parent.addChild(std::move(name));
    n.rect().setRegion(anchorMin, anchorMax, insetMin, insetMax);
    return n;
}

Node& box(Node& parent, std::string name, Vec2 anchor, Vec2 position, Vec2 size) {
    Node& n = parent.addChild(std::move(name));
    // With both anchors on one point the node does not stretch, so sizeDelta is its full size.
    n.rect().setAnchors(anchor, anchor);
    n.rect().anchoredPosition = position;
    n.rect().sizeDelta = size;
    return n;
}

ui::Text& label(Node& node, std::string text, float size, Colour colour) {
    auto& t = node.addComponent<ui::Text>(std::move(text), size);
    t.colour = colour;
    // Kept on one line and fitted by font size; callers that want wrapped text must switch both
    // settings back.
    t.wrap = false;
    t.bestFit = true;
    return t;
}

ui::Text& arabicLabel(Node& node, std::string logical, float size, Colour colour) {
    auto& t = label(node, std::move(logical), size, colour);
    t.shaping = text::ShapeOptions{};
    return t;
}

ui::Image& roundedImage(Node& node, const art::ArtLibrary& art, Colour colour, const char* sprite) {
    auto& img = node.addComponent<ui::Image>(colour);
    img.sprite = art.find(sprite);
    // A border of 60 gives a scale of 0.5 and one of 15 gives 2; a border of zero keeps 1, which
    // avoids the division.
    img.sliceBorder = art.sliceBorder(sprite);
    // Corners of the same size on the canvas whatever size the art was drawn at.
    img.sliceScale = img.sliceBorder > 0 ? 30.0f / img.sliceBorder : 1.0f;
    return img;
}

ui::Button& button(Node& parent, std::string name, Vec2 anchor, Vec2 position, Vec2 size,
                   const std::string& caption, const art::ArtLibrary& art,
                   std::function<void()> onClick, Colour fill, Colour ink, float fontSize) {
    Node& n = box(parent, std::move(name), anchor, position, size);
    auto& img = roundedImage(n, art, fill);
    // An empty caption creates no "Label" child, so there is no text to look up later.
    if (!caption.empty()) {
        Node& c = area(n, "Label", {0, 0}, {1, 1}, {16, 6}, {16, 6});
        // Half the button's height caps the font: a button 100 high gets 50, not the default 54.
        arabicLabel(c, caption, std::min(fontSize, size.y * 0.5f), ink);
    }
    auto& b = n.addComponent<ui::Button>();
    b.setTargetGraphic(&img);
    // Callers may pass an empty function and add their listener later.
    if (onClick)
        b.onClick.addSceneListener(std::move(onClick));
    return b;
}

ScrollColumn scrollColumn(Node& view, float width, float spacing, float padding) {
    view.addComponent<ui::Mask>();
    auto& scroll = view.addComponent<ui::ScrollRect>();
    scroll.vertical = true;
    scroll.horizontal = false;
    Node& content = view.addChild("Content");
    content.rect().setAnchors({0.5f, 1}, {0.5f, 1});
    content.rect().pivot = {0.5f, 1};
    // The height of 100 is only a start, as fitHeight makes it follow the children.
    content.rect().sizeDelta = {width, 100};
    auto& layout = content.addComponent<ui::VerticalLayout>();
    layout.spacing = spacing;
    layout.padding = {0, 0, padding, padding};
    layout.childAlignment = ui::ChildAlignment::UpperCenter;
    layout.fitHeight = true;
    scroll.setContent(&content);
    return {&scroll, &content};
}

} // namespace chabaka::app::menu
