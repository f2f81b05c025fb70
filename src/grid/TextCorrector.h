// Joined Arabic for a text input: every change of the input field is moved
// into the collected text, the field is emptied, and the visible text shows
// the collected text shaped.
#pragma once

#include "platform/engine/Behaviour.h"

#include <string>

namespace chabaka::ui {
class InputField;
class Text;
} // namespace chabaka::ui

namespace chabaka::grid {

class TextCorrector : public Behaviour {
public:
    ui::InputField* field = nullptr;
    ui::Text* SecretText = nullptr; // what the player sees
    ui::Text* HolderText = nullptr; // the placeholder
    bool tashkeel = false;
    bool hinduNumbers = false;
    std::string FirstText;
    std::string taz; // the last shaped text

    void OnEnable() override;
    void Delete();
    void OnChanged();

private:
    bool m_wired = false;
};

} // namespace chabaka::grid
