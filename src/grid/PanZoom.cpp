/*
 * Turns the change in distance between two touches into an equal step on both axes of the node's
 * local scale.
 */
#include "grid/PanZoom.h"

#include "platform/device/Log.h"
#include "platform/engine/Engine.h"

namespace chabaka::grid {

void PanZoom::reset() {
    m_scale = {ParentLocalScale.x / 1.3f, ParentLocalScale.y / 1.3f};
    node().rect().localScale = m_scale;
}

void PanZoom::Update() {
    const auto& touches = engine().touches();
    if (touches.size() != 2)
        return;
    log::debug("2 Fingers"); // exact: tests and operators match this line
    const Touch& a = touches[0];
    const Touch& b = touches[1];
    // Positions already include this frame's movement, so taking the deltas off gives the earlier
    // distance.
    const float before = ((a.position - a.delta) - (b.position - b.delta)).length();
    const float now = (a.position - b.position).length();
    // Deltas that differ by 20 units give a step of 0.2 at speed 0.01.
    const float step = (a.delta - b.delta).length() * zoomModifierSpeed;
    if (before > now) {
        if (m_scale.x > ParentLocalScale.x / 1.5f)
            m_scale -= Vec2{step, step};
        node().rect().localScale = m_scale;
    } else if (before < now) {
        if (m_scale.x < 1.5f)
            m_scale += Vec2{step, step};
        node().rect().localScale = m_scale;
    }
}

} // namespace chabaka::grid
