// The account screen of the first scene: greeting, avatar with its edit
// button, rename panel, the three links, quit and play.
#pragma once

#include "platform/engine/Node.h"
#include "sync/Services.h"

#include <functional>
#include <string>

namespace chabaka {
class Account_Manager;
class ImagePicker;
class LogoController;
class IVPickerExample;
} // namespace chabaka

namespace chabaka::app {

struct AccountScreen {
    Node* screen = nullptr;
    Account_Manager* manager = nullptr;
    LogoController* avatar = nullptr;
    IVPickerExample* picker = nullptr;
};

// `onPlay` runs when the play control is pressed. `picker` may be null (no
// picture editing); `defaultAvatar` is the address shown when the account has
// no picture of its own.
AccountScreen buildAccountScreen(Node& canvas, const sync::Services& services, ImagePicker* picker,
                                 std::string defaultAvatar, std::function<void()> onPlay);

} // namespace chabaka::app
