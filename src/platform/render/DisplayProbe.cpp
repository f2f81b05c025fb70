/*
 * Tries SDL video and undoes only its own start, since SDL counts them.
 */
#include "platform/render/DisplayProbe.h"

#include <SDL.h>

namespace chabaka::render {

Status probeDisplay() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return Status::failure(SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return {};
}

} // namespace chabaka::render
