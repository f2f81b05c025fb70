// Two-finger zoom of the grid area: pinching in shrinks it down to the
// reference scale / 1.5, spreading grows it up to 1.5.
#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Math.h"

namespace chabaka::grid {

class PanZoom : public Behaviour {
public:
    Vec2 ParentLocalScale{1, 1}; // the scale reference of the opening mode
    float zoomModifierSpeed = 0.01f;

    void Start() override { reset(); }
    // Back to the reference / 1.3 (a new grid, or a new reference).
    void reset();
    void Update() override;
    Vec2 scale() const { return m_scale; }

private:
    Vec2 m_scale{1, 1};
};

} // namespace chabaka::grid
