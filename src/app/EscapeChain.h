// Escape, and the phone's back button, go back one step: the first step whose
// screen or panel is on show runs. Steps are listed topmost first, overlays
// before the screens under them.
#pragma once

#include "platform/engine/Behaviour.h"

#include <functional>
#include <vector>

namespace chabaka::app {

class EscapeChain : public Behaviour {
public:
    struct Step {
        Node* shown = nullptr; // the step applies while this is on show
        std::function<void()> back;
    };
    std::vector<Step> steps;

    bool onFreeKey(const KeyEvent& event) override;
};

} // namespace chabaka::app
