// The remote settings reader: reads the "Firebase_Controller" record once per
// run and hands it to the global state on the main loop. It also carries the
// two controls of the update panel.
#pragma once

#include "core/Records.h"
#include "platform/device/Status.h"
#include "platform/engine/Behaviour.h"
#include "sync/Mailbox.h"
#include "sync/Services.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace chabaka {

class Persistent;

class Firebase_Manager : public Behaviour {
public:
    // `versionText` is the build's version, a plain decimal integer.
    Firebase_Manager(const sync::Services& services, std::string versionText);

    int32_t Current_Version = 0;
    // Set by buildStartupScene (app/LoadingScene.cpp): observed, not owned, scene-long.
    Node* Updater = nullptr; // the update panel
    std::optional<Firebase_Controller> firebase_Controller;
    // Unset: Persistent::instance().
    Persistent* persistent = nullptr;
    // Opens an address in the browser or store (a seam for tests).
    std::function<Status(std::string_view)> openLink;

    // Raised by the read's completion, consumed by the poll.
    bool CollectNow() const { return m_arrived->raised(); }

    void Load_Firebase_Controller();
    void Update_App();
    void Quitt();

    void Start() override;
    void Update() override;

private:
    Persistent* state() const;
    const sync::Services& m_services;
    std::string m_versionText;
    std::shared_ptr<sync::Mailbox<Firebase_Controller>> m_arrived =
        sync::makeMailbox<Firebase_Controller>();
};

// The build's version text as a 32-bit decimal integer (digits, an optional
// leading minus); nullopt for anything else.
std::optional<int32_t> parseVersion(std::string_view text);

} // namespace chabaka
