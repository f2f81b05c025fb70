#include "online/Chat_Controller.h"

#include "online/ChatRecords.h"
#include "online/OnlineLinks.h"
#include "platform/engine/Node.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Text.h"

#include <cmath>

namespace chabaka::online {

void Chat_Controller::Show(std::string sender, std::string message) {
    Sender = std::move(sender);
    Message = std::move(message);
    const Persistent* state = stateOr(persistent);
    cam = countArabicLetters(Message, state);
    const bool rightToLeft = cam > 0;
    // A record from another client may hold a message of any length.
    const std::string shown = cutDisplayText(Message, kMaxShownLength, rightToLeft);
    if (Message_Text) {
        // Stored messages are already shaped: shown as they are. Shaped text
        // is in visual order, so its wrapped lines stack upwards to read on.
        Message_Text->shaping.reset();
        Message_Text->lineSpacing = rightToLeft ? -1.0f : 1.0f;
        Message_Text->alignment =
            rightToLeft ? ui::Alignment::UpperRight : ui::Alignment::UpperLeft;
        Message_Text->text = shown;
    }
    showName(Sender_Text, Sender, 40, state);
    const float lines =
        std::max(1.0f, std::ceil(static_cast<float>(utf8::length(shown)) / charactersPerLine));
    node().rect().sizeDelta.y = fixedHeight + lines * lineHeight;
}

} // namespace chabaka::online
