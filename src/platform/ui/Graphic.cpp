/*
 * Draws by double dispatch: the cast finds the Painter, then the virtual paint picks the call for
 * the widget's own type.
 */
#include "platform/ui/Graphic.h"

#include "platform/ui/Image.h"
#include "platform/ui/Painter.h"
#include "platform/ui/Text.h"

namespace chabaka::ui {

void Graphic::draw(DrawContext& ctx) {
    if (auto* painter = dynamic_cast<Painter*>(&ctx))
        paint(*painter);
}

void Image::paint(Painter& painter) {
    painter.drawImage(*this);
}

void Text::paint(Painter& painter) {
    painter.drawText(*this);
}

} // namespace chabaka::ui
