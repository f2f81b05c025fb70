// The global state's copies of progress and content to and from the
// database during play: one grid's progress, the whole progress, and the
// content reload. It sits on the global state's node and lives as long.
#pragma once

#include "core/Records.h"
#include "platform/engine/Behaviour.h"
#include "sync/Mailbox.h"
#include "sync/Services.h"

#include <memory>

namespace chabaka {

class Persistent;

class CloudSave : public Behaviour {
public:
    explicit CloudSave(const sync::Services& services);

    // Unset: Persistent::instance().
    // Set by buildStartupScene (app/LoadingScene.cpp): observed, not owned, scene-long.
    Persistent* persistent = nullptr;

    // The grid named by the play state's LevelNumber and ChabakaNumber, into
    // its own node of the player's copy; the other grids' nodes stay.
    void Save_One_DataSaved_In_Firebase();
    // The whole progress, replacing the player's node.
    void Save_All_DataSaved_In_Firebase();
    // The whole content, then cached in "/Chabakat.json" (on the main loop).
    void LoadChabakaFromFirebase();

    void Update() override;

    // The one on the global state's node, if any.
    static CloudSave* of(const Persistent& state);

private:
    Persistent* state() const;
    const sync::Services& m_services;
    std::shared_ptr<sync::Mailbox<ChabakaData>> m_content = sync::makeMailbox<ChabakaData>();
};

} // namespace chabaka
