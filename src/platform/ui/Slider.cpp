/*
 * Maps a pointer position along the rect to a value, and the value back to the anchors of a fill
 * and a handle. Presses, moves and drags meet in setFromPointer, which goes through setValue for
 * limits, rounding, layout and the change event.
 */
#include "platform/ui/Slider.h"

#include "platform/engine/Node.h"

#include <algorithm>
#include <cmath>

namespace chabaka::ui {

void Slider::setValue(float v, bool notify) {
    // The limits may be given in reverse, such as 10 to 0, but std::clamp needs the lower one
    // first.
    const float lo = std::min(minValue, maxValue);
    const float hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers)
        v = std::round(v);
    if (v == m_value)
        return;
    m_value = v;
    // Layout comes before the event, so listeners find the fill and handle already moved.
    applyLayout();
    if (notify)
        onValueChanged.invoke(m_value);
}

float Slider::normalizedValue() const {
    // Equal limits would divide by zero below.
    if (maxValue == minValue)
        return 0;
    return std::clamp((m_value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::setFillRect(Node* fill) {
    m_fill = fill ? fill->handle() : Handle<Node>();
    applyLayout();
}

void Slider::setHandleRect(Node* handle) {
    m_handle = handle ? handle->handle() : Handle<Node>();
    applyLayout();
}

void Slider::setFromPointer(Vec2 canvasPoint) {
    const auto local = node().canvasToLocal(canvasPoint);
    const Rect r = node().localRect();
    if (!local || r.width() <= 0)
        return;
    // With a left edge at -100, a width of 200 and a local x of 50, t is 0.75; limits 0 and 10
    // give 7.5, or 8 with wholeNumbers.
    const float t = std::clamp((local->x - r.min.x) / r.width(), 0.0f, 1.0f);
    setValue(minValue + t * (maxValue - minValue));
}

void Slider::onPointerDown(PointerEvent& event) {
    Selectable::onPointerDown(event);
    if (!interactable())
        return;
    m_dragging = true;
    setFromPointer(event.position);
}

void Slider::onPointerMove(PointerEvent& event) {
    event.used = true;
    if (m_dragging && interactable())
        setFromPointer(event.position);
}

void Slider::onPointerUp(PointerEvent& event) {
    m_dragging = false;
    Selectable::onPointerUp(event);
}

void Slider::applyLayout() {
    const float t = normalizedValue();
    // With no extra size and the pivot at the left, the anchors alone set the fill's width.
    if (Node* fill = m_fill.get()) {
        fill->rect().anchorMin.x = 0;
        fill->rect().anchorMax.x = t;
        fill->rect().sizeDelta.x = 0;
        fill->rect().anchoredPosition.x = 0;
        fill->rect().pivot.x = 0;
    }
    if (Node* handle = m_handle.get()) {
        handle->rect().anchorMin.x = t;
        handle->rect().anchorMax.x = t;
        handle->rect().anchoredPosition.x = 0;
    }
}

} // namespace chabaka::ui
