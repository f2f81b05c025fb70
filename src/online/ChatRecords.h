// The room chat's messages: "sender_text" texts, the own-message test, the
// tolerant reading of a stored chat and the Arabic letter count of a bubble.
#pragma once

#include "core/Records.h"

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace chabaka {
class Persistent;
}

namespace chabaka::online {

// What the send button lets through, in characters of the typed text.
inline constexpr std::size_t kMaxMessageLength = 200;
// What a bubble shows of a longer message (another client's record).
inline constexpr std::size_t kMaxShownLength = 400;
// A stored message: a name, "_" and the typed text (shaping keeps the count
// of characters about the same).
inline constexpr std::size_t kMaxStoredMessageLength = 400;
// The stored chat keeps the newest messages; the panel shows fewer.
inline constexpr std::size_t kMaxChatMessages = 200;
inline constexpr std::size_t kMaxChatBytes = 256 * 1024;
// How far the time of a chat's newest message ("Time") may lie from a shared
// server's clock.
inline constexpr int kChatClockMinutes = 15;

struct MessageParts {
    std::string sender;
    std::string text;
};

// The player's own message: the user name and "_" begin it. A user name may
// hold "_" itself, so the first "_" alone cannot tell.
bool isOwnMessage(std::string_view message, std::string_view userName);
// Sender and text: the own prefix taken off whole, else split at the first "_".
// A message without "_" is all sender and no text.
MessageParts messageParts(std::string_view message, std::string_view userName);

// A stored chat as the room shows it: the list may come as an array or as an
// object keyed by index; entries that are not texts are left out (counted in
// `skipped`). Anything else reads as a chat without messages.
Chat readChat(const nlohmann::ordered_json& value, std::size_t* skipped = nullptr);

// Arabic letters of a text: those of the state's list and, since messages are
// stored shaped, their presentation forms too.
std::size_t countArabicLetters(std::string_view text, const Persistent* state);

// At most `count` characters of a display text: its start, or for a shaped
// right-to-left text (drawn in visual order) its end; "…" marks the cut.
std::string cutDisplayText(std::string_view text, std::size_t count, bool rightToLeft);

} // namespace chabaka::online
