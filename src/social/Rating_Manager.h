// The rating panel's two buttons. Both put the home buttons back on leaving
// the grid (alone) and quitting the room (online); Rate also remembers for
// good that the player rated and opens the store page.
#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "social/RoomLink.h"

namespace chabaka::ui {
class Button;
}
namespace chabaka::menus {
class Demarage;
}

namespace chabaka::social {

class Rating_Manager : public Behaviour {
public:
    // Set by buildRatingPanel (app/Panels.cpp): observed, not owned, scene-long.
    ui::Button* Home_settingMenu_Horline = nullptr;
    ui::Button* Home_settingMenu_Online = nullptr;
    menus::Demarage* demarage = nullptr;
    Handle<RoomLink> roomController;

    void Rate();
    void Later();

private:
    void rebindHomeButtons();
};

} // namespace chabaka::social
