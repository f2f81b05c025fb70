// A pressable button. onClick has scene listeners (the screen design's) and
// run-time ones (onClick.removeAllListeners() clears only those).
#pragma once

#include "platform/ui/Event.h"
#include "platform/ui/Selectable.h"

namespace chabaka::ui {

class Button : public Selectable {
public:
    Event<> onClick;

    // A click from code: runs the listeners when the button is interactable
    // and its node active.
    void click();

protected:
    void onPressed(PointerEvent&) override { onClick.invoke(); }
};

} // namespace chabaka::ui
