/*
 * Holds a one-line field's value as valid UTF-8 and mirrors it into a text component and a
 * placeholder. Typed text and Backspace both go through setText, which cleans the value, applies
 * the limit, syncs the display and then notifies. Focus lives in the engine, not here, so
 * focused() compares the engine's focus with this object. The caret is worked out at draw time
 * from the text component's measured width.
 */
#include "platform/ui/InputField.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Text.h"

#include <cmath>

namespace chabaka::ui {

void InputField::setText(std::string value) {
    value = utf8::sanitize(value);
    // The limit is applied after sanitising, because each replaced byte counts as one code point.
    if (characterLimit > 0 && utf8::length(value) > characterLimit)
        value = utf8::substr(value, 0, characterLimit);
    if (value == m_text) {
        sync();
        return;
    }
    // Stored and synced before the event, so a listener that reads the field or the display finds
    // the new value.
    m_text = std::move(value);
    sync();
    onValueChanged.invoke(m_text);
}

void InputField::setTextWithoutNotify(std::string value) {
    m_text = utf8::sanitize(value);
    sync();
}

void InputField::setTextComponent(Text* text) {
    m_textComponent = text ? text->handleAs<Text>() : Handle<Text>();
    sync();
}

void InputField::setPlaceholder(Node* placeholder) {
    m_placeholder = placeholder ? placeholder->handle() : Handle<Node>();
    sync();
}

bool InputField::focused() const {
    return engine().focus() == this;
}

void InputField::focus() {
    if (interactable() && node().activeInHierarchy())
        engine().setFocus(this);
}

void InputField::unfocus() {
    if (focused())
        engine().setFocus(nullptr);
}

void InputField::onPointerDown(PointerEvent& event) {
    Selectable::onPointerDown(event);
    focus();
}

void InputField::onTextInput(std::string_view typed) {
    if (!interactable() || typed.empty())
        return;
    // Line breaks have no place in a one-line field.
    std::string clean;
    // Filtering byte by byte cannot split a character: in UTF-8 these two values never occur
    // inside a multi-byte sequence.
    for (char c : utf8::sanitize(typed)) {
        if (c != '\n' && c != '\r')
            clean.push_back(c);
    }
    if (characterLimit > 0) {
        const std::size_t have = utf8::length(m_text);
        // The text can already be over the limit, since setTextWithoutNotify does not cut it;
        // returning here also keeps the unsigned subtraction below from wrapping. With a limit of
        // 5 and 3 held, typing "abcd" adds "ab".
        if (have >= characterLimit)
            return;
        clean = utf8::substr(clean, 0, characterLimit - have);
    }
    setText(m_text + clean);
}

void InputField::onKey(const KeyEvent& event) {
    if (!event.down || !interactable())
        return;
    switch (event.key) {
    case Key::Backspace:
        if (!m_text.empty())
            setText(utf8::substr(m_text, 0, utf8::length(m_text) - 1));
        break;
    case Key::Enter: {
        // The copy keeps the value steady for all listeners even if one of them sets the field's
        // text.
        const std::string value = m_text;
        unfocus();
        onEndEdit.invoke(value);
        break;
    }
    case Key::Escape:
        unfocus();
        break;
    default:
        break;
    }
}

void InputField::sync() {
    if (Text* t = m_textComponent.get())
        t->text = m_text;
    if (Node* p = m_placeholder.get())
        p->setActive(m_text.empty());
}

void InputField::draw(DrawContext& ctx) {
    Selectable::draw(ctx);
    // Code may have changed the text component or placeholder; keep them in step.
    if (Text* t = m_textComponent.get(); t && t->text != m_text)
        t->text = m_text;
}

void InputField::drawAfterChildren(DrawContext& ctx) {
    Text* t = m_textComponent.get();
    if (!t || !focused() || !t->node().activeInHierarchy())
        return;
    // The caret blinks: shown for the first half of each second, hidden for the second.
    if (std::fmod(engine().realtime(), 1.0) >= 0.5)
        return;
    const Node& tn = t->node();
    const Rect r = tn.localRect();
    // Alignment values run in rows of three, so MiddleRight (5) gives fx 1 and fy 0.5.
    const auto align = static_cast<int>(t->alignment);
    const float fx = static_cast<float>(align % 3) * 0.5f;
    const float fy = static_cast<float>(align / 3) * 0.5f;
    float lastWidth = 0;
    if (!t->measured().lines.empty() && !m_text.empty())
        lastWidth = t->measured().size.x;
    const float h = t->fontSize * 1.1f;
    // The caret goes 2 units after the end of the text. In a rect 200 wide with centred text 50
    // wide, that is 75 + 50 + 2 = 127 from the left edge.
    const float x = r.min.x + (r.width() - lastWidth) * fx + lastWidth + 2;
    const float top = r.max.y - (r.height() - h) * fy;
    const float w = std::max(2.0f, t->fontSize * 0.07f);
    const Affine2 m = tn.localToCanvas();
    ctx.fillQuad({m.apply({x, top - h}), m.apply({x, top}), m.apply({x + w, top}),
                  m.apply({x + w, top - h})},
                 caretColour);
}

} // namespace chabaka::ui
