/*
 * Downloads the grid content when LoadJson is called and swaps it in on the main loop. The handler
 * posts either the parsed content or nullopt, and Update acts on whichever arrives.
 * `buttonClicked` is the busy mark between the two: LoadJson sets it, and Update clears it on
 * taking an outcome, so each way out of a started load has to post one or the button stays
 * disabled.
 */
#include "sync/LoadNew.h"

#include "core/Json.h"
#include "core/Persistent.h"
#include "platform/device/Log.h"
#include "platform/engine/Node.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace chabaka {

LoadNew::LoadNew(const sync::Services& services) : m_services(services) {}

Persistent* LoadNew::state() const {
    return persistent ? persistent : Persistent::instance();
}

ui::Button* LoadNew::button() const {
    return node().getComponent<ui::Button>();
}

void LoadNew::OnEnable() {
    buttonClicked = false;
    // An outcome already parked belongs to the load whose busy mark was just reset, so it is
    // dropped.
    m_loaded->clear();
    if (info)
        info->text = kIdle;
}

void LoadNew::LoadJson() {
    if (buttonClicked)
        return; // already loading
    buttonClicked = true;
    if (sliderObject)
        sliderObject->setActive(true);
    auto ref = sync::reference(m_services, sync::kContentNode);
    if (!ref) {
        log::error("New grids not loaded: " + ref.error());
        // No request went out, so no handler will answer; posting the failure here lets Update
        // release the button.
        m_loaded->put(std::nullopt);
        return;
    }
    ref->getValue([box = m_loaded](const Expected<db::DataSnapshot>& snap) {
        if (!snap) {
            log::error("New grids not loaded: " + snap.error());
            box->put(std::nullopt);
            return;
        }
        auto parsed = fromJson<ChabakaData>(snap->value());
        // Content without levels counts as a failure, so it never replaces the grids in use.
        if (!parsed || parsed->level.empty()) {
            log::error("New grids not loaded: " +
                       (parsed ? std::string("no levels") : parsed.error()));
            box->put(std::nullopt);
            return;
        }
        box->put(std::move(*parsed));
    });
}

void LoadNew::Update() {
    // Two optionals are nested: the outer one says whether an outcome arrived, the inner one
    // whether it holds content.
    if (auto loaded = m_loaded->take()) {
        if (sliderObject)
            sliderObject->setActive(false);
        buttonClicked = false;
        Persistent* s = state();
        if (loaded->has_value() && s) {
            s->OldLastLevel = s->NewLastLevel;
            s->OldLastChabaka = s->NewLastChabaka;
            s->adoptChabakaData(std::move(**loaded));
            s->SaveChabakaToGame();
            if (InfoPanel)
                InfoPanel->setActive(true);
            // The early return skips the caption and button refresh below; OnEnable resets the
            // caption when the node is shown again.
            node().setActive(false);
            return;
        }
        // A failed download leaves the button as it was, ready to try again.
    }
    if (info)
        info->text = buttonClicked ? kLoading : kIdle;
    if (ui::Button* b = button())
        b->setInteractable(!buttonClicked);
}

} // namespace chabaka
