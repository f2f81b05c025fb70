// Small builders shared by the game scene's menu screens: placed areas,
// labels, rounded buttons and the Arabic captions they carry.
#pragma once

#include "app/Art.h"
#include "platform/engine/DrawContext.h"
#include "platform/engine/Math.h"

#include <functional>
#include <string>

namespace chabaka {
class Node;
}
namespace chabaka::ui {
class Button;
class Image;
class ScrollRect;
class Text;
} // namespace chabaka::ui

namespace chabaka::app::menu {

inline constexpr Colour kPanelWhite{1, 1, 1, 1};
inline constexpr Colour kGold{1.0f, 0.78f, 0.2f, 1};
inline constexpr Colour kShade{0.05f, 0.08f, 0.15f, 0.78f};

// A child filling the parent's region between the anchors, inset by the margins.
Node& area(Node& parent, std::string name, Vec2 anchorMin, Vec2 anchorMax, Vec2 insetMin = {},
           Vec2 insetMax = {});
// A child of a fixed size at one anchor point.
Node& box(Node& parent, std::string name, Vec2 anchor, Vec2 position, Vec2 size);
// A text filling its node; logical Arabic text is shaped when drawn.
ui::Text& label(Node& node, std::string text, float size, Colour colour);
ui::Text& arabicLabel(Node& node, std::string logical, float size, Colour colour);
// A rounded picture filling its node.
ui::Image& roundedImage(Node& node, const art::ArtLibrary& art, Colour colour,
                        const char* sprite = "Cell");
// A clipped vertical scroll view on `view`: its "Content" child, `width`
// wide, stacks its children from the top, `spacing` apart, and grows with them.
struct ScrollColumn {
    ui::ScrollRect* scroll = nullptr;
    Node* content = nullptr;
};
ScrollColumn scrollColumn(Node& view, float width, float spacing, float padding);

// A rounded button with a caption (logical Arabic or plain text) and a scene listener.
ui::Button& button(Node& parent, std::string name, Vec2 anchor, Vec2 position, Vec2 size,
                   const std::string& caption, const art::ArtLibrary& art,
                   std::function<void()> onClick, Colour fill, Colour ink, float fontSize = 54);

} // namespace chabaka::app::menu
