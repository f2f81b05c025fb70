// The display language: the game's texts as written (some room and loader
// labels are English), or an Arabic form of each. Only what is shown
// changes; stored names and record fields stay as written.
#pragma once

#include "platform/device/Environment.h"

#include <string>
#include <string_view>

namespace chabaka {

enum class Language { Original, Arabic };

// The stored setting: "ar", "en", or absent/"" to follow the desktop.
inline constexpr const char* kKeyLanguage = "Language";
inline constexpr const char* kLanguageArabic = "ar";
inline constexpr const char* kLanguageOriginal = "en";

// The setting when it names a language, else the desktop's locale.
Language chooseLanguage(std::string_view setting, const Environment& env);
const char* settingFor(Language language);

// The Arabic form (logical order) of a text as written, "" when it has none.
// A label that leads a value ("Created by: ", "  Level: ") is looked up as
// written, its spaces included.
std::string_view arabicForm(std::string_view written);
// What a player reads for `written` in `language`.
std::string words(std::string_view written, Language language);

} // namespace chabaka
