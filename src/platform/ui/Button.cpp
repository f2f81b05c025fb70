/*
 * Runs button clicks requested by code and keeps a toggle's check mark node in step with its
 * state.
 */
#include "platform/ui/Button.h"

#include "platform/engine/Node.h"
#include "platform/ui/Toggle.h"

namespace chabaka::ui {

void Button::click() {
    if (interactable() && node().activeInHierarchy())
        onClick.invoke();
}

// The check mark is synced before listeners run, and even when the value is unchanged.
void Toggle::setIsOn(bool on, bool notify) {
    const bool changed = on != m_on;
    m_on = on;
    sync();
    if (changed && notify)
        onValueChanged.invoke(m_on);
}

void Toggle::setGraphic(Node* checkMark) {
    m_graphic = checkMark ? checkMark->handle() : Handle<Node>();
    sync();
}

void Toggle::sync() {
    if (Node* g = m_graphic.get())
        g->setActive(m_on);
}

} // namespace chabaka::ui
