/*
 * Turns anchors, pivot and offsets into sizes and rectangles for a given parent, and solves the
 * same relations backwards in the setters.
 */
#include "platform/engine/RectTransform.h"

#include "platform/engine/Node.h"

namespace chabaka {

Vec2 RectTransform::sizeIn(Vec2 parentSize) const {
    return (anchorMax - anchorMin).scaled(parentSize) + sizeDelta;
}

Rect RectTransform::rectIn(Vec2 parentSize) const {
    const Vec2 size = sizeIn(parentSize);
    const Vec2 min = -pivot.scaled(size);
    return {min, min + size};
}

Vec2 RectTransform::pivotInParent(const Rect& parentRect) const {
    const Vec2 size = parentRect.size();
    const Vec2 lo = parentRect.min + anchorMin.scaled(size);
    const Vec2 hi = parentRect.min + anchorMax.scaled(size);
    return lerp(lo, hi, pivot) + anchoredPosition;
}

void RectTransform::setSize(float w, float h) {
    const Vec2 parentSize = m_owner ? m_owner->parentRect().size() : Vec2{};
    sizeDelta = Vec2{w, h} - (anchorMax - anchorMin).scaled(parentSize);
}

void RectTransform::setRegion(Vec2 min, Vec2 max, Vec2 insetMin, Vec2 insetMax) {
    anchorMin = min;
    anchorMax = max;
    const Vec2 offsetMax = -insetMax;
    sizeDelta = offsetMax - insetMin;
    // The pivot sits its share of sizeDelta past the lower inset. With insets 10 and 30 and pivot
    // 0.5 on a full stretch, sizeDelta is -40 and this is -10; in a 100-wide parent the node spans
    // 10 to 70.
    anchoredPosition = insetMin + sizeDelta.scaled(pivot);
}

} // namespace chabaka
