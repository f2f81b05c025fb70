// A headless engine with the widgets' router and layout pass, and taps and
// drags injected through the engine's input queue, as SDL events arrive.
#pragma once

#include "platform/engine/Engine.h"
#include "platform/ui/UiInput.h"

#include <gtest/gtest.h>

namespace chabaka::ui::test {

class UiFixture : public ::testing::Test {
protected:
    UiFixture() { installUi(engine); }

    static constexpr double kFrame = 1.0 / 60.0;

    void pointer(PointerPhase phase, Vec2 at, int id = kMousePointerId) {
        PointerEvent e;
        e.phase = phase;
        e.pointerId = id;
        e.position = at;
        engine.pushPointer(e);
        engine.step(kFrame);
    }
    void tap(Vec2 at) {
        pointer(PointerPhase::Down, at);
        pointer(PointerPhase::Up, at);
    }
    // Press, move in `steps` frames by `by`, release.
    void dragBy(Vec2 from, Vec2 by, int steps = 10) {
        pointer(PointerPhase::Down, from);
        for (int i = 1; i <= steps; ++i)
            pointer(PointerPhase::Move, from + by * (static_cast<float>(i) / steps));
        pointer(PointerPhase::Up, from + by);
    }
    Node& box(Node& parent, const char* name, Vec2 size, Vec2 pos = {0, 0}) {
        Node& n = parent.addChild(name);
        n.rect().sizeDelta = size;
        n.rect().anchoredPosition = pos;
        return n;
    }

    Engine engine;
    // The canvas centre, where a default-anchored node sits.
    const Vec2 centre{540, 960};
};

} // namespace chabaka::ui::test
