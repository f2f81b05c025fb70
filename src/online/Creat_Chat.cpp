/*
 * Turns what is typed into the chat input into one stored message. Text_Changed picks the display
 * for the text and leaves the string to send in Text_Desired, while Update works out the button's
 * state from the field's raw text. Send puts the user name in front and passes the line to Submit,
 * which uses the room controller while that is active and otherwise writes to the room's chat path
 * itself. Text_Changed must have run for the current text before Send, because Text_Desired is
 * what gets sent, not the field.
 */
#include "online/Creat_Chat.h"

#include "core/Persistent.h"
#include "online/ChatRecords.h"
#include "online/OnlineLinks.h"
#include "online/RoomController.h"
#include "online/RoomRecords.h"
#include "online/RoomStore.h"
#include "platform/device/Files.h"
#include "platform/device/Log.h"
#include "platform/engine/Node.h"
#include "platform/render/ImageDecode.h"
#include "platform/text/ArabicLetters.h"
#include "platform/text/ArabicShaper.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageData.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "sync/Services.h"

#include <memory>
#include <span>

namespace chabaka::online {

namespace {
constexpr Colour kCounterOk{0.45f, 0.50f, 0.58f, 1};
constexpr Colour kCounterOver{0.80f, 0.15f, 0.20f, 1};
using Picture = std::shared_ptr<const ui::ImageData>;
} // namespace

void Creat_Chat::OnEnable() {
    if (button)
        button->setInteractable(false);
    showLogo();
    if (inputField)
        inputField->setText("");
    Text_Changed("");
}

void Creat_Chat::showLogo() {
    Persistent* p = stateOr(persistent);
    if (!Logo || !p)
        return;
    // The pointer form of any_cast gives null when My_Logo is empty or holds another type, so a
    // first showing falls through to the file instead of throwing.
    if (const Picture* cached = std::any_cast<Picture>(&p->My_Logo)) {
        Logo->sprite = *cached;
        return;
    }
    if (!services)
        return;
    const auto path = services->dataFolder / "Logo.json";
    // With an error_code, exists() reports a file system error as false rather than throwing, so
    // an unreadable folder ends like a missing file.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return; // the default avatar stays
    auto bytes = files::readBytes(path);
    if (!bytes)
        return;
    auto picture = render::decodeImage(std::span<const std::uint8_t>(bytes->data(), bytes->size()));
    if (!picture) {
        log::error("Avatar file is not a picture: " + picture.error());
        return;
    }
    // any_cast matches the exact type, so My_Logo has to be given a Picture, pointer to const
    // included, for the lookup above to find it next time.
    Picture shown = std::make_shared<const ui::ImageData>(std::move(*picture));
    p->My_Logo = shown;
    Logo->colour = {1, 1, 1, 1};
    Logo->sprite = shown;
}

bool Creat_Chat::sendable() const {
    if (!inputField || inputField->text().empty())
        return false;
    // Counts characters, not bytes: an Arabic letter takes two bytes in UTF-8, so a byte count
    // would halve the limit for Arabic.
    return utf8::length(inputField->text()) <= kMaxMessageLength;
}

void Creat_Chat::Update() {
    if (button)
        button->setInteractable(sendable());
}

void Creat_Chat::Text_Changed(const std::string& typed) {
    Persistent* p = stateOr(persistent);
    const bool arabic = p ? p->isArabic(typed) : text::containsArabic(typed);
    if (!arabic) {
        Language_Used = Language::Francais;
        setActive(Franch_Text ? &Franch_Text->node() : nullptr, true);
        setActive(Arabe_Text ? &Arabe_Text->node() : nullptr, false);
        Text_Desired = typed;
    } else {
        Language_Used = Language::Arabe;
        setActive(Franch_Text ? &Franch_Text->node() : nullptr, false);
        // The shaped form is kept for sending as well as for display, since bubbles show stored
        // messages without shaping them again.
        Text_Desired = text::shape(typed, text::ShapeOptions{true, true});
        if (Arabe_Text) {
            Arabe_Text->text = Text_Desired;
            Arabe_Text->node().setActive(true);
        }
    }
    if (Counter) {
        const std::size_t n = utf8::length(typed);
        Counter->text = std::to_string(n) + "/" + std::to_string(kMaxMessageLength);
        // Uses the same boundary as sendable(): at 200 characters the counter keeps its normal
        // colour and the button works, at 201 both change.
        Counter->colour = n > kMaxMessageLength ? kCounterOver : kCounterOk;
        Counter->node().setActive(n > 0);
    }
}

void Creat_Chat::Send() {
    // A press that got through while the button is off sends nothing.
    if (!sendable())
        return;
    Persistent* p = stateOr(persistent);
    if (!p)
        return;
    const std::string me = p->account.UserName.present() ? *p->account.UserName : std::string();
    // The sender travels inside the text: user "Ali" typing "hi" sends "Ali_hi".
    Submit(me + "_" + Text_Desired);
    if (inputField)
        inputField->setText("");
    if (Arabe_Text)
        Arabe_Text->text.clear();
    Text_Desired.clear();
}

void Creat_Chat::Submit(const std::string& message) {
    Persistent* p = stateOr(persistent);
    if (!p)
        return;
    if (p->roomController && p->roomController->node().activeInHierarchy()) {
        p->roomController->sendChatMessage(message); // kept until it is written
        return;
    }
    auto ref = onlineReference(services, chatPath(p->MyRoomName));
    if (!ref) {
        log::error("chat message not sent: " + ref.error());
        return;
    }
    // The list comes back through the room's chat listener, for us as for everyone.
    const std::string me = p->account.UserName.present() ? *p->account.UserName : "";
    // The callback holds its own copy of the room name and no pointer to this object, so it can
    // run after the panel is gone or the player has changed rooms.
    appendChatMessage(
        *ref, message, {me, deviceOf(services)}, [room = p->MyRoomName](const Status& done) {
            if (!done)
                log::error("chat message to " + room + " not written: " + done.error());
        });
}

} // namespace chabaka::online
