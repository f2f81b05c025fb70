/*
 * One button carries a two-step sequence by swapping its click listener: enabling the component
 * installs the request step, and running that step installs the selection step.
 */
#include "profile/Logo_Manager.h"

#include "platform/engine/Node.h"
#include "platform/ui/Button.h"
#include "profile/IVPickerExample.h"

namespace chabaka {

void Logo_Manager::OnEnable() {
    if (!btn)
        btn = node().getComponent<ui::Button>();
    setAction(&Logo_Manager::Request_Permision);
}

void Logo_Manager::setAction(void (Logo_Manager::*action)()) {
    if (!btn)
        return;
    btn->onClick.removeAllListeners();
    auto self = handleAs<Logo_Manager>();
    // The listener holds a handle instead of this, so a press does nothing once the component can
    // no longer be resolved.
    btn->onClick.addListener([self, action] {
        if (Logo_Manager* m = self.get())
            (m->*action)();
    });
}

void Logo_Manager::Request_Permision() {
    if (iVPickerExample)
        iVPickerExample->node().setActive(true);
    setAction(&Logo_Manager::Select_Photo);
}

void Logo_Manager::Select_Photo() {
    if (iVPickerExample)
        iVPickerExample->Edit_Photo_Profile();
}

} // namespace chabaka
