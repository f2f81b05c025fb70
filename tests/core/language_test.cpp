#include "core/Language.h"

#include <gtest/gtest.h>

namespace chabaka {

TEST(LanguageTest, FollowsTheDesktopAsGettextDoesUnlessTheSettingSays) {
    struct Case {
        std::string setting;
        Environment env;
        Language expected;
    };
    const Case cases[] = {
        {"", {{"LANG", "ar_EG.UTF-8"}}, Language::Arabic},
        {"", {{"LANG", "ar"}}, Language::Arabic},
        {"", {{"LANG", "fr_FR.UTF-8"}}, Language::Original},
        {"", {}, Language::Original},
        // LC_ALL first, then LC_MESSAGES, then LANG; an empty one does not count.
        {"", {{"LC_ALL", "en_US.UTF-8"}, {"LC_MESSAGES", "ar_SA.UTF-8"}}, Language::Original},
        {"", {{"LC_MESSAGES", "ar_SA.UTF-8"}, {"LANG", "en_US.UTF-8"}}, Language::Arabic},
        {"", {{"LC_ALL", ""}, {"LANG", "ar_MA.UTF-8"}}, Language::Arabic},
        {"", {{"LANG", "ar@latin"}}, Language::Arabic},
        // Not Arabic: a language code that only starts with "ar".
        {"", {{"LANG", "arn_CL.UTF-8"}}, Language::Original},
        // The player's choice holds over the desktop's.
        {"en", {{"LANG", "ar_EG.UTF-8"}}, Language::Original},
        {"ar", {{"LANG", "C.UTF-8"}}, Language::Arabic},
        {"xx", {{"LANG", "ar_EG.UTF-8"}}, Language::Arabic},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseLanguage(c.setting, c.env), c.expected)
            << "setting '" << c.setting << "'"
            << (c.env.count("LANG") ? " LANG " + c.env.at("LANG") : std::string());
}

TEST(LanguageTest, TextsWithoutAnArabicFormShowAsWritten) {
    EXPECT_EQ(words("Join", Language::Original), "Join");
    EXPECT_NE(words("Join", Language::Arabic), "Join");
    EXPECT_EQ(words("Chabaka", Language::Arabic), "Chabaka");
}

} // namespace chabaka
