/*
 * Gathers typed pieces into one unshaped string and reshapes the whole of it for display after a
 * change, while the input field holds only the newest piece.
 */
#include "grid/TextCorrector.h"

#include "platform/text/ArabicShaper.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

namespace chabaka::grid {
namespace {
constexpr const char* kPlaceholder = "Message..."; // exact: players see it as written
}

void TextCorrector::OnEnable() {
    // m_wired keeps a second enabling from adding the listener again, which would call OnChanged
    // twice per change.
    if (field && !m_wired) {
        m_wired = true;
        Handle<TextCorrector> self = handleAs<TextCorrector>();
        field->onValueChanged.addSceneListener([self](const std::string&) {
            if (TextCorrector* me = self.get())
                me->OnChanged();
        });
    }
    Delete();
}

void TextCorrector::Delete() {
    FirstText.clear();
    taz.clear();
    if (SecretText)
        SecretText->text.clear();
    if (HolderText)
        HolderText->text = kPlaceholder;
    if (field)
        field->setTextWithoutNotify("");
}

void TextCorrector::OnChanged() {
    if (!field || field->text().empty())
        return; // our own clearing of the field
    const bool wasEmpty = !SecretText || SecretText->text.empty();
    if (HolderText)
        HolderText->text = wasEmpty ? kPlaceholder : "";
    FirstText += field->text();
    field->setTextWithoutNotify("");
    // Shaping starts again from the unshaped FirstText because a letter's joined form depends on
    // its neighbours, including one typed later.
    taz = text::shape(FirstText, text::ShapeOptions{tashkeel, hinduNumbers, text::Direction::Auto});
    if (SecretText)
        SecretText->text = taz;
}

} // namespace chabaka::grid
