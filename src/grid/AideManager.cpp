/*
 * Keeps the hint button in step with the network and the rewarded video, and turns a press into an
 * armed hint. Update() reads both conditions afresh each time, so no state is kept here;
 * RequestAide() passes the hint on through the shared flag PlayState::PlayerWhantHelp(), which
 * CareauxQuestionsManager::OnClick() reads.
 */
#include "grid/AideManager.h"

#include "core/PlayState.h"
#include "platform/engine/Node.h"
#include "platform/engine/Wiring.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "social/GoogleAds.h"

namespace chabaka::grid {

social::GoogleAds* AideManager::ads() const {
    return googleAds ? googleAds : social::GoogleAds::instance();
}

void AideManager::checkWiring() const {
    requireWired(*this, "AideManager",
                 {{"Aide", Aide},
                  {"ChildAide", ChildAide},
                  {"AideOuPanel", AideOuPanel},
                  {"instintiateCareaux", instintiateCareaux}});
}

void AideManager::Update() {
    if (!Aide)
        return;
    auto* picture = Aide->node().getComponent<ui::Image>();
    if (online()) {
        social::GoogleAds* a = ads();
        const bool ready = a && a->rewardedVideoReady();
        Aide->node().setActive(ready);
        if (ready) {
            if (picture && Sd)
                picture->sprite = Sd;
            if (ChildAide)
                ChildAide->setActive(true);
            Aide->setInteractable(true);
        }
    } else {
        Aide->node().setActive(true);
        if (picture && NoInternet)
            picture->sprite = NoInternet;
        if (ChildAide)
            ChildAide->setActive(false);
        Aide->setInteractable(false);
    }
}

void AideManager::RequestAide() {
    social::GoogleAds* a = ads();
    // The button shows what the last Update() found, so readiness is asked again here; without a
    // video the press arms nothing and opens no panel.
    if (!a || !a->rewardedVideoReady())
        return;
    if (AideOuPanel)
        AideOuPanel->setActive(true);
    PlayState::PlayerWhantHelp() = true;
    a->ShowRewardedVideo();
}

} // namespace chabaka::grid
