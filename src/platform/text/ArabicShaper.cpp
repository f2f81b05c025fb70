/*
 * Turns logical text into display order with FriBiDi, one newline-separated paragraph at a time.
 * Each paragraph is filtered, reordered and joined, then cleaned of control marks and appended to
 * a shared output string. The UTF-8 entry point decodes, runs the code point version and encodes
 * the result.
 */
#include "platform/text/ArabicShaper.h"

#include "platform/text/Utf8.h"

#include <fribidi.h>

#include <vector>

namespace chabaka::text {

namespace {

// Marks that steer the bidi algorithm but have no glyph, and the filler
// FriBiDi leaves where a lam-alef pair became one ligature.
bool isInvisibleControl(char32_t cp) {
    return cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF || cp == 0x061C;
}

// Appends to `out`; `in` and `vis` are scratch buffers the caller passes again for each paragraph
// to reuse their memory.
void shapeParagraph(std::u32string_view logical, const ShapeOptions& options,
                    std::vector<FriBidiChar>& in, std::vector<FriBidiChar>& vis,
                    std::u32string& out) {
    in.clear();
    for (char32_t cp : logical) {
        // Diacritics go before FriBiDi runs, so it never sees them and `len` counts what is left.
        if (!options.tashkeel && isDiacritic(cp))
            continue;
        in.push_back(static_cast<FriBidiChar>(cp));
    }
    if (in.empty())
        return;
    vis.assign(in.size() + 1, 0);
    // FriBiDi writes the resolved direction back through this variable, so it is set afresh for
    // each paragraph.
    FriBidiParType dir = options.direction == Direction::RightToLeft   ? FRIBIDI_PAR_RTL
                         : options.direction == Direction::LeftToRight ? FRIBIDI_PAR_LTR
                                                                       : FRIBIDI_PAR_ON;
    const auto len = static_cast<FriBidiStrIndex>(in.size());
    if (fribidi_log2vis(in.data(), len, &dir, vis.data(), nullptr, nullptr, nullptr) == 0) {
        // Only on allocation failure: show the text unshaped rather than nothing.
        vis.assign(in.begin(), in.end());
    }
    for (FriBidiStrIndex i = 0; i < len; ++i) {
        char32_t cp = vis[static_cast<std::size_t>(i)];
        if (isInvisibleControl(cp))
            continue;
        // Digits are swapped after reordering, so the bidi algorithm still treats them as European
        // numbers. For example '7' (0x37) becomes 0x0660 + 7 = U+0667.
        if (options.hinduNumbers && cp >= U'0' && cp <= U'9')
            cp = cp - U'0' + 0x0660;
        out.push_back(cp);
    }
}

} // namespace

bool isDiacritic(char32_t cp) {
    return (cp >= 0x064B && cp <= 0x065F) || cp == 0x0670 || (cp >= 0x0610 && cp <= 0x061A) ||
           (cp >= 0x06D6 && cp <= 0x06DC) || (cp >= 0x06DF && cp <= 0x06E4) ||
           (cp >= 0x06E7 && cp <= 0x06E8) || (cp >= 0x06EA && cp <= 0x06ED);
}

// Digits, spaces and punctuation are not strong and are passed over, so a line starting "12 "
// followed by an Arabic word is right to left.
Direction paragraphDirection(std::string_view logical) {
    for (std::size_t pos = 0; pos < logical.size();) {
        const FriBidiCharType type = fribidi_get_bidi_type(utf8::next(logical, pos));
        if (FRIBIDI_IS_STRONG(type))
            return FRIBIDI_IS_RTL(type) ? Direction::RightToLeft : Direction::LeftToRight;
    }
    return Direction::LeftToRight;
}

std::u32string shape(std::u32string_view logical, ShapeOptions options) {
    std::u32string out;
    out.reserve(logical.size());
    std::vector<FriBidiChar> in;
    std::vector<FriBidiChar> vis;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = logical.find(U'\n', start);
        // With no newline left, npos as the count takes the rest. A text ending in a newline runs
        // one last empty paragraph, which adds nothing, so the newlines come out as they went in.
        shapeParagraph(logical.substr(start, nl == std::u32string_view::npos ? nl : nl - start),
                       options, in, vis, out);
        if (nl == std::u32string_view::npos)
            break;
        out.push_back(U'\n');
        start = nl + 1;
    }
    return out;
}

std::string shape(std::string_view logical, ShapeOptions options) {
    return utf8::encode(shape(std::u32string_view(utf8::decode(logical)), options));
}

} // namespace chabaka::text
