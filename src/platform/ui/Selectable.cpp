/*
 * Turns pointer down and up calls into a pressed flag and a matching tint on a target graphic. The
 * colour is worked out afresh from the current flags, so a missed refresh is made good at the next
 * draw. Subclasses act on a finished press through onPressed.
 */
#include "platform/ui/Selectable.h"

#include "platform/engine/Node.h"
#include "platform/ui/Graphic.h"

namespace chabaka::ui {

void Selectable::setInteractable(bool on) {
    m_interactable = on;
    if (!on)
        m_pressed = false;
    refreshTint();
}

void Selectable::setTargetGraphic(Graphic* graphic) {
    // The old target goes back to white here, because refreshTint reaches only the new one and a
    // pressed or disabled tint would stay behind.
    if (auto* old = targetGraphic())
        old->tint = {1, 1, 1, 1};
    m_targetSet = true;
    m_target = graphic ? graphic->handleAs<Graphic>() : Handle<Graphic>();
    refreshTint();
}

Graphic* Selectable::targetGraphic() const {
    // Once a target was set, even to null, the node's own graphic is no longer used.
    if (m_targetSet)
        return m_target.get();
    return node().getComponent<Graphic>();
}

void Selectable::onPointerDown(PointerEvent& event) {
    event.used = true;
    if (!m_interactable)
        return;
    m_pressed = true;
    refreshTint();
}

void Selectable::onPointerUp(PointerEvent& event) {
    event.used = true;
    // The flag is cleared before onPressed runs, so a subclass sees pressed() as false there.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    refreshTint();
    if (wasPressed && m_interactable && event.phase == PointerPhase::Up &&
        node().activeInHierarchy() && node().containsCanvasPoint(event.position))
        onPressed(event);
}

void Selectable::draw(DrawContext&) {
    refreshTint();
}

void Selectable::refreshTint() {
    if (auto* g = targetGraphic())
        g->tint = !m_interactable ? disabledTint : m_pressed ? pressedTint : normalTint;
}

} // namespace chabaka::ui
