/*
 * Picks the display language and turns written texts into what the player reads. The stored
 * setting wins over the locale; words then looks a text up through arabicForm in a fixed table. No
 * state is kept between calls.
 */
#include "core/Language.h"

#include "platform/device/Locale.h"

#include <utility>

namespace chabaka {

namespace {

// Gender-neutral where the written text names a man ("Mr: " names the
// winner, whoever it is).
constexpr std::pair<std::string_view, std::string_view> kArabic[] = {
    {"Room Name...", "اسم الغرفة..."},
    {"Join", "انضم"},
    {"Hignt Score :", "أعلى نتيجة:"},
    {"Winner is :", "الفائز:"},
    {"Null!", "لا أحد بعد"},
    {"Created by: ", "أنشأها: "},
    {"  Level: ", "المستوى: "},
    {"  Chabaka: ", "الشبكة: "},
    {"  Total: ", "المجموع: "},
    {"Name!!!", "اسم غير صالح!"},
    {"Exist!!!", "الاسم مأخوذ!"},
    {"Mr: ", "الفائز: "},
    {"Internet Not Exist!!!", "لا يوجد اتصال بالإنترنت!"},
    {"Internet Not Exist", "لا يوجد اتصال بالإنترنت"},
    {"Error To Loading!!!", "خطأ في التحميل!"},
    {"Wait Please...", "انتظر قليلًا..."},
};

} // namespace

Language chooseLanguage(std::string_view setting, const Environment& env) {
    if (setting == kLanguageArabic)
        return Language::Arabic;
    if (setting == kLanguageOriginal)
        return Language::Original;
    // Matching is exact, so an empty setting or one such as "AR" also ends up following the
    // locale.
    return isArabicLocale(messagesLocale(env)) ? Language::Arabic : Language::Original;
}

// Feeding the result back to chooseLanguage gives the same language whatever the locale.
const char* settingFor(Language language) {
    return language == Language::Arabic ? kLanguageArabic : kLanguageOriginal;
}

// The returned view points into string literals, so it stays valid after the call.
std::string_view arabicForm(std::string_view written) {
    for (const auto& [from, to] : kArabic)
        if (from == written)
            return to;
    return {};
}

std::string words(std::string_view written, Language language) {
    // An empty form means no table entry, and the text falls through unchanged.
    if (language == Language::Arabic)
        if (std::string_view a = arabicForm(written); !a.empty())
            return std::string(a);
    return std::string(written);
}

} // namespace chabaka
