// The hint button: shown and pressable while a rewarded video is ready and
// the device is connected, shown disabled without a network, hidden
// otherwise. Pressing it arms a hint and starts the video; the ads object
// closes the hint prompt once the video was watched.
#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/ui/ImageData.h"

#include <functional>

namespace chabaka::social {
class GoogleAds;
}
namespace chabaka::ui {
class Button;
class Image;
} // namespace chabaka::ui

namespace chabaka::grid {

class InstintiateCareaux;

class AideManager : public Behaviour {
public:
    // Set by buildGridScreen (app/GridScreen.cpp): observed, not owned,  -long.
    ui::Button* Aide = nullptr;
    Node* ChildAide = nullptr;
    Node* AideOuPanel = nullptr;
    ui::Sprite Sd;
    ui::Sprite NoInternet;
    InstintiateCareaux* instintiateCareaux = nullptr;
    // Unset: the game's ads object.
    social::GoogleAds* googleAds = nullptr;
    // Whether the device reports a network; unset counts as connected.
    std::function<bool()> connected;

    void Update() override;
    void checkWiring() const override;
    void RequestAide();

private:
    social::GoogleAds* ads() const;
    bool online() const { return !connected || connected(); }
};

} // namespace chabaka::grid
