// The recovery panel: replaces the progress in memory with the player's cloud
// copy. The restored progress reaches the local file with the next save.
#pragma once

#include "core/Records.h"
#include "platform/engine/Behaviour.h"
#include "sync/Mailbox.h"
#include "sync/Services.h"

#include <memory>
#include <string>

namespace chabaka {

class Persistent;
namespace ui {
class Text;
}

class Recuperation : public Behaviour {
public:
    explicit Recuperation(const sync::Services& services);

    // Set by buildRecoveryPanel (app/RecoveryPanel.cpp): observed, not owned, scene-long.
    Node* SliderObject = nullptr;                // the running indicator
    ui::Text* text = nullptr;                    // the panel's message line
    std::string EnCours = "...ﻞﻴﻤﺤﺘﻟﺍ ﻱﺭﺎﺟ";     // exact: players see it as written
    std::string Ok = "ﺡﺎﺠﻨﺑ ﻞﺣﺍﺮﻤﻟﺍ ﻉﺎﺟﺮﺘﺳﺍ ﻢﺗ"; // exact: players see it as written
    // When the player has no cloud copy, and when it cannot be read.
    std::string NoCopy;
    std::string Failed;
    // Unset: Persistent::instance().
    Persistent* persistent = nullptr;

    void Load_Data_lost();
    // Hides the panel.
    void Later();

    void Update() override;

private:
    struct Reply {
        enum class Kind { Restored, NoCopy, Failed } kind;
        PlayerData progress;
    };
    Persistent* state() const;
    void finish(const std::string& message);
    const sync::Services& m_services;
    std::shared_ptr<sync::Mailbox<Reply>> m_reply = sync::makeMailbox<Reply>();
};

} // namespace chabaka
