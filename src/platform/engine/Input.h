// Input events as the engine sees them, after the presenter mapped SDL's
// mouse, touch and keyboard events into canvas space.
#pragma once

#include "platform/engine/Math.h"

#include <string_view>

namespace chabaka {

class Engine;

// The mouse is one pointer; each finger of a touch screen is another (id >= 0).
inline constexpr int kMousePointerId = -1;

enum class PointerPhase { Down, Move, Up, Cancel, Scroll };

struct PointerEvent {
    PointerPhase phase = PointerPhase::Down;
    int pointerId = kMousePointerId;
    Vec2 position;     // canvas units
    Vec2 delta;        // movement since the previous event of this pointer
    Vec2 scroll;       // wheel movement, for PointerPhase::Scroll
    bool used = false; // a receiver sets it to stop further delivery
};

enum class Key {
    Unknown,
    Backspace,
    Delete,
    Enter,
    Escape, // also the phone's back button
    Tab,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
};

struct KeyEvent {
    Key key = Key::Unknown;
    bool down = true;
    bool repeat = false;
    bool shift = false;
    bool ctrl = false;
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

// One pointer currently on the screen, as behaviours read it each frame (pinch zoom).
struct Touch {
    int pointerId = kMousePointerId;
    Vec2 position;
    Vec2 delta;         // movement during this frame
    Vec2 startPosition; // where it went down
    TouchPhase phase = TouchPhase::Began;
};

// Delivers queued input to components at the start of a frame. The ui module
// installs its own; the engine's default is DefaultInputRouter.
class InputRouter {
public:
    virtual ~InputRouter() = default;
    virtual void routePointer(Engine& engine, PointerEvent& event) = 0;
    virtual void routeText(Engine& engine, std::string_view text) = 0;
    virtual void routeKey(Engine& engine, const KeyEvent& event) = 0;
};

} // namespace chabaka
