/*
 * Looks for the letters of a list in UTF-8 text, either to find the first one or to count them
 * all. Lists of strings are searched for as byte sequences, while lists of code points have the
 * text decoded step by step and each code point looked up. Both default lists come from one table
 * built on first use.
 */
#include "platform/text/ArabicLetters.h"

#include "platform/text/Utf8.h"

namespace chabaka::text {

namespace {

std::u32string makeCodes() {
    std::u32string codes;
    // Two runs, 26 and then 10 code points, 36 in all; U+063B to U+0640 between them stay out.
    for (char32_t cp = 0x0621; cp <= 0x063A; ++cp)
        codes.push_back(cp);
    for (char32_t cp = 0x0641; cp <= 0x064A; ++cp)
        codes.push_back(cp);
    return codes;
}

std::size_t occurrences(std::string_view text, std::string_view letter) {
    // An empty letter would be found at the same position again and again, and the loop below
    // would never end.
    if (letter.empty())
        return 0;
    std::size_t n = 0;
    for (std::size_t pos = text.find(letter); pos != std::string_view::npos;
         pos = text.find(letter, pos + letter.size()))
        ++n;
    return n;
}

} // namespace

std::u32string_view defaultArabicLetterCodes() {
    // Being static, the string outlives the returned view.
    static const std::u32string kCodes = makeCodes();
    return kCodes;
}

const std::vector<std::string>& defaultArabicLetters() {
    static const std::vector<std::string> kLetters = [] {
        std::vector<std::string> letters;
        for (char32_t cp : defaultArabicLetterCodes())
            letters.push_back(utf8::encode(cp));
        return letters;
    }();
    return kLetters;
}

bool containsArabic(std::string_view text, const std::vector<std::string>& letters) {
    for (const std::string& letter : letters) {
        if (!letter.empty() && text.find(letter) != std::string_view::npos)
            return true;
    }
    return false;
}

bool containsArabic(std::string_view text, std::u32string_view letters) {
    for (std::size_t pos = 0; pos < text.size();) {
        if (letters.find(utf8::next(text, pos)) != std::u32string_view::npos)
            return true;
    }
    return false;
}

std::size_t countArabic(std::string_view text, const std::vector<std::string>& letters) {
    std::size_t n = 0;
    // A letter listed twice is counted twice here; the code point overload counts each text
    // position at most once.
    for (const std::string& letter : letters)
        n += occurrences(text, letter);
    return n;
}

std::size_t countArabic(std::string_view text, std::u32string_view letters) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        if (letters.find(utf8::next(text, pos)) != std::u32string_view::npos)
            ++n;
    }
    return n;
}

} // namespace chabaka::text
