// A room's chat as another client may have written it, raw and as the store
// hands it back, then what the chat list does with each message.
#include "FuzzCommon.h"

#include "online/ChatRecords.h"

namespace {

void useChat(const chabaka::Chat& chat) {
    using namespace chabaka::online;
    if (!chat.Messages.present())
        return;
    for (const std::string& m : chat.Messages.get()) {
        const MessageParts parts = messageParts(m, "User_1");
        (void)isOwnMessage(m, parts.sender);
        (void)countArabicLetters(parts.text, nullptr);
        (void)cutDisplayText(parts.text, kMaxShownLength, true);
        (void)cutDisplayText(parts.text, 3, false);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace chabaka;
    fuzz::quietLog();
    auto tree = json_detail::parse(fuzz::asText(data, size));
    if (!tree)
        return 0;
    std::size_t skipped = 0;
    useChat(online::readChat(*tree, &skipped));
    useChat(online::readChat(fuzz::throughStore(*tree), &skipped));
    return 0;
}
