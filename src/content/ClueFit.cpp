/*
 * Judges whether a clue can be drawn whole by laying it out with real fonts at shrinking sizes.
 * The column count gives a zoom, which with the cell's parts makes a ClueBox; fits then tries
 * window pixel sizes until the text fits or the readable floor is reached. Font chains and
 * verdicts are kept in Impl for later calls.
 */
#include "content/ClueFit.h"

#include "platform/device/Log.h"
#include "platform/render/FontChain.h"
#include "platform/render/FontLibrary.h"
#include "platform/text/LineWrap.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace chabaka::content {

// Up to five columns meet the 1.25 cap (1040 / 820 is 1.27); ten give 1040 / 1640, about 0.63.
// Counts below one are taken as one.
float gridZoom(int columns) {
    const float width = (kGridCell + kGridSpacing) * static_cast<float>(std::max(1, columns));
    return std::min(1.25f, kGridViewWidth / width);
}

ClueBox clueBox(int columns, int parts) {
    // Keeps the division and the table index valid. Two parts give a box of 150 by 74 and a font
    // size of about 28.
    parts = std::clamp(parts, 1, 3);
    ClueBox b;
    b.width = kGridCell - 2 * kClueInsetX;
    b.height = kGridCell / static_cast<float>(parts) - 2 * kClueInsetY;
    b.fontSize = kClueFontSize * kCluePartScale[parts - 1];
    b.zoom = gridZoom(columns);
    return b;
}

namespace {

// Clues are drawn with the game's default chain (a player's font choice
// changes the answers' letters only).
const std::vector<std::vector<std::string>>& fontChoices() {
    static const std::vector<std::vector<std::string>> kChoices = {
        render::FontChain::defaultFamilies()};
    return kChoices;
}

constexpr text::ShapeOptions kClueShaping{true, true, text::Direction::Auto};

} // namespace

struct ClueFitter::Impl {
    // Declared before the chains built on it, so it is destroyed after them.
    render::FontLibrary library;
    std::map<std::pair<std::size_t, int>, std::unique_ptr<render::FontChain>> chains;
    std::unordered_map<std::string, bool> known;

    render::FontChain& chain(std::size_t choice, int px) {
        auto& c = chains[{choice, px}];
        if (!c)
            c = std::make_unique<render::FontChain>(library, fontChoices()[choice], px);
        return *c;
    }

    // The presenter's layout of a best-fit, wrapped, cut-at-the-end text whose
    // smallest size counts on the canvas.
    bool fitsWith(std::size_t choice, const std::string& clue, const ClueBox& box) {
        const float s = kDefaultWindowWidth / kCanvasWidth;
        const float stepped = std::max(0.05f, std::round(box.zoom * 20) / 20);
        // The box stays in cell units, so the floor is divided by the zoom instead: ten columns
        // step to 0.65, 20 / 0.65 is 30.8, and at half scale minPx is 16.
        const float minSize = kClueMinCanvasPx / stepped;
        // The 0.01 keeps float noise from lifting an exact 10 to 11.
        const int minPx = std::max(1, static_cast<int>(std::ceil(minSize * s - 0.01f)));
        int px = std::max(std::max(1, static_cast<int>(std::lround(box.fontSize * s))), minPx);
        const float maxW = box.width * s;
        const float maxH = box.height * s;
        for (;;) {
            render::FontChain& c = chain(choice, px);
            if (!c.usable())
                return false;
            const text::MeasureFn measure = [&c](std::string_view l) { return c.measureWidth(l); };
            const auto lines = text::wrapAndShape(clue, maxW, measure, kClueShaping);
            const auto block = [&](std::size_t n) {
                return static_cast<float>(c.lineHeight()) *
                       (1 + kClueLineSpacing * (static_cast<float>(n) - 1.0f));
            };
            bool wide = false;
            for (const auto& l : lines)
                wide |= c.measureWidth(l) > maxW + 0.5f;
            if (!wide && block(lines.size()) <= maxH + 0.5f)
                return true;
            if (px <= minPx) {
                // At the floor the presenter keeps as many lines as the box
                // holds (one at least) and cuts the rest: whole only when
                // nothing is left out and no line is too wide.
                std::size_t keep = 1;
                while (keep < lines.size() && block(keep + 1) <= maxH + 0.5f)
                    ++keep;
                // A single line passes even when taller than the box, since keep starts at one.
                return !wide && keep >= lines.size();
            }
            // Drops at least a pixel each pass but not below the floor, so the loop ends: 18 with
            // a floor of 16 goes straight to 16.
            px = std::max(minPx, std::min(px - 1, static_cast<int>(px * 0.92f)));
        }
    }
};

ClueFitter::ClueFitter() : m_impl(std::make_unique<Impl>()) {
    if (!ready())
        log::error("Clue fit: no font could be opened");
}

ClueFitter::~ClueFitter() = default;

bool ClueFitter::ready() const {
    return m_impl->library.ready() && m_impl->chain(0, 16).usable();
}

bool ClueFitter::fits(std::string_view clue, const ClueBox& box) {
    // The box is part of the key because a clue may fit one box and not another. A false caused by
    // an unusable font is kept too.
    std::string key = std::to_string(box.width) + ',' + std::to_string(box.height) + ',' +
                      std::to_string(box.fontSize) + ',' + std::to_string(box.zoom) + '\x1f';
    key += clue;
    auto it = m_impl->known.find(key);
    if (it != m_impl->known.end())
        return it->second;
    bool ok = true;
    const std::string text(clue);
    for (std::size_t f = 0; f < fontChoices().size() && ok; ++f)
        ok = m_impl->fitsWith(f, text, box);
    m_impl->known.emplace(std::move(key), ok);
    return ok;
}

bool ClueFitter::fits(std::string_view clue, int columns, int parts) {
    return fits(clue, clueBox(columns, parts));
}

} // namespace chabaka::content
