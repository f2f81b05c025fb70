/*
 * Copies progress to the database and brings content back from it while the game runs. The two
 * saves turn the global state into JSON at the call and start a write whose outcome is only
 * logged. The content load goes the other way: its reply is parked in a mailbox, which Update
 * checks once per frame before adopting and caching the records.
 */
#include "sync/CloudSave.h"

#include "core/Json.h"
#include "core/Persistent.h"
#include "core/PlayState.h"
#include "core/Progress.h"
#include "platform/device/Log.h"
#include "platform/engine/Node.h"

namespace chabaka {

CloudSave::CloudSave(const sync::Services& services) : m_services(services) {}

Persistent* CloudSave::state() const {
    return persistent ? persistent : Persistent::instance();
}

CloudSave* CloudSave::of(const Persistent& state) {
    // The node is checked first because a state without one has no components to search.
    return state.hasNode() ? state.node().getComponent<CloudSave>() : nullptr;
}

void CloudSave::Save_One_DataSaved_In_Firebase() {
    Persistent* s = state();
    if (!s)
        return;
    const int32_t level = PlayState::LevelNumber();
    const int32_t grid = PlayState::ChabakaNumber();
    // Built now and copied into the callback, since the play state may name another grid by the
    // time the write finishes.
    const std::string which = std::to_string(level) + "/" + std::to_string(grid);
    // Looked up before the write, so a grid missing from the progress leaves the database
    // untouched.
    const ChabakaInfo* info = findChabakaInfo(s->playerData, level, grid);
    if (!info) {
        log::error("dataSaver for Level " + which + " failed: no such grid in the progress");
        return;
    }
    auto player = sync::playerNode(m_services, s->account.UserID.get());
    if (!player) {
        log::error("dataSaver for Level " + which + " failed: " + player.error());
        return;
    }
    // Level 2, grid 5 goes to levelInfos/2/chabakaInfos/5 under the player's node.
    player->child("levelInfos/" + std::to_string(level) + "/chabakaInfos/" + std::to_string(grid))
        .setRawJsonValue(toJsonText(*info), [which](const Status& done) {
            if (done)
                // Exact text below: tests and operators match this line
                log::debug("dataSaver for Level " + which);
            else
                log::error("dataSaver for Level " + which + " failed: " + done.error());
        });
}

void CloudSave::Save_All_DataSaved_In_Firebase() {
    Persistent* s = state();
    if (!s)
        return;
    auto player = sync::playerNode(m_services, s->account.UserID.get());
    if (!player) {
        log::error("DataSaved not uploaded: " + player.error());
        return;
    }
    player->setRawJsonValue(toJsonText(s->playerData), [](const Status& done) {
        if (done)
            log::debug("DataSaved uploaded to the server");
        else
            log::error("DataSaved not uploaded: " + done.error());
    });
}

void CloudSave::LoadChabakaFromFirebase() {
    auto ref = sync::reference(m_services, sync::kContentNode);
    if (!ref) {
        log::error("Chabaka not loaded from server: " + ref.error());
        return;
    }
    // The callback shares ownership of the mailbox and does not capture this component, so a late
    // reply still has somewhere to go.
    ref->getValue([box = m_content](const Expected<db::DataSnapshot>& snap) {
        if (!snap) {
            log::error("Chabaka not loaded from server: " + snap.error());
            return;
        }
        auto parsed = fromJson<ChabakaData>(snap->value());
        // Content that parses but holds no levels is refused too, and the records in memory stay.
        if (!parsed || parsed->level.empty()) {
            log::error("Chabaka not loaded from server: " +
                       (parsed ? std::string("no levels") : parsed.error()));
            return;
        }
        box->put(std::move(*parsed));
    });
}

void CloudSave::Update() {
    auto content = m_content->take();
    Persistent* s = state();
    if (!content || !s)
        return;
    s->adoptChabakaData(std::move(*content));
    s->SaveChabakaToGame();
    s->OldLastLevel = s->NewLastLevel;
    s->OldLastChabaka = s->NewLastChabaka;
    log::debug("Chabaka reloaded from server");
}

} // namespace chabaka
