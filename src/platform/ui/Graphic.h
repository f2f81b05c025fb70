// What the presenter draws for a node: a picture (Image) or a text (Text).
// Both are tinted by `colour` times the `tint` a selectable widget sets for
// its pressed or disabled state, and faded by the node's group alpha.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/DrawContext.h"

namespace chabaka::ui {

class Painter;

inline Colour operator*(Colour a, Colour b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

class Graphic : public Component {
public:
    Colour colour{1, 1, 1, 1};
    // Set by Button, Toggle, ... for press feedback; leave it to them.
    Colour tint{1, 1, 1, 1};
    // Whether a press on it stops here (and goes to the nearest handler above).
    bool raycastTarget = true;

    Colour finalColour() const { return colour * tint; }

    void draw(DrawContext& ctx) override;

protected:
    virtual void paint(Painter& painter) = 0;
};

} // namespace chabaka::ui
