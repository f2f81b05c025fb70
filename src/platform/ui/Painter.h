// The drawing interface the widgets draw through. The render module
// implements it; a DrawContext that is not a Painter draws no widgets.
#pragma once

#include "platform/engine/DrawContext.h"

namespace chabaka::ui {

class Image;
class Text;
class InputField;

class Painter : public DrawContext {
public:
    virtual void drawImage(const Image& image) = 0;
    // Also records the drawn lines and size in text.measured().
    virtual void drawText(Text& text) = 0;
};

} // namespace chabaka::ui
