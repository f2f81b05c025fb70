/*
 * Passes one fresh press of Escape to the first step that is on show and has an action; otherwise
 * the key stays unhandled.
 */
#include "app/EscapeChain.h"

#include "platform/engine/Node.h"

namespace chabaka::app {

bool EscapeChain::onFreeKey(const KeyEvent& event) {
    if (event.key != Key::Escape || !event.down || event.repeat)
        return false;
    for (const Step& step : steps) {
        if (step.shown && step.shown->activeInHierarchy() && step.back) {
            step.back();
            return true;
        }
    }
    return false; // the main menu: nothing before it
}

} // namespace chabaka::app
