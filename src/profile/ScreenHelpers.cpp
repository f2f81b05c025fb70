/*
 * Keeps the account screen's controls in step with its state. While go is set, each Update shows
 * or hides the two buttons by the length of their texts. UIManager and LogManager claim their
 * Instance() slot in Awake if it is free and give it up when destroyed.
 */
#include "profile/ScreenHelpers.h"

#include "platform/engine/Node.h"
#include "platform/text/Utf8.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

namespace chabaka {

namespace {

void follow(const Component* text, Node* button) {
    if (!text || !button)
        return;
    const std::string* content = text->textContent();
    // A length of 3 hides the button and 4 shows it; a component without text content hides it
    // too.
    const bool show = content && utf8::length(*content) > 3;
    if (button->activeSelf() != show)
        button->setActive(show);
}

void empty(Component* text) {
    // A null text fails both casts, so a missing widget is skipped.
    if (auto* field = dynamic_cast<ui::InputField*>(text))
        field->setText("");
    else if (auto* label = dynamic_cast<ui::Text*>(text))
        label->text.clear();
}

} // namespace

void InputTextController::Update() {
    if (!go)
        return;
    follow(UserText, UserButton);
    follow(RoomText, RoomButton);
}

void InputTextController::DeleteInfo() {
    empty(UserText);
    empty(RoomText);
}

void UIManager::Awake() {
    if (!Instance())
        Instance() = this;
}

UIManager::~UIManager() {
    if (Instance() == this)
        Instance() = nullptr;
}

void UIManager::OpenLoginPanel() {
    if (loginPanel)
        loginPanel->setActive(true);
    if (registrationPanel)
        registrationPanel->setActive(false);
}

void UIManager::OpenRegistrationPanel() {
    if (loginPanel)
        loginPanel->setActive(false);
    if (registrationPanel)
        registrationPanel->setActive(true);
}

void LogManager::Awake() {
    if (!Instance())
        Instance() = this;
}

LogManager::~LogManager() {
    // A later instance never took the slot, so its end must not clear the first one's.
    if (Instance() == this)
        Instance() = nullptr;
}

void LogManager::Start() {
    if (_warningText)
        _warningText->node().setActive(false);
}

void LogManager::ShowWarningText(const std::string& message) {
    if (!_warningText)
        return;
    _warningText->text = message;
    _warningText->node().setActive(true);
    m_hide.cancel(); // a new warning gets its own 3 seconds
    m_hide = invoke(3, [this] {
        // Tested again because the text may be unset during the wait.
        if (_warningText)
            _warningText->node().setActive(false);
    });
}

} // namespace chabaka
