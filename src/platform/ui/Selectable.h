// Base of the widgets a player presses: interactable state and the press
// feedback on a target graphic (a colour tint for normal, pressed and
// disabled). Input arrives through the engine's pointer hooks.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/DrawContext.h"
#include "platform/engine/Handle.h"

namespace chabaka::ui {

class Graphic;

class Selectable : public Component {
public:
    Colour normalTint{1, 1, 1, 1};
    Colour pressedTint{0.78f, 0.78f, 0.78f, 1};
    Colour disabledTint{0.78f, 0.78f, 0.78f, 0.5f};

    bool interactable() const { return m_interactable; }
    void setInteractable(bool on);
    // The graphic that shows the press; default: the first graphic on this node.
    void setTargetGraphic(Graphic* graphic);
    Graphic* targetGraphic() const;
    bool pressed() const { return m_pressed; }

    bool wantsPointer() const override { return true; }
    void onPointerDown(PointerEvent& event) override;
    void onPointerUp(PointerEvent& event) override;
    void draw(DrawContext& ctx) override;

protected:
    // A press that ended on the widget (not cancelled, still inside).
    virtual void onPressed(PointerEvent&) {}
    void refreshTint();

private:
    bool m_interactable = true;
    bool m_pressed = false;
    bool m_targetSet = false;
    Handle<Graphic> m_target;
};

} // namespace chabaka::ui
