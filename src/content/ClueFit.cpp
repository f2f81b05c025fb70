#include "content/ClueFit.h"

#include "platform/text/Utf8.h"

#include <utility>

namespace chabaka::content {

namespace {

// Mean advance of each letter in joined text, in em of Noto Naskh Arabic,
// fitted to the widths the grid screen measures for the dictionary's clues.
constexpr std::pair<char32_t, float> kAdvance[] = {
    {U'\u0020', 0.257}, // space
    {U'\u002E', 0.166}, // .
    {U'\u0621', 0.364}, // ء
    {U'\u0622', 0.251}, // آ
    {U'\u0623', 0.294}, // أ
    {U'\u0624', 0.481}, // ؤ
    {U'\u0625', 0.285}, // إ
    {U'\u0626', 0.393}, // ئ
    {U'\u0627', 0.210}, // ا
    {U'\u0628', 0.428}, // ب
    {U'\u0629', 0.260}, // ة
    {U'\u062A', 0.389}, // ت
    {U'\u062B', 0.454}, // ث
    {U'\u062C', 0.659}, // ج
    {U'\u062D', 0.723}, // ح
    {U'\u062E', 0.719}, // خ
    {U'\u062F', 0.400}, // د
    {U'\u0630', 0.462}, // ذ
    {U'\u0631', 0.368}, // ر
    {U'\u0632', 0.446}, // ز
    {U'\u0633', 0.760}, // س
    {U'\u0634', 0.722}, // ش
    {U'\u0635', 0.839}, // ص
    {U'\u0636', 0.902}, // ض
    {U'\u0637', 0.675}, // ط
    {U'\u0638', 0.717}, // ظ
    {U'\u0639', 0.501}, // ع
    {U'\u063A', 0.522}, // غ
    {U'\u0641', 0.527}, // ف
    {U'\u0642', 0.492}, // ق
    {U'\u0643', 0.559}, // ك
    {U'\u0644', 0.315}, // ل
    {U'\u0645', 0.433}, // م
    {U'\u0646', 0.398}, // ن
    {U'\u0647', 0.391}, // ه
    {U'\u0648', 0.451}, // و
    {U'\u0649', 0.516}, // ى
    {U'\u064A', 0.381}, // ي
};

// Digits, punctuation and anything else.
constexpr float kOtherAdvance = 0.45f;

float advanceOf(char32_t cp) {
    for (const auto& [c, a] : kAdvance) {
        if (c == cp)
            return a;
    }
    return kOtherAdvance;
}

} // namespace

float clueWidthEm(std::string_view clue) {
    float em = 0;
    for (char32_t cp : utf8::decode(clue))
        em += advanceOf(cp);
    return em;
}

bool clueFits(std::string_view clue, const ClueBox& box) {
    return clueWidthEm(clue) * box.minFontSize + box.widthMargin <= box.width;
}

} // namespace chabaka::content
