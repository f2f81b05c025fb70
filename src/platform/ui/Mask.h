// Clips the node's children to its rect (the axis-aligned bounds of it when
// rotated), for drawing and for presses alike.
#pragma once

#include "platform/engine/Component.h"

namespace chabaka::ui {

class Mask : public Component {
public:
    void draw(DrawContext& ctx) override;
    void drawAfterChildren(DrawContext& ctx) override;
};

} // namespace chabaka::ui
