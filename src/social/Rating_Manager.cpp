/*
 * Gives both answers the same ending: the home buttons are rebound, then the panel's node is
 * switched off.
 */
#include "social/Rating_Manager.h"

#include "platform/engine/Node.h"
#include "platform/ui/Button.h"

namespace chabaka::social {

void Rating_Manager::rebindHomeButtons() {
    if (Home_settingMenu_Horline && bindLeaveGrid)
        bindLeaveGrid(*Home_settingMenu_Horline);
    if (Home_settingMenu_Online) {
        // Cleared first, so answering again leaves one quit listener rather than two.
        Home_settingMenu_Online->onClick.removeAllListeners();
        Handle<RoomLink> room = roomController;
        Home_settingMenu_Online->onClick.addListener([room] {
            // Looked up at each click: a room already gone makes the click do nothing.
            if (RoomLink* r = room.get())
                r->QuitRoom();
        });
    }
}

void Rating_Manager::Rate() {
    if (rememberRated)
        rememberRated();
    rebindHomeButtons();
    if (openStorePage)
        openStorePage();
    node().setActive(false);
}

void Rating_Manager::Later() {
    rebindHomeButtons();
    node().setActive(false);
}

} // namespace chabaka::social
