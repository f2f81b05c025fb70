/*
 * Takes stored chat messages apart and prepares them for display. readChat brings both list forms
 * into one ordered list, dropping malformed entries instead of failing; messageParts then splits a
 * message into sender and text. The last two functions count and cut by characters, not bytes, so
 * a multi-byte letter is never split.
 */
#include "online/ChatRecords.h"

#include "core/Persistent.h"
#include "platform/text/ArabicLetters.h"
#include "platform/text/Utf8.h"

#include <charconv>
#include <map>
#include <nlohmann/json.hpp>

namespace chabaka::online {

using OrderedJson = nlohmann::ordered_json;

bool isOwnMessage(std::string_view message, std::string_view userName) {
    // The size test comes first and keeps the index of the "_" inside the message.
    return message.size() > userName.size() && message.substr(0, userName.size()) == userName &&
           message[userName.size()] == '_';
}

MessageParts messageParts(std::string_view message, std::string_view userName) {
    // For the user "ali_b", "ali_b_hi" gives "ali_b" and "hi"; the split below would give "ali"
    // and "b_hi".
    if (!userName.empty() && isOwnMessage(message, userName))
        return {std::string(userName), std::string(message.substr(userName.size() + 1))};
    const auto at = message.find('_');
    if (at == std::string_view::npos)
        return {std::string(message), {}};
    return {std::string(message.substr(0, at)), std::string(message.substr(at + 1))};
}

Chat readChat(const OrderedJson& value, std::size_t* skipped) {
    Chat chat;
    std::size_t dropped = 0;
    if (value.is_object() && value.contains("Messages")) {
        const OrderedJson& list = value.at("Messages");
        std::vector<std::string> messages;
        auto take = [&](const OrderedJson& entry) {
            if (entry.is_string())
                messages.push_back(entry.get<std::string>());
            else
                ++dropped;
        };
        if (list.is_array()) {
            for (const auto& entry : list)
                take(entry);
            chat.Messages = std::move(messages);
        } else if (list.is_object()) {
            // Sorted by number, since as text "10" would come before "2".
            std::map<long long, const OrderedJson*> byIndex;
            for (auto it = list.begin(); it != list.end(); ++it) {
                long long index = 0;
                const std::string& key = it.key();
                auto [p, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
                // The whole key must be a number: "3a" and "-1" are dropped.
                if (ec == std::errc() && p == key.data() + key.size() && index >= 0)
                    byIndex[index] = &it.value();
                else
                    ++dropped;
            }
            for (const auto& [i, entry] : byIndex)
                take(*entry);
            chat.Messages = std::move(messages);
        } else if (!list.is_null()) {
            // Null means no messages and is not counted; any other value counts as one dropped
            // entry.
            ++dropped;
        }
    }
    if (skipped)
        *skipped = dropped;
    return chat;
}

namespace {

// The upper bound leaves out U+FEFF, the byte order mark.
bool isPresentationForm(char32_t c) {
    return (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC);
}

} // namespace

std::size_t countArabicLetters(std::string_view text, const Persistent* state) {
    std::size_t n = state ? text::countArabic(text, state->Arabe) : text::countArabic(text);
    for (std::size_t pos = 0; pos < text.size();)
        if (isPresentationForm(utf8::next(text, pos)))
            ++n;
    return n;
}

std::string cutDisplayText(std::string_view text, std::size_t count, bool rightToLeft) {
    const std::size_t length = utf8::length(text);
    if (length <= count)
        return std::string(text);
    // In visual order the beginning of the sentence stands last: of 10 characters with count 4,
    // the last 4 are kept. The mark comes on top of `count`.
    if (rightToLeft)
        return "\u2026" + utf8::substr(text, length - count);
    return utf8::substr(text, 0, count) + "\u2026";
}

} // namespace chabaka::online
