// The game's pictures, drawn once at start: rounded cells, stars, lock, crown,
// badge, stage buttons and the arrow templates. Shapes are white unless they
// need more than one colour, so that the screens tint them with theme colours.
#pragma once

#include "platform/ui/ImageData.h"

#include <map>
#include <string>
#include <string_view>

namespace chabaka::art {

ui::ImageData roundedCell(int size, float cornerFraction);
ui::ImageData cellFrame(int size, float cornerFraction, float lineFraction);
ui::ImageData circle(int size);
ui::ImageData star(int size, bool filled);
ui::ImageData lock(int size);
ui::ImageData crown(int size);
ui::ImageData badge(int size);
ui::ImageData shareIcon(int size);
// The stage button, open ("StageOn") or locked ("StageOff").
ui::ImageData stageButton(int size, bool open);

// Every picture by name. Arrow templates are "Arrow/<template name>".
class ArtLibrary {
public:
    static ArtLibrary drawAll(int cellSize = 128);

    // The picture of that name, or nullptr.
    ui::Sprite find(std::string_view name) const;
    // For the pictures meant to stretch ("Cell", "CellFrame", "Panel"): the
    // nine-slice border (Image::sliceBorder) that keeps their corners round;
    // 0 for the others.
    float sliceBorder(std::string_view name) const;
    const std::map<std::string, ui::Sprite, std::less<>>& all() const { return m_sprites; }

private:
    std::map<std::string, ui::Sprite, std::less<>> m_sprites;
    std::map<std::string, float, std::less<>> m_slices;
};

} // namespace chabaka::art
