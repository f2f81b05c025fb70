// The desktop's language for messages, found as gettext finds it.
#pragma once

#include "platform/device/Environment.h"

#include <string>
#include <string_view>

namespace chabaka {

// The first set one of LC_ALL, LC_MESSAGES and LANG ("" when none is).
std::string messagesLocale(const Environment& env);

// "ar", "ar_EG.UTF-8", "ar@latin"...: a locale of the Arabic language.
bool isArabicLocale(std::string_view locale);

} // namespace chabaka
