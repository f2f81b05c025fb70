// The hint button: shown and pressable while a rewarded video is ready and
// the device is connected, shown disabled without a network, hidden
// otherwise. Pressing it arms a hint and starts the video.
#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/ui/ImageData.h"

#include <functional>

namespace chabaka::ads {
class AdsService;
}
namespace chabaka::ui {
class Button;
class Image;
} // namespace chabaka::ui

namespace chabaka::grid {

class InstintiateCareaux;

class AideManager : public Behaviour {
public:
    ui::Button* Aide = nullptr;
    Node* ChildAide = nullptr;
    Node* AideOuPanel = nullptr;
    ui::Sprite Sd;
    ui::Sprite NoInternet;
    InstintiateCareaux* instintiateCareaux = nullptr;
    // Unset: the process-wide ads service.
    ads::AdsService* adsService = nullptr;
    // Whether the device reports a network; unset counts as connected.
    std::function<bool()> connected;

    void Update() override;
    void RequestAide();

private:
    ads::AdsService* service() const;
    bool online() const { return !connected || connected(); }
};

} // namespace chabaka::grid
