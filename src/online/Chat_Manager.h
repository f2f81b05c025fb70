// The room's chat as the room screens see it: emptied on entering a room and
// handed every new message list. The chat panel itself comes with the chat.
#pragma once

#include "platform/engine/Behaviour.h"

#include <string>
#include <vector>

namespace chabaka::online {

class Chat_Manager : public Behaviour {
public:
    std::vector<std::string> Messages; // the last list handed over

    void Destroy_Chat() { Messages.clear(); }
    void Update_Chat(const std::vector<std::string>& messages) { Messages = messages; }
};

} // namespace chabaka::online
