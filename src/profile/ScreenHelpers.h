// Three small screen components of the account screen: the confirm controls
// that follow their texts, the login / registration panel switch and a
// warning line that hides itself.
#pragma once

#include "platform/engine/Behaviour.h"

#include <string>

namespace chabaka {

namespace ui {
class Text;
}

class InputTextController : public Behaviour {
public:
    bool go = false;
    // A text widget or an input field; either may be missing.
    Component* UserText = nullptr;
    Component* RoomText = nullptr;
    Node* UserButton = nullptr;
    Node* RoomButton = nullptr;

    void DeleteInfo();

    void OnEnable() override { go = true; }
    void OnDisable() override { go = false; }
    void Update() override;
};

class UIManager : public Behaviour {
public:
    static inline UIManager* Instance = nullptr; // the first one set up
    Node* loginPanel = nullptr;
    Node* registrationPanel = nullptr;

    void OpenLoginPanel();
    void OpenRegistrationPanel();

    void Awake() override;
    ~UIManager() override;
};

class LogManager : public Behaviour {
public:
    static inline LogManager* Instance = nullptr; // the first one set up
    ui::Text* _warningText = nullptr;

    // The message for 3 seconds.
    void ShowWarningText(const std::string& message);

    void Awake() override;
    void Start() override;
    ~LogManager() override;

private:
    CallHandle m_hide;
};

} // namespace chabaka
