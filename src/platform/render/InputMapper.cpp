/*
 * Translates SDL events into the engine's pointer, key and text events. Mouse and finger positions
 * are first brought to output pixels, then mapped to the canvas in one place, where the movement
 * since the last event is also worked out. State kept between events says which fingers are down,
 * where each pointer was last and whether the left button is held. The result of handle tells
 * whether anything was pushed to the engine.
 */
#include "platform/render/InputMapper.h"

namespace chabaka::render {

// Keys outside this list become Unknown, which handle drops; typed characters reach the engine
// through SDL_TEXTINPUT instead.
Key keyFromSdl(SDL_Keycode key) {
    switch (key) {
    case SDLK_BACKSPACE:
        return Key::Backspace;
    case SDLK_DELETE:
        return Key::Delete;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return Key::Enter;
    case SDLK_ESCAPE:
    // The Android back button acts as Escape.
    case SDLK_AC_BACK:
        return Key::Escape;
    case SDLK_TAB:
        return Key::Tab;
    case SDLK_LEFT:
        return Key::Left;
    case SDLK_RIGHT:
        return Key::Right;
    case SDLK_UP:
        return Key::Up;
    case SDLK_DOWN:
        return Key::Down;
    case SDLK_HOME:
        return Key::Home;
    case SDLK_END:
        return Key::End;
    default:
        return Key::Unknown;
    }
}

// Gives a finger the lowest id not in use. With ids 0 and 1 down, lifting 0 and touching again
// gives the new finger 0 while the other keeps 1. A finger that was never seen going down gets -2,
// so its motion or release is ignored.
int InputMapper::fingerId(SDL_FingerID finger, bool allocate) {
    if (auto it = m_fingers.find(finger); it != m_fingers.end())
        return it->second;
    if (!allocate)
        return -2;
    int id = 0;
    for (bool taken = true; taken; ++id) {
        taken = false;
        for (const auto& [f, used] : m_fingers) {
            if (used == id)
                taken = true;
        }
        if (!taken)
            break;
    }
    m_fingers[finger] = id;
    return id;
}

void InputMapper::pointer(PointerPhase phase, int id, Vec2 outputPixel) {
    PointerEvent e;
    e.phase = phase;
    e.pointerId = id;
    e.position = m_toCanvas(outputPixel);
    auto last = m_last.find(id);
    // The delta is taken between canvas positions: from (100, 50) to (104, 47) it is (4, -3). A
    // press starts from zero, so no jump is reported from an earlier position. The old position
    // must be read before the map is changed below.
    e.delta =
        (last != m_last.end() && phase != PointerPhase::Down) ? e.position - last->second : Vec2{};
    if (phase == PointerPhase::Up || phase == PointerPhase::Cancel)
        m_last.erase(id);
    else
        m_last[id] = e.position;
    m_engine.pushPointer(e);
}

bool InputMapper::handle(const SDL_Event& ev) {
    switch (ev.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // Touches arrive as finger events; SDL's mouse copies of them would count twice.
        if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT)
            return false;
        // Mouse events come in window coordinates, which differ from output pixels on high-density
        // screens: with a ratio of 2, x 300 becomes 600.
        const Vec2 p{ev.button.x * m_ratio.x, ev.button.y * m_ratio.y};
        m_mouse = p;
        const bool down = ev.type == SDL_MOUSEBUTTONDOWN;
        // Drops a second press or a release without a press, so downs and ups reach the engine in
        // pairs.
        if (down == m_mouseDown)
            return false;
        m_mouseDown = down;
        pointer(down ? PointerPhase::Down : PointerPhase::Up, kMousePointerId, p);
        return true;
    }
    case SDL_MOUSEMOTION: {
        if (ev.motion.which == SDL_TOUCH_MOUSEID)
            return false;
        // The position is kept even with no button held, because wheel events below take theirs
        // from it.
        m_mouse = {ev.motion.x * m_ratio.x, ev.motion.y * m_ratio.y};
        if (!m_mouseDown)
            return false;
        pointer(PointerPhase::Move, kMousePointerId, m_mouse);
        return true;
    }
    case SDL_MOUSEWHEEL: {
        if (ev.wheel.which == SDL_TOUCH_MOUSEID)
            return false;
        PointerEvent e;
        e.phase = PointerPhase::Scroll;
        e.position = m_toCanvas(m_mouse);
        // A flipped wheel reports reversed values, and the sign undoes that: a flipped preciseY of
        // -1 scrolls by 1.
        const float dir = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        e.scroll = {ev.wheel.preciseX * dir, ev.wheel.preciseY * dir};
        m_engine.pushPointer(e);
        return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // SDL gives finger positions as fractions of the window, so 0.5 across an output 1280 wide
        // is 640.
        const Vec2 p{ev.tfinger.x * m_output.x, ev.tfinger.y * m_output.y};
        const bool down = ev.type == SDL_FINGERDOWN;
        const int id = fingerId(ev.tfinger.fingerId, down);
        if (id < 0)
            return false;
        if (ev.type == SDL_FINGERUP) {
            // Frees the id for the next finger; the local copy still labels the Up event.
            m_fingers.erase(ev.tfinger.fingerId);
            pointer(PointerPhase::Up, id, p);
        } else {
            pointer(down ? PointerPhase::Down : PointerPhase::Move, id, p);
        }
        return true;
    }
    case SDL_TEXTINPUT:
        m_engine.pushText(ev.text.text);
        return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        KeyEvent k;
        k.key = keyFromSdl(ev.key.keysym.sym);
        if (k.key == Key::Unknown)
            return false;
        k.down = ev.type == SDL_KEYDOWN;
        k.repeat = ev.key.repeat != 0;
        k.shift = (ev.key.keysym.mod & KMOD_SHIFT) != 0;
        k.ctrl = (ev.key.keysym.mod & KMOD_CTRL) != 0;
        m_engine.pushKey(k);
        return true;
    }
    default:
        return false;
    }
}

} // namespace chabaka::render
