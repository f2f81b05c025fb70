// The menus without a mouse: Tab and the arrows move a frame from button to
// button of the screen on show (right to left, then down, as the screen
// reads), Enter presses the framed one. Text fields are framed the same way:
// Enter or typing gives the framed field the focus, Escape takes it back.
// A list scrolls to keep the framed one in view. Keys the grid takes for
// typing never reach it.
#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "platform/ui/ImageData.h"

#include <vector>

namespace chabaka::ui {
class Selectable;
}

namespace chabaka::app {

class KeyNavigation : public Behaviour {
public:
    ui::Sprite frame; // drawn around the framed button

    bool onFreeKey(const KeyEvent& event) override;
    bool onFreeText(std::string_view text) override;
    bool wantsFreeText() const override;
    void LateUpdate() override;

    // The buttons and text fields a key can reach now, in reading order.
    std::vector<ui::Selectable*> reachable();
    ui::Selectable* framed() const { return m_framed.get(); }

private:
    void frameOn(ui::Selectable* target);
    Handle<ui::Selectable> m_framed;
    Handle<Node> m_frameNode;
};

} // namespace chabaka::app
