// The avatar's edit button: its first press asks for the picker (and its
// permission), every later press opens the picker. Shown again, it starts over.
#pragma once

#include "platform/engine/Behaviour.h"

namespace chabaka {

class IVPickerExample;
namespace ui {
class Button;
}

class Logo_Manager : public Behaviour {
public:
    // Set by buildAccountScreen (app/AccountScreen.cpp): observed, not owned, scene-long.
    ui::Button* btn = nullptr; // unset: the button on this node
    IVPickerExample* iVPickerExample = nullptr;

    void Request_Permision();
    void Select_Photo();

    void OnEnable() override;

private:
    void setAction(void (Logo_Manager::*action)());
};

} // namespace chabaka
