/*
 * Turns a keyboard layout into clickable keys on a panel, and maps characters typed on Latin keys
 * to Arabic letters. Rows come from a JSON file or the built-in set. `buildKeyboard` then sizes
 * one common key from the widest row and places the keys from the panel's top right. A letter
 * click goes through that key's `ClavierButtons`, a delete click straight to the `DemarageGrid`.
 * The Latin mapping is a separate table that does not depend on the loaded rows.
 */
#include "app/Keyboard.h"

#include "app/Theme.h"
#include "grid/DemarageGrid.h"
#include "grid/GridCells.h"
#include "grid/InstintiateCareaux.h"
#include "platform/device/Files.h"
#include "platform/device/Log.h"
#include "platform/engine/Node.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

namespace chabaka::app {

// The lookup is case-sensitive: 'h' gives ا and 'H' gives أ, while 'Q' has no entry and gives an
// empty string. The result is UTF-8 text, not one character: each letter takes several bytes, and
// 'b' yields two letters.
std::string arabicOfLatinKey(char32_t c) {
    // Key positions of the Arabic PC layout; b types لا, two cells.
    static constexpr std::pair<char32_t, const char*> kKeys[] = {
        {'q', "ض"},
        {'w', "ص"},
        {'e', "ث"},
        {'r', "ق"},
        {'t', "ف"},
        {'y', "غ"},
        {'u', "ع"},
        {'i', "ه"},
        {'o', "خ"},
        {'p', "ح"},
        {'[', "ج"},
        {']', "د"},
        {'`', "ذ"},
        {'a', "ش"},
        {'s', "س"},
        {'d', "ي"},
        {'f', "ب"},
        {'g', "ل"},
        {'h', "ا"},
        {'j', "ت"},
        {'k', "ن"},
        {'l', "م"},
        {';', "ك"},
        {'\'', "ط"},
        {'z', "ئ"},
        {'x', "ء"},
        {'c', "ؤ"},
        {'v', "ر"},
        {'b', "لا"},
        {'n', "ى"},
        {'m', "ة"},
        {',', "و"},
        {'.', "ز"},
        {'/', "ظ"},
        // Shifted: the alef forms.
        {'H', "أ"},
        {'Y', "إ"},
        {'N', "آ"},
    };
    for (const auto& [latin, arabic] : kKeys)
        if (latin == c)
            return arabic;
    return {};
}

// Each inner list runs from right to left on screen. The last row has 3 keys against 11 in the
// others, which leaves its left end free for the delete key.
KeyRows defaultKeyboardRows() {
    return {{"ض", "ص", "ث", "ق", "ف", "غ", "ع", "ه", "خ", "ح", "ج"},
            {"ش", "س", "ي", "ب", "ل", "ا", "ت", "ن", "م", "ك", "ط"},
            {"ذ", "ئ", "ء", "ؤ", "ر", "ى", "ة", "و", "ز", "ظ", "د"},
            {"أ", "إ", "آ"}};
}

KeyRows loadKeyboardRows(const std::filesystem::path& assetDir) {
    const auto path = assetDir / "dictionary" / "keyboard.json";
    auto textValue = files::readText(path);
    // A file that can't be read falls back without a log entry; only a file with bad content is
    // logged.
    if (!textValue)
        return defaultKeyboardRows();
    KeyRows rows;
    try {
        const auto j = nlohmann::json::parse(*textValue);
        // A missing "rows" or a key that isn't a string throws, and the handler then drops the
        // rows read so far, so a half-read layout is never returned.
        for (const auto& row : j.at("rows")) {
            std::vector<std::string> keys;
            for (const auto& key : row)
                keys.push_back(key.get<std::string>());
            // Empty rows are skipped because each row kept takes up a line of the panel's height.
            if (!keys.empty())
                rows.push_back(std::move(keys));
        }
    } catch (const std::exception& e) {
        log::error("Keyboard layout not usable: " + path.string() + ": " + e.what());
        return defaultKeyboardRows();
    }
    return rows.empty() ? defaultKeyboardRows() : rows;
}

// Needs at least one non-empty row, since the key count of the widest row and the row count are
// both divisors. The panel must already have its final size, which is read once here.
void buildKeyboard(Node& panel, const KeyRows& rows, grid::DemarageGrid& demarage,
                   grid::InstintiateCareaux& grid, const art::ArtLibrary& art) {
    const Vec2 size = panel.size();
    std::size_t widest = 0;
    for (const auto& row : rows)
        widest = std::max(widest, row.size());
    const float gap = 8;
    const float rowsCount = static_cast<float>(rows.size()) + 0.0f;
    // One gap goes before, between and after the keys: a 1080 wide panel with 11 keys gives (1080
    // - 8 * 12) / 11, about 89.5.
    const float keyW = (size.x - gap * static_cast<float>(widest + 1)) / static_cast<float>(widest);
    // The height limit makes all rows fit. With that width, 4 rows in a height of 500 get
    // min(120.8, 115) = 115.
    const float keyH = std::min(keyW * 1.35f, (size.y - gap * (rowsCount + 1)) / rowsCount);
    auto makeKey = [&](std::string name, Vec2 centre, float w) -> Node& {
        Node& key = panel.addChild(std::move(name));
        // Anchored to the panel's bottom left corner, so `centre` counts rightwards and upwards
        // from there.
        key.rect().setAnchors({0, 0}, {0, 0});
        key.rect().sizeDelta = {w, keyH};
        key.rect().anchoredPosition = centre;
        auto& img = key.addComponent<ui::Image>(Colour{1, 1, 1, 1});
        img.sprite = art.find("Cell");
        img.sliceBorder = 18;
        img.sliceScale = 0.5f;
        return key;
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const float y = size.y - gap - keyH * 0.5f - static_cast<float>(r) * (keyH + gap);
        for (std::size_t k = 0; k < rows[r].size(); ++k) {
            // Right to left: the row's first key at the right edge.
            const float x = size.x - gap - keyW * 0.5f - static_cast<float>(k) * (keyW + gap);
            Node& key = makeKey("Key_" + rows[r][k], {x, y}, keyW);
            auto& label = key.addComponent<ui::Text>(rows[r][k], keyH * 0.5f);
            label.shaping = text::ShapeOptions{};
            label.colour = theme::kInk;
            auto& clavier = key.addComponent<grid::ClavierButtons>();
            clavier.character = rows[r][k];
            clavier.demarage = &demarage;
            clavier.instintiateCareaux = &grid;
            auto& button = key.addComponent<ui::Button>();
            button.setTargetGraphic(key.getComponent<ui::Image>());
            // The handle is looked up at each click, so a click after the component is gone does
            // nothing.
            button.onClick.addSceneListener([h = clavier.handleAs<grid::ClavierButtons>()] {
                if (auto* c = h.get())
                    c->ClickCharacter();
            });
        }
    }
    // The delete key sits at the left end of the last row.
    const float lastY = size.y - gap - keyH * 0.5f - (rowsCount - 1) * (keyH + gap);
    // Two key columns and the gap between them, on the last row's line. That row must stay at
    // least two keys shorter than the widest one, or its keys and this one overlap.
    const float deleteW = keyW * 2 + gap;
    Node& del = makeKey("Delete", {gap + deleteW * 0.5f, lastY}, deleteW);
    del.getComponent<ui::Image>()->colour = Colour{0.98f, 0.86f, 0.84f, 1};
    auto& label = del.addComponent<ui::Text>("\u232B", keyH * 0.5f);
    label.colour = theme::kInk;
    auto& button = del.addComponent<ui::Button>();
    button.setTargetGraphic(del.getComponent<ui::Image>());
    button.onClick.addSceneListener([h = demarage.handleAs<grid::DemarageGrid>()] {
        if (auto* d = h.get())
            d->DeleteOneCharacter();
    });
}

} // namespace chabaka::app
