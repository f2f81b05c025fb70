// Hit testing in canvas space and the widgets' input router: a press goes to
// the topmost node under the finger (through rotations and scales, and only
// where no mask clips it away), then to the nearest pointer handler on it or
// above it. A press that moves past the drag threshold inside a scroll view
// is cancelled for the widget under it and becomes a drag of the view.
#pragma once

#include "platform/engine/Engine.h"
#include "platform/engine/Handle.h"

#include <map>

namespace chabaka::ui {

class DragHandler;

// Canvas units a press may move and still be a tap.
inline constexpr float kDragThreshold = 20;

struct Hit {
    Node* node = nullptr;         // topmost node hit
    Component* handler = nullptr; // who receives the press, or nullptr (blocked)
};

Hit hitTest(Engine& engine, Vec2 canvasPoint);

class UiInputRouter : public InputRouter {
public:
    void routePointer(Engine& engine, PointerEvent& event) override;
    void routeText(Engine& engine, std::string_view text) override;
    void routeKey(Engine& engine, const KeyEvent& event) override;

private:
    struct Press {
        Handle<Component> handler;
        Handle<Component> dragger; // the scroll view around the handler, if any
        DragHandler* drag = nullptr;
        Vec2 start;
        bool dragging = false;
    };
    std::map<int, Press> m_presses;
};

// Whether an active component wants free text now (Component::wantsFreeText).
bool anyWantsFreeText(Engine& engine);

// Puts the widgets' router on the engine and adds the layout pass.
void installUi(Engine& engine);

} // namespace chabaka::ui
