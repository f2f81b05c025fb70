// A one-line text entry. A press gives it the focus: the presenter then turns
// on the system's text input (and IME) and typed text arrives as text events;
// Backspace removes the last character, Enter ends the edit.
#pragma once

#include "platform/engine/Handle.h"
#include "platform/ui/Event.h"
#include "platform/ui/Selectable.h"

#include <string>

namespace chabaka::ui {

class Text;

class InputField : public Selectable {
public:
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;
    // In code points; 0 is unlimited.
    std::size_t characterLimit = 0;
    Colour caretColour{0.1f, 0.1f, 0.1f, 1};

    const std::string& text() const { return m_text; }
    // Fires onValueChanged when the text changes.
    void setText(std::string value);
    void setTextWithoutNotify(std::string value);

    // The text that shows the value, and the node shown while it is empty.
    void setTextComponent(Text* text);
    void setPlaceholder(Node* placeholder);
    Text* textComponent() const { return m_textComponent.get(); }

    bool focused() const;
    void focus();
    void unfocus();

    const std::string* textContent() const override { return &m_text; }
    void onPointerDown(PointerEvent& event) override;
    void onTextInput(std::string_view text) override;
    void onKey(const KeyEvent& event) override;
    void draw(DrawContext& ctx) override;
    void drawAfterChildren(DrawContext& ctx) override;

private:
    void sync();
    std::string m_text;
    Handle<Text> m_textComponent;
    Handle<Node> m_placeholder;
};

} // namespace chabaka::ui
