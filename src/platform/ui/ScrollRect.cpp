/*
 * Scrolls a content node inside this node's rect by changing the content's anchoredPosition, and
 * clips children through a matching push and pop around their drawing. Pointer and wheel events
 * propose a position, setContentPosition applies it on the enabled axes, and boundsOffset then
 * measures how far the content must move back to respect the view's edges. During a drag,
 * LateUpdate samples the content's speed; after release it either springs the content back or lets
 * it coast on that speed. Because boundsOffset reads the content where it currently sits, a
 * position has to be applied before it can be corrected.
 */
#include "platform/ui/ScrollRect.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/ui/Mask.h"
#include "platform/ui/Painter.h"

#include <algorithm>
#include <cmath>

namespace chabaka::ui {

namespace {

// How far a drag past the edge moves the content: less and less the further it goes.
float rubberDelta(float overStretching, float viewSize) {
    if (viewSize <= 0)
        return 0;
    // The result stays below viewSize however far the pull goes: with a view of 100, an overshoot
    // of 100 gives 1 - 1 / 1.55, about 35 units.
    return (1 - 1 / (std::abs(overStretching) * 0.55f / viewSize + 1)) * viewSize *
           (overStretching < 0 ? -1.0f : 1.0f);
}

// A critically damped approach to target (the usual smooth-damp step).
float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    // The floor keeps omega finite when the smoothing time is zero.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2 / smoothTime;
    const float x = omega * dt;
    const float e = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // Once the step reaches or passes the target, it lands exactly there at rest, so the spring
    // cannot oscillate.
    if ((target - current > 0) == (out > target)) {
        out = target;
        velocity = 0;
    }
    return out;
}

} // namespace

void Mask::draw(DrawContext& ctx) {
    ctx.pushClip(node().worldRect());
}

void Mask::drawAfterChildren(DrawContext& ctx) {
    ctx.popClip();
}

void ScrollRect::setContent(Node* content) {
    m_content = content ? content->handle() : Handle<Node>();
    // Without this, the next sample during a drag would take the distance between the old and new
    // content for movement.
    m_hasPrev = false;
}

Node* ScrollRect::viewport() const {
    return &node();
}

Vec2 ScrollRect::pointerInViewport(Vec2 canvasPoint) const {
    return viewport()->canvasToLocal(canvasPoint).value_or(Vec2{});
}

// The shift that brings the content back within bounds, zero on a disabled axis. With a view of 0
// to 100 and content at 20 to 220, minOffset is -20 and that is the result.
Vec2 ScrollRect::boundsOffset() const {
    Node* content = m_content.get();
    if (!content)
        return {};
    const Rect view = viewport()->localRect();
    const Rect local = content->localRect();
    const Vec2 scale = content->rect().localScale;
    const Vec2 pivotPos = content->localPosition();
    Vec2 cmin = pivotPos + local.min.scaled(scale);
    Vec2 cmax = pivotPos + local.max.scaled(scale);
    const Vec2 pivot = content->rect().pivot;
    Vec2 offset;
    const bool axes[2] = {horizontal, vertical};
    for (int axis = 0; axis < 2; ++axis) {
        if (!axes[axis])
            continue;
        float& mn = axis == 0 ? cmin.x : cmin.y;
        float& mx = axis == 0 ? cmax.x : cmax.y;
        const float vmin = axis == 0 ? view.min.x : view.min.y;
        const float vmax = axis == 0 ? view.max.x : view.max.y;
        const float p = axis == 0 ? pivot.x : pivot.y;
        // A content smaller than the view keeps its pivot side against the view.
        const float excess = (vmax - vmin) - (mx - mn);
        // Widening the bounds to the view's size makes one test serve small content too. For a
        // view of 0 to 100 and content at 0 to 40 with pivot 1, the bounds become -60 to 40, so
        // the offset is 60 and the content ends at 60 to 100.
        if (excess > 0) {
            mn -= excess * p;
            mx += excess * (1 - p);
        }
        const float minOffset = vmin - mn;
        const float maxOffset = vmax - mx;
        float o = 0;
        // The tolerance keeps rounding errors from counting as an overshoot.
        if (minOffset < -0.001f)
            o = minOffset;
        else if (maxOffset > 0.001f)
            o = maxOffset;
        (axis == 0 ? offset.x : offset.y) = o;
    }
    return offset;
}

void ScrollRect::setContentPosition(Vec2 position) {
    Node* content = m_content.get();
    if (!content)
        return;
    Vec2& current = content->rect().anchoredPosition;
    if (!horizontal)
        position.x = current.x;
    if (!vertical)
        position.y = current.y;
    // No event for an unchanged position, so a content at rest does not notify listeners each
    // frame.
    if (position == current)
        return;
    current = position;
    onValueChanged.invoke(position);
}

void ScrollRect::bringToOrigin(const Node& target) {
    Node* content = m_content.get();
    if (!content)
        return;
    // Positions are read below, so pending layout has to be applied first.
    layoutNow(engine().root());
    auto inView = [this](const Node& n) {
        return node().canvasToLocal(n.localToCanvas().apply({0, 0})).value_or(Vec2{});
    };
    stopMovement();
    m_springVelocity = {0, 0};
    // Both origins are measured in the viewport's space: content at (0, 0) and target at (0, -300)
    // give (0, 300). The write bypasses setContentPosition, so listeners run even when nothing
    // moved.
    content->rect().anchoredPosition = inView(*content) - inView(target);
    onValueChanged.invoke(content->rect().anchoredPosition);
}

void ScrollRect::onPointerDown(PointerEvent& event) {
    event.used = true;
    beginDrag(event, event.position);
}

void ScrollRect::onPointerMove(PointerEvent& event) {
    event.used = true;
    drag(event);
}

void ScrollRect::onPointerUp(PointerEvent& event) {
    event.used = true;
    endDrag(event);
}

void ScrollRect::onScroll(PointerEvent& event) {
    event.used = true;
    Node* content = m_content.get();
    if (!content)
        return;
    stopMovement();
    Vec2 delta{event.scroll.x, -event.scroll.y};
    // A wheel on a view that scrolls one way only moves that way.
    if (vertical && !horizontal && std::abs(delta.x) > std::abs(delta.y))
        delta = {0, delta.x};
    if (horizontal && !vertical && std::abs(delta.y) > std::abs(delta.x))
        delta = {delta.y, 0};
    Vec2 pos = content->rect().anchoredPosition + delta * wheelSensitivity;
    setContentPosition(pos);
    // Elastic content may stay past the edge here; LateUpdate springs it back.
    if (movementType == MovementType::Clamped)
        setContentPosition(content->rect().anchoredPosition + boundsOffset());
}

void ScrollRect::beginDrag(const PointerEvent& event, Vec2 pressPosition) {
    Node* content = m_content.get();
    // One finger drags; a second one (a pinch) leaves the view where it is.
    if (!content || m_dragging)
        return;
    m_dragging = true;
    m_dragPointer = event.pointerId;
    m_velocity = {0, 0};
    m_pointerStart = pointerInViewport(pressPosition);
    m_contentStart = content->rect().anchoredPosition;
}

void ScrollRect::drag(const PointerEvent& event) {
    Node* content = m_content.get();
    if (!m_dragging || !content || event.pointerId != m_dragPointer)
        return;
    const Vec2 delta = pointerInViewport(event.position) - m_pointerStart;
    // Measured from the start of the drag, not the last event, so corrections don't accumulate and
    // the content meets the finger again when it returns.
    const Vec2 target = m_contentStart + delta;
    setContentPosition(target);
    const Vec2 offset = boundsOffset();
    if (offset == Vec2{})
        return;
    Vec2 pos = content->rect().anchoredPosition;
    if (movementType == MovementType::Clamped) {
        // Cancels the whole overshoot, whereas the elastic case below leaves the damped part: an
        // offset of -20 in a view of 100 keeps the content about 9.9 units past the edge.
        pos += offset;
    } else if (movementType == MovementType::Elastic) {
        const Vec2 view = viewport()->size();
        if (offset.x != 0)
            pos.x = pos.x + offset.x - rubberDelta(offset.x, view.x);
        if (offset.y != 0)
            pos.y = pos.y + offset.y - rubberDelta(offset.y, view.y);
    }
    setContentPosition(pos);
}

void ScrollRect::endDrag(const PointerEvent& event) {
    // Releasing another finger doesn't end the drag. The velocity is kept for LateUpdate to coast
    // on.
    if (event.pointerId == m_dragPointer)
        m_dragging = false;
}

void ScrollRect::OnDisable() {
    m_dragging = false;
    m_velocity = {0, 0};
    m_hasPrev = false;
}

void ScrollRect::LateUpdate() {
    Node* content = m_content.get();
    if (!content)
        return;
    const auto dt = static_cast<float>(engine().unscaledDeltaTime());
    Vec2 pos = content->rect().anchoredPosition;
    if (!m_dragging && dt > 0) {
        const Vec2 offset = boundsOffset();
        if (movementType == MovementType::Elastic && (offset.x != 0 || offset.y != 0)) {
            const Vec2 target = pos + offset;
            pos.x = smoothDamp(pos.x, target.x, m_springVelocity.x, elasticity, dt);
            pos.y = smoothDamp(pos.y, target.y, m_springVelocity.y, elasticity, dt);
            m_velocity = {0, 0};
        } else if (inertia) {
            m_springVelocity = {0, 0};
            // decelerationRate is the share of speed left after one second, whatever the frame
            // rate: 0.25 leaves half after 0.5 s.
            const float keep = std::pow(decelerationRate, dt);
            m_velocity = m_velocity * keep;
            if (m_velocity.length() < 1)
                m_velocity = {0, 0};
            pos += m_velocity * dt;
        } else {
            m_velocity = {0, 0};
        }
        setContentPosition(pos);
        if (movementType == MovementType::Clamped) {
            const Vec2 o = boundsOffset();
            if (o != Vec2{}) {
                setContentPosition(content->rect().anchoredPosition + o);
                // Hitting an edge ends the coasting.
                m_velocity = {0, 0};
            }
        }
    }
    pos = content->rect().anchoredPosition;
    if (m_dragging && inertia && dt > 0 && m_hasPrev) {
        const Vec2 frameVelocity = (pos - m_prevPosition) / dt;
        // Blends towards the latest speed to even out jitter: a 0.02 s frame moves a fifth of the
        // way, and frames of 0.1 s or longer take the new speed outright.
        const float k = std::min(1.0f, dt * 10);
        m_velocity = m_velocity + (frameVelocity - m_velocity) * k;
    }
    m_prevPosition = pos;
    m_hasPrev = true;
}

void ScrollRect::applyLayout() {
    // A layout change can leave clamped content out of bounds without any input, so it is
    // corrected here too.
    if (movementType != MovementType::Clamped || !m_content)
        return;
    const Vec2 o = boundsOffset();
    if (o != Vec2{})
        setContentPosition(m_content->rect().anchoredPosition + o);
}

} // namespace chabaka::ui
