// The menus without a mouse: Tab and the arrows move a frame from button to
// button of the screen on show (right to left, then down, as the screen
// reads), Enter presses the framed one. A list scrolls to keep it in view.
// Keys the grid takes for typing never reach it.
#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/ui/ImageData.h"

#include <vector>

namespace chabaka::ui {
class Button;
}

namespace chabaka::app {

class KeyNavigation : public Behaviour {
public:
    ui::Sprite frame; // drawn around the framed button

    bool onFreeKey(const KeyEvent& event) override;
    void LateUpdate() override;

    // The buttons a key can reach now, in reading order.
    std::vector<ui::Button*> reachable();
    ui::Button* framed() const { return m_framed.get(); }

private:
    void frameOn(ui::Button* button);
    Handle<ui::Button> m_framed;
    Handle<Node> m_frameNode;
};

} // namespace chabaka::app
