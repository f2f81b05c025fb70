// The game's pictures, each drawn once: rounded cells, stars, lock, crown,
// badge, stage buttons and the arrow templates. Shapes are white unless they
// need more than one colour, so that the screens tint them with theme colours.
#pragma once

#include "platform/ui/ImageData.h"

#include <functional>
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
    // Every picture drawn at once.
    static ArtLibrary drawAll(int cellSize = 128);
    // Each picture drawn the first time it is asked for: a screen shows few
    // of them at first, and drawing them all held up the game scene's start.
    static ArtLibrary drawOnDemand(int cellSize = 128);

    // The picture of that name, or nullptr.
    ui::Sprite find(std::string_view name) const;
    // For the pictures meant to stretch ("Cell", "CellFrame", "Panel"): the
    // nine-slice border (Image::sliceBorder) that keeps their corners round;
    // 0 for the others.
    float sliceBorder(std::string_view name) const;
    // Every picture (those not drawn yet are drawn now).
    const std::map<std::string, ui::Sprite, std::less<>>& all() const;

private:
    // Drawing on demand changes only these caches, never what a name shows.
    mutable std::map<std::string, ui::Sprite, std::less<>> m_sprites;
    mutable std::map<std::string, std::function<ui::ImageData()>, std::less<>> m_painters;
    std::map<std::string, float, std::less<>> m_slices;
};

} // namespace chabaka::art
