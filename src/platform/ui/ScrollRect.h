// A scroll view: dragging moves `content` inside `viewport`, with inertia
// after release and an elastic pull back inside the bounds. Code may set
// content->rect().anchoredPosition at any time; the view carries on from there.
// A drag that starts on a button inside the view scrolls and does not click it
// (the input router hands the press over once it moves past a threshold).
#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/ui/Event.h"
#include "platform/ui/Layout.h"

namespace chabaka::ui {

// A component that takes over a press once it turns into a drag.
class DragHandler {
public:
    virtual ~DragHandler() = default;
    virtual void beginDrag(const PointerEvent& event, Vec2 pressPosition) = 0;
    virtual void drag(const PointerEvent& event) = 0;
    virtual void endDrag(const PointerEvent& event) = 0;
};

enum class MovementType { Unrestricted, Elastic, Clamped };

class ScrollRect : public Behaviour, public DragHandler, public LayoutController {
public:
    bool horizontal = false;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f; // seconds to spring back
    bool inertia = true;
    float decelerationRate = 0.135f; // velocity kept after one second
    float wheelSensitivity = 60;
    Event<Vec2> onValueChanged; // the content's anchored position

    // The content must be a child of the viewport, this node.
    void setContent(Node* content);
    Node* content() const { return m_content.get(); }
    Node* viewport() const;

    // Scrolls to `target` (a node inside the content): lays the tree out, then
    // sets the content's anchored position to the content's position minus the
    // target's, both in this view's local space (x and y whatever the scroll
    // axes), and stops any movement. With the content anchored at the view's
    // pivot this puts the target at the view's origin.
    void bringToOrigin(const Node& target);

    Vec2 velocity() const { return m_velocity; }
    void stopMovement() { m_velocity = {0, 0}; }
    bool dragging() const { return m_dragging; }

    // The press lands on the view itself: it drags at once.
    bool wantsPointer() const override { return true; }
    void onPointerDown(PointerEvent& event) override;
    void onPointerMove(PointerEvent& event) override;
    void onPointerUp(PointerEvent& event) override;
    void onScroll(PointerEvent& event) override;

    void beginDrag(const PointerEvent& event, Vec2 pressPosition) override;
    void drag(const PointerEvent& event) override;
    void endDrag(const PointerEvent& event) override;

    void LateUpdate() override;
    void OnDisable() override;
    // Keeps a content moved by code inside the bounds when clamped.
    void applyLayout() override;

    // How far the content must move to be back inside the bounds.
    Vec2 boundsOffset() const;

private:
    Vec2 pointerInViewport(Vec2 canvasPoint) const;
    void setContentPosition(Vec2 position);

    Handle<Node> m_content;
    bool m_dragging = false;
    int m_dragPointer = kMousePointerId;
    Vec2 m_pointerStart;
    Vec2 m_contentStart;
    Vec2 m_velocity;
    Vec2 m_prevPosition;
    Vec2 m_springVelocity;
    bool m_hasPrev = false;
};

} // namespace chabaka::ui
