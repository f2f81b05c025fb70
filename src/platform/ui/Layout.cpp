/*
 * Computes child positions from the top-left of the padded rect, with y growing downwards, and
 * place turns them into anchored positions. Both layouts skip inactive children and those awaiting
 * destruction, so the rest close the gap. layoutNow runs parents before children, so a nested
 * layout reads the size its parent has just given it.
 */
#include "platform/ui/Layout.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace chabaka::ui {

namespace {

std::vector<Node*> activeChildren(const Node& node) {
    std::vector<Node*> out;
    for (const auto& c : node.children()) {
        if (c->activeSelf() && !c->destroyPending())
            out.push_back(c.get());
    }
    return out;
}

// Places a child by its top-left corner, measured from the parent's top-left.
void place(Node& child, Vec2 topLeft, Vec2 size) {
    RectTransform& r = child.rect();
    r.anchorMin = r.anchorMax = {0, 1};
    r.sizeDelta = size;
    // Anchored y grows upwards, hence the negation. A 100 by 40 child with a centred pivot and its
    // corner at (10, 20) gets (60, -40).
    r.anchoredPosition = {topLeft.x + r.pivot.x * size.x, -topLeft.y - (1 - r.pivot.y) * size.y};
}

} // namespace

void GridLayout::applyLayout() {
    const auto children = activeChildren(node());
    if (children.empty())
        return;
    const Vec2 size = node().size();
    const float innerW = size.x - padding.left - padding.right;
    const float innerH = size.y - padding.top - padding.bottom;
    int cols = columns;
    if (cols <= 0) {
        // n columns need n cells but only n - 1 gaps, so one spacing is added to the width first:
        // 320 wide with cells of 100 and spacing 10 gives 330 / 110 = 3. At least one column is
        // kept, which also keeps the divisions by cols valid.
        cols = static_cast<int>(std::floor((innerW + spacing.x) / (cellSize.x + spacing.x)));
        cols = std::max(1, cols);
    }
    const int count = static_cast<int>(children.size());
    // Rounds up, so 7 children in 3 columns take 3 rows.
    const int rows = (count + cols - 1) / cols;
    // A single part-filled row is aligned by the cells it uses, not by the full column count.
    const int usedCols = std::min(cols, count);
    const float blockW = usedCols * cellSize.x + (usedCols - 1) * spacing.x;
    const float blockH = rows * cellSize.y + (rows - 1) * spacing.y;
    const Vec2 f = alignmentFactors(childAlignment);
    const float x0 = padding.left + (innerW - blockW) * f.x;
    const float y0 = padding.top + (innerH - blockH) * f.y;
    for (int k = 0; k < count; ++k) {
        int col = k % cols;
        const int row = k / cols;
        if (startCorner == StartCorner::UpperRight)
            col = usedCols - 1 - col;
        place(*children[k],
              {x0 + col * (cellSize.x + spacing.x), y0 + row * (cellSize.y + spacing.y)}, cellSize);
    }
}

void VerticalLayout::applyLayout() {
    const auto children = activeChildren(node());
    Vec2 size = node().size();
    float total = padding.top + padding.bottom;
    for (size_t i = 0; i < children.size(); ++i)
        total += children[i]->size().y + (i > 0 ? spacing : 0);
    // The tolerance avoids rewriting the height over rounding noise. The size is read again
    // because the alignment below depends on it.
    if (fitHeight && std::abs(total - size.y) > 0.01f) {
        node().rect().setSize(size.x, total);
        size = node().size();
    }
    const Vec2 f = alignmentFactors(childAlignment);
    const float innerW = size.x - padding.left - padding.right;
    // Children taller than the rect start at the top padding and run off the bottom, whatever the
    // alignment.
    float y = padding.top + std::max(0.0f, size.y - total) * f.y;
    for (Node* child : children) {
        Vec2 s = child->size();
        if (controlChildWidth)
            s.x = innerW;
        place(*child, {padding.left + (innerW - s.x) * f.x, y}, s);
        y += s.y + spacing;
    }
}

void layoutNow(Node& root) {
    Engine::visitDrawOrder(root, [](Node& n) {
        for (const auto& c : n.components()) {
            if (auto* lc = dynamic_cast<LayoutController*>(c.get()))
                lc->applyLayout();
        }
        return true;
    });
}

} // namespace chabaka::ui
