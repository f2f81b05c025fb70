// The rating panel's two buttons. Both put the home buttons back on leaving
// the grid (alone) and quitting the room (online); Rate also remembers for
// good that the player rated and opens the store page.
#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"
#include "social/RoomLink.h"

#include <functional>

namespace chabaka::ui {
class Button;
}

namespace chabaka::social {

class Rating_Manager : public Behaviour {
public:
    // Set by buildRatingPanel (app/Panels.cpp): observed, not owned, scene-long.
    ui::Button* Home_settingMenu_Horline = nullptr;
    ui::Button* Home_settingMenu_Online = nullptr;
    Handle<RoomLink> roomController;
    // The main controller's part, handed in by buildRatingPanel so that this
    // panel never reaches up into the menus. Each may be empty in a test.
    std::function<void(ui::Button&)> bindLeaveGrid; // the grid's leave action
    std::function<void()> rememberRated;            // stores that the player rated
    std::function<void()> openStorePage;

    void Rate();
    void Later();

private:
    void rebindHomeButtons();
};

} // namespace chabaka::social
