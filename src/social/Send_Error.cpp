/*
 * Ties a delayed switch to the notice's visibility: enabling schedules it, disabling cancels it.
 */
#include "social/Send_Error.h"

#include "core/PlayState.h"
#include "platform/engine/Node.h"

namespace chabaka::social {

void Send_Error::OnEnable() {
    m_arm = invoke(3, [this] {
        PlayState::PlayerWhantSendError() = true;
        if (Setting_panel)
            Setting_panel->setActive(false);
        node().setActive(false);
    });
}

void Send_Error::OnDisable() {
    // Hiding the notice within the 3 s leaves the flag untouched.
    m_arm.cancel();
}

} // namespace chabaka::social
