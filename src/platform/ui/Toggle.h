// An on/off switch: each press flips it; `graphic` (the check mark) is shown when on.
#pragma once

#include "platform/ui/Event.h"
#include "platform/ui/Selectable.h"

namespace chabaka {
class Node;
}

namespace chabaka::ui {

class Toggle : public Selectable {
public:
    Event<bool> onValueChanged;

    bool isOn() const { return m_on; }
    // Fires onValueChanged when the value changes, unless notify is false.
    void setIsOn(bool on, bool notify = true);
    void setGraphic(Node* checkMark);

protected:
    void onPressed(PointerEvent&) override { setIsOn(!m_on); }

private:
    void sync();
    bool m_on = false;
    Handle<Node> m_graphic;
};

} // namespace chabaka::ui
