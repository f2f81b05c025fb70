// The notice that starts error-report mode: 3 s after it shows, the next
// clue the player touches is reported instead of selected, and the notice
// and the settings panel go.
#pragma once

#include "platform/engine/Behaviour.h"

namespace chabaka::social {

class Send_Error : public Behaviour {
public:
    // Set by buildErrorReportPanels (app/SocialPanels.cpp): observed, not owned,  -long.
    Node* Setting_panel = nullptr;

    void OnEnable() override;
    void OnDisable() override;

private:
    CallHandle m_arm;
};

} // namespace chabaka::social
