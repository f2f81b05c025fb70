// Automatic placement of a node's active children, applied in the engine's
// layout pass (installUi) or at once with layoutNow.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/ui/Alignment.h"

namespace chabaka {
class Node;
}

namespace chabaka::ui {

// Anything the layout pass updates: layouts, slider fills, scroll clamping.
class LayoutController {
public:
    virtual ~LayoutController() = default;
    virtual void applyLayout() = 0;
};

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// Where a block of children sits inside the rect when it is smaller.
using ChildAlignment = Alignment;

enum class StartCorner { UpperLeft, UpperRight };

// Children fill rows of `columns` cells from the start corner; each child is
// given the cell size. Columns 0 fits as many as the width allows.
class GridLayout : public Component, public LayoutController {
public:
    Vec2 cellSize{100, 100};
    Vec2 spacing{0, 0};
    Padding padding;
    int columns = 0;
    StartCorner startCorner = StartCorner::UpperLeft;
    ChildAlignment childAlignment = ChildAlignment::UpperLeft;

    void applyLayout() override;
};

// Children stacked from the top, each keeping its height.
class VerticalLayout : public Component, public LayoutController {
public:
    float spacing = 0;
    Padding padding;
    ChildAlignment childAlignment = ChildAlignment::UpperLeft;
    // Give every child the rect's width (less the padding).
    bool controlChildWidth = false;
    // Set this node's height to what the children need (scroll contents).
    bool fitHeight = false;

    void applyLayout() override;
};

// Applies every layout controller of the active subtree, parents first.
void layoutNow(Node& root);

} // namespace chabaka::ui
