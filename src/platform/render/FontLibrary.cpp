#include "platform/render/FontLibrary.h"

#include "platform/device/Log.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <system_error>

namespace chabaka::render {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// fontconfig always answers with its best match, which is another family when
// the one asked for is not installed: only a match that carries the asked
// family name counts.
std::optional<std::filesystem::path> matchFamily(FcConfig* config, const std::string& family) {
    if (!config)
        return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return std::nullopt;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return std::nullopt;
    std::optional<std::filesystem::path> found;
    bool familyMatches = false;
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (sameName(reinterpret_cast<const char*>(name), family))
            familyMatches = true;
    }
    FcChar8* file = nullptr;
    if (familyMatches && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        found = std::filesystem::path(reinterpret_cast<const char*>(file));
    FcPatternDestroy(match);
    return found;
}

} // namespace

FontLibrary::FontLibrary() {
    m_ready = TTF_Init() == 0;
    if (!m_ready)
        log::error(std::string("Fonts: SDL_ttf could not start: ") + TTF_GetError());
}

FontLibrary::~FontLibrary() {
    m_shapers.clear(); // before their FreeType library
    if (m_freeType)
        FT_Done_FreeType(m_freeType);
    for (auto& [key, font] : m_fonts)
        TTF_CloseFont(font);
    if (m_fontConfig)
        FcConfigDestroy(m_fontConfig);
    if (m_ready)
        TTF_Quit();
}

FcConfig* FontLibrary::fontConfig() {
    // Loaded on the first lookup (it scans the font folders), and our own, so
    // the library leaves no fontconfig state behind.
    if (!m_fontConfig && !m_fontConfigFailed) {
        m_fontConfig = FcInitLoadConfigAndFonts();
        m_fontConfigFailed = m_fontConfig == nullptr;
        if (m_fontConfigFailed)
            log::error("Fonts: fontconfig could not load its configuration");
    }
    return m_fontConfig;
}

std::optional<std::filesystem::path> FontLibrary::findFamily(std::string_view family) {
    if (auto it = m_families.find(family); it != m_families.end())
        return it->second;
    std::optional<std::filesystem::path> found;
    // A theme may name a font file directly instead of a family.
    std::error_code ec;
    if (family.find('/') != std::string_view::npos &&
        std::filesystem::is_regular_file(std::filesystem::path(family), ec))
        found = std::filesystem::path(family);
    else
        found = matchFamily(fontConfig(), std::string(family));
    if (!found)
        log::error("Fonts: family \"" + std::string(family) +
                   "\" is not installed, using fallback");
    m_families.emplace(std::string(family), found);
    return found;
}

TTF_Font* FontLibrary::open(const std::filesystem::path& file, int pointSize) {
    if (!m_ready || pointSize <= 0)
        return nullptr;
    auto key = std::make_pair(file.string(), pointSize);
    if (auto it = m_fonts.find(key); it != m_fonts.end())
        return it->second;
    if (m_failed.contains(key))
        return nullptr;
    TTF_Font* font = TTF_OpenFont(key.first.c_str(), pointSize);
    if (!font) {
        log::error("Fonts: cannot open " + key.first + ": " + TTF_GetError());
        m_failed.insert(std::move(key));
        return nullptr;
    }
    m_fonts.emplace(std::move(key), font);
    return font;
}

TTF_Font* FontLibrary::openFamily(std::string_view family, int pointSize) {
    const auto file = findFamily(family);
    return file ? open(*file, pointSize) : nullptr;
}

const GlyphShaper* FontLibrary::shaper(const std::filesystem::path& file, int pointSize) {
    auto key = std::make_pair(file.string(), pointSize);
    if (auto it = m_shapers.find(key); it != m_shapers.end())
        return it->second.get();
    if (!m_freeType && FT_Init_FreeType(&m_freeType) != 0) {
        m_freeType = nullptr;
        log::error("Fonts: FreeType could not start");
    }
    // A failure is kept too (as null), so that it is logged once.
    auto made = GlyphShaper::open(m_freeType, file, pointSize);
    const GlyphShaper* out = made.get();
    m_shapers.emplace(std::move(key), std::move(made));
    return out;
}

void FontLibrary::releaseGlyphCaches() {
    for (const auto& [key, shaper] : m_shapers)
        if (shaper)
            shaper->releaseCaches();
}

bool FontLibrary::hasPresentationForms(TTF_Font* font) {
    if (!font)
        return false;
    // Forms every shaped Arabic word needs: alef, beh in its four forms,
    // lam initial and medial, meem final, teh marbuta and the lam-alef ligature.
    static constexpr char32_t kProbe[] = {0xFE8D, 0xFE8F, 0xFE90, 0xFE91, 0xFE92,
                                          0xFEDF, 0xFEE0, 0xFEE2, 0xFE94, 0xFEFB};
    return std::all_of(std::begin(kProbe), std::end(kProbe),
                       [font](char32_t cp) { return TTF_GlyphIsProvided32(font, cp) != 0; });
}

} // namespace chabaka::render
