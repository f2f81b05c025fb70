// Small builders for the first scene's screens: flat rounded panels,
// buttons, labels, a text entry and the loading bar, in the game's theme.
#pragma once

#include "platform/engine/DrawContext.h"
#include "platform/engine/Node.h"
#include "platform/ui/ImageData.h"

#include <functional>
#include <string>

namespace chabaka {
namespace ui {
class Button;
class Image;
class InputField;
class Slider;
class Text;
} // namespace ui
class FirstSliser;
} // namespace chabaka

namespace chabaka::app::widgets {

inline constexpr Colour kWhite{1, 1, 1, 1};
inline constexpr Colour kShade{0.11f, 0.16f, 0.27f, 0.55f};
inline constexpr Colour kCard{1, 1, 1, 1};
inline constexpr Colour kDanger{0.80f, 0.27f, 0.24f, 1};

// A white rounded square for nine-slice panels (made once).
const ui::Sprite& roundedSprite();
const ui::Sprite& circleSprite();

// A child of `parent` of that size, centred at `position` (canvas units).
Node& box(Node& parent, const char* name, Vec2 size, Vec2 position = {0, 0});
// A child that fills its parent.
Node& fill(Node& parent, const char* name);
ui::Image& panel(Node& node, Colour colour);
// A label filling `node`; `shaped` for logical-order Arabic text.
ui::Text& label(Node& node, std::string text, float size, Colour colour, bool shaped = false);
ui::Button& button(Node& parent, const char* name, std::string caption, Vec2 size, Vec2 position,
                   Colour colour, std::function<void()> onClick);
ui::InputField& input(Node& parent, const char* name, std::string placeholder, Vec2 size,
                      Vec2 position);
// A bar with its "Wait Please..." line, driven by FirstSliser while shown.
FirstSliser& loadingBar(Node& parent, const char* name, Vec2 position);

} // namespace chabaka::app::widgets
