// A value between minValue and maxValue, shown by a fill and a handle and set
// by pressing or dragging along the slider (left to right).
#pragma once

#include "platform/engine/Handle.h"
#include "platform/ui/Event.h"
#include "platform/ui/Layout.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Selectable.h"

namespace chabaka::ui {

class Slider : public Selectable, public LayoutController, public DragHandler {
public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    Event<float> onValueChanged;

    float value() const { return m_value; }
    // Clamped (and rounded with wholeNumbers); fires onValueChanged when it changes.
    void setValue(float v, bool notify = true);
    // 0..1 along the slider.
    float normalizedValue() const;

    // The fill stretches from the left to the value; the handle sits at the value.
    void setFillRect(Node* fill);
    void setHandleRect(Node* handle);

    void onPointerDown(PointerEvent& event) override;
    void onPointerMove(PointerEvent& event) override;
    void onPointerUp(PointerEvent& event) override;
    void applyLayout() override;

    void beginDrag(const PointerEvent& event, Vec2) override { setFromPointer(event.position); }
    void drag(const PointerEvent& event) override { setFromPointer(event.position); }
    void endDrag(const PointerEvent&) override {}

private:
    void setFromPointer(Vec2 canvasPoint);
    float m_value = 0;
    bool m_dragging = false;
    Handle<Node> m_fill;
    Handle<Node> m_handle;
};

} // namespace chabaka::ui
