// Three small screen components of the account screen: the confirm controls
// that follow their texts, the login / registration panel switch and a
// warning line that hides itself.
#pragma once

#include "core/PlayContext.h"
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
    // The first one set up, in the current play context.
    static UIManager*& Instance() { return currentPlay().uiManager; }
    Node* loginPanel = nullptr;
    Node* registrationPanel = nullptr;

    void OpenLoginPanel();
    void OpenRegistrationPanel();

    void Awake() override;
    ~UIManager() override;
};

class LogManager : public Behaviour {
public:
    // The first one set up, in the current play context.
    static LogManager*& Instance() { return currentPlay().logManager; }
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
