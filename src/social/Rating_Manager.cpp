#include "social/Rating_Manager.h"

#include "core/Persistent.h"
#include "menus/Demarage.h"
#include "platform/device/Log.h"
#include "platform/device/Settings.h"
#include "platform/engine/Node.h"
#include "platform/ui/Button.h"

namespace chabaka::social {

void Rating_Manager::rebindHomeButtons() {
    if (Home_settingMenu_Horline && demarage)
        demarage->bindLeaveGrid(*Home_settingMenu_Horline);
    if (Home_settingMenu_Online) {
        Home_settingMenu_Online->onClick.removeAllListeners();
        Handle<RoomLink> room = roomController;
        Home_settingMenu_Online->onClick.addListener([room] {
            if (RoomLink* r = room.get())
                r->QuitRoom();
        });
    }
}

void Rating_Manager::Rate() {
    if (demarage && demarage->settings) {
        if (Status s = demarage->settings->setString(menus::kKeyRate, "Rated"); !s)
            log::error("The rating choice was not stored: " + s.error());
    }
    rebindHomeButtons();
    Persistent* p = demarage ? demarage->state() : Persistent::instance();
    if (demarage && p)
        demarage->openLink(p->LinkStore);
    node().setActive(false);
}

void Rating_Manager::Later() {
    rebindHomeButtons();
    node().setActive(false);
}

} // namespace chabaka::social
