/*
 * Copies text to the desktop clipboard through SDL, failing with an error text when video is not
 * started or SDL refuses.
 */
#include "platform/render/Clipboard.h"

#include <SDL.h>

namespace chabaka::render {

Status setClipboardText(const std::string& text) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return Status::failure("no clipboard without a window");
    if (SDL_SetClipboardText(text.c_str()) != 0)
        return Status::failure(std::string("clipboard: ") + SDL_GetError());
    return {};
}

} // namespace chabaka::render
