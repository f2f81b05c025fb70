// SDL input events to the engine's input queue, in canvas space: the mouse is
// pointer -1; each finger (SDL_FINGERDOWN..., normalised coordinates) gets the
// lowest free pointer id from 0, so two-finger gestures reach behaviours
// through Engine::touches(). Typed text goes to the focused widget.
#pragma once

#include "platform/engine/Engine.h"

#include <SDL.h>

#include <functional>
#include <map>

namespace chabaka::render {

class InputMapper {
public:
    // Output pixels -> canvas, and the window's size in points -> output pixels.
    using ToCanvas = std::function<Vec2(Vec2 outputPixel)>;

    InputMapper(Engine& engine, ToCanvas toCanvas)
        : m_engine(engine), m_toCanvas(std::move(toCanvas)) {}

    // Pixels of the output per window point (above 1 on high-density screens).
    void setPixelRatio(Vec2 ratio) { m_ratio = ratio; }
    // The output's size in pixels, for the normalised finger positions.
    void setOutputSize(Vec2 size) { m_output = size; }

    // True when the event was input for the engine.
    bool handle(const SDL_Event& event);

private:
    void pointer(PointerPhase phase, int id, Vec2 outputPixel);
    int fingerId(SDL_FingerID finger, bool allocate);

    Engine& m_engine;
    ToCanvas m_toCanvas;
    Vec2 m_ratio{1, 1};
    Vec2 m_output{1, 1};
    bool m_mouseDown = false;
    Vec2 m_mouse;
    std::map<SDL_FingerID, int> m_fingers;
    std::map<int, Vec2> m_last; // last canvas position per pointer
};

Key keyFromSdl(SDL_Keycode key);

} // namespace chabaka::render
