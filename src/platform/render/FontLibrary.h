// Font files by family name (fontconfig) and opened SDL_ttf fonts, cached per
// (file, point size). Owned by the presenter; main thread only.
#pragma once

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include "platform/render/GlyphShaper.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace chabaka::render {

// The families the game draws with, in fallback order.
inline constexpr std::string_view kNaskhArabic = "Noto Naskh Arabic";
inline constexpr std::string_view kSansArabic = "Noto Sans Arabic";
inline constexpr std::string_view kDejaVuSans = "DejaVu Sans";

class FontLibrary {
public:
    FontLibrary();
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // False when SDL_ttf could not start (logged); every open then fails.
    bool ready() const { return m_ready; }

    // The regular face of an installed family; nothing when fontconfig only
    // has a substitute (another family) for it. Missing families are logged once.
    std::optional<std::filesystem::path> findFamily(std::string_view family);

    // The font at that size, opened once and kept; nullptr when the file cannot
    // be opened (logged once per file and size). The library owns the font.
    TTF_Font* open(const std::filesystem::path& file, int pointSize);

    // An installed family's font at that size; nullptr when it is missing.
    TTF_Font* openFamily(std::string_view family, int pointSize);

    // The HarfBuzz shaper of a font file at that size, made once and kept;
    // nullptr when it cannot be made (logged). The library owns it.
    const GlyphShaper* shaper(const std::filesystem::path& file, int pointSize);

    // Drops what the shapers keep of drawn glyphs; the fonts stay open.
    void releaseGlyphCaches();

    // Whether a font carries the Arabic presentation forms that shaped text is
    // made of. A family without them (Noto Kufi Arabic) must not draw shaped text.
    static bool hasPresentationForms(TTF_Font* font);

private:
    FcConfig* fontConfig();

    bool m_ready = false;
    FcConfig* m_fontConfig = nullptr;
    bool m_fontConfigFailed = false;
    std::map<std::string, std::optional<std::filesystem::path>, std::less<>> m_families;
    std::map<std::pair<std::string, int>, TTF_Font*> m_fonts;
    std::set<std::pair<std::string, int>> m_failed;
    FT_LibraryRec_* m_freeType = nullptr;
    std::map<std::pair<std::string, int>, std::unique_ptr<GlyphShaper>> m_shapers;
};

} // namespace chabaka::render
