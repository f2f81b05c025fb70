// Placement of a node inside its parent's rectangle, in canvas units.
//
// Model (as Unity's uGUI): the parent's local space has its origin at the
// parent's pivot. The anchors pick a region of the parent rect (0..1 on each
// axis); the node's size is that region's size plus `sizeDelta`; its pivot sits
// at the anchor region's point chosen by `pivot`, moved by `anchoredPosition`.
// Then `localScale` and `localRotation` (degrees, counter-clockwise, about the
// depth axis) apply around the pivot. The canvas is 1080 x 1920, origin at the
// bottom-left, y up; the engine's root node covers it exactly.
#pragma once

#include "platform/engine/Math.h"

namespace chabaka {

class Node;

class RectTransform {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};
    Vec2 localScale{1, 1};
    float localRotation = 0;

    RectTransform() = default;
    // Copies the placement values, never the owner.
    RectTransform(const RectTransform& o) { assign(o); }
    RectTransform& operator=(const RectTransform& o) {
        assign(o);
        return *this;
    }

    // Sets the size; with stretched anchors this sets sizeDelta so the final size matches.
    void setSize(float w, float h);
    // Fixed anchors at one point of the parent (sizes stay what they are).
    void setAnchors(Vec2 min, Vec2 max) {
        anchorMin = min;
        anchorMax = max;
    }
    // Fill the parent, inset by the given margins (left and bottom, right and top).
    void stretch(Vec2 insetMin = {0, 0}, Vec2 insetMax = {0, 0}) {
        setRegion({0, 0}, {1, 1}, insetMin, insetMax);
    }
    // Fill the parent's region between the anchors, inset by the margins.
    void setRegion(Vec2 min, Vec2 max, Vec2 insetMin = {0, 0}, Vec2 insetMax = {0, 0});

    // Local rectangle relative to the pivot (so (0,0) is the pivot), for a given parent size.
    Rect rectIn(Vec2 parentSize) const;
    Vec2 sizeIn(Vec2 parentSize) const;
    // Where the pivot sits in the parent's local space.
    Vec2 pivotInParent(const Rect& parentRect) const;

private:
    friend class Node;
    void assign(const RectTransform& o) {
        anchorMin = o.anchorMin;
        anchorMax = o.anchorMax;
        pivot = o.pivot;
        anchoredPosition = o.anchoredPosition;
        sizeDelta = o.sizeDelta;
        localScale = o.localScale;
        localRotation = o.localRotation;
    }
    const Node* m_owner = nullptr;
};

} // namespace chabaka
