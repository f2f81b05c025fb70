/*
 * Reads the message language from an environment table and recognises Arabic locale names.
 */
#include "platform/device/Locale.h"

namespace chabaka {

std::string messagesLocale(const Environment& env) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string value = envOr(env, name, "");
        if (!value.empty())
            return value;
    }
    return {};
}

bool isArabicLocale(std::string_view locale) {
    if (locale.substr(0, 2) != "ar")
        return false;
    // The size test comes first so locale[2] exists; "ar_EG" passes, "arn" does not.
    return locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@';
}

} // namespace chabaka
