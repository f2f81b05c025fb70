// One chat bubble: the sender's name over the message, the message aligned
// by whether it holds Arabic letters (right, lines stacked upwards) or not.
#pragma once

#include "platform/engine/Behaviour.h"

#include <cstddef>
#include <string>

namespace chabaka {
class Persistent;
}
namespace chabaka::ui {
class Text;
}

namespace chabaka::online {

class Chat_Controller : public Behaviour {
public:
    std::string Sender;
    std::string Message;
    // Set by makeBubble (app/OnlineScreens.cpp): observed, not owned, bubble-long.
    ui::Text* Sender_Text = nullptr;
    ui::Text* Message_Text = nullptr;
    std::size_t cam = 0; // Arabic letters of the message
    Persistent* persistent = nullptr;

    // The bubble's height follows its text: the sender line, the message at
    // about this many characters a line, and the margins (scene values).
    float charactersPerLine = 30;
    float lineHeight = 52;
    float fixedHeight = 110;

    // Counts the letters, aligns the message and shows both texts.
    void Show(std::string sender, std::string message);
};

} // namespace chabaka::online
