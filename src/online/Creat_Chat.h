// The chat's input line: what the player types (physical keyboard or input
// method, through the input field), shown shaped over the field when it holds
// Arabic letters, a counter, and the send button, active only for a message
// of 1 to 200 characters.
#pragma once

#include "platform/engine/Behaviour.h"

#include <string>

namespace chabaka {
class Persistent;
}
namespace chabaka::sync {
struct Services;
}
namespace chabaka::ui {
class Button;
class Image;
class InputField;
class Text;
} // namespace chabaka::ui

namespace chabaka::online {

class Chat_Manager;

enum class Language { Francais = 0, Arabe = 1 };

class Creat_Chat : public Behaviour {
public:
    Language Language_Used = Language::Francais;
    // Set by buildChatPanel (app/OnlineScreens.cpp): observed, not owned,  -long.
    ui::InputField* inputField = nullptr;
    ui::Text* Franch_Text = nullptr; // the field's own text display
    ui::Text* Arabe_Text = nullptr;  // the shaped display over the field
    std::string Text_Desired;
    ui::Button* button = nullptr;
    ui::Image* Logo = nullptr;
    ui::Text* Counter = nullptr; // "n/200" while something is typed
    Chat_Manager* chat_Manager = nullptr;

    const sync::Services* services = nullptr;
    Persistent* persistent = nullptr; // unset: the process's one

    // Bound to the input's change event.
    void Text_Changed(const std::string& typed);
    // Bound to the send button.
    void Send();
    // Appends `message` to the room's stored chat.
    void Submit(const std::string& message);

    // Whether the send button lets the typed text through.
    bool sendable() const;

    void OnEnable() override;
    void Update() override;

private:
    void showLogo();
};

} // namespace chabaka::online
