#include "grid/AideManager.h"

#include "core/PlayState.h"
#include "platform/ads/AdsService.h"
#include "platform/engine/Node.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

namespace chabaka::grid {

ads::AdsService* AideManager::service() const {
    return adsService ? adsService : ads::AdsService::instance();
}

void AideManager::Update() {
    if (!Aide)
        return;
    auto* picture = Aide->node().getComponent<ui::Image>();
    if (online()) {
        ads::AdsService* s = service();
        const bool ready = s && s->isRewardedVideoReady();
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
    ads::AdsService* s = service();
    if (!s || !s->isRewardedVideoReady())
        return;
    if (AideOuPanel)
        AideOuPanel->setActive(true);
    PlayState::PlayerWhantHelp = true;
    Handle<AideManager> self = handleAs<AideManager>();
    s->showRewardedVideo([self](bool) {
        // Watched or not, the hint stays armed; the prompt goes a second later.
        AideManager* me = self.get();
        if (!me || !PlayState::PlayerWhantHelp || !me->node().activeInHierarchy())
            return;
        me->invoke(1, [self] {
            if (AideManager* m = self.get(); m && m->AideOuPanel)
                m->AideOuPanel->setActive(false);
        });
    });
}

} // namespace chabaka::grid
