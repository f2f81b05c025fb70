// A picture or a plain coloured rectangle filling its node's rect.
#pragma once

#include "platform/ui/Graphic.h"
#include "platform/ui/ImageData.h"

namespace chabaka::ui {

class Image : public Graphic {
public:
    Image() = default;
    explicit Image(Colour c) { colour = c; }
    Image(Sprite s, Colour c = {1, 1, 1, 1}) : sprite(std::move(s)) { colour = c; }

    // None: a flat rectangle of `colour`.
    Sprite sprite;
    // Fit the picture inside the rect with its own aspect, centred.
    bool preserveAspect = false;
    // Nine-slice: the border (in sprite pixels) that keeps its size when the
    // picture stretches, so rounded corners stay round; 0 stretches it all.
    float sliceBorder = 0;
    // Canvas units per sprite pixel for the slice border.
    float sliceScale = 1;

protected:
    void paint(Painter& painter) override;
};

} // namespace chabaka::ui
