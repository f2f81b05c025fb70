#include "core/PlayContext.h"

namespace chabaka {

namespace {
// Constant-initialised, so that it is there before any other static runs.
constinit PlayContext g_processPlay;
} // namespace

namespace detail {
constinit PlayContext* g_currentPlay = &g_processPlay;
}

PlayContext* setCurrentPlay(PlayContext* context) {
    PlayContext* previous = detail::g_currentPlay;
    detail::g_currentPlay = context ? context : &g_processPlay;
    return previous;
}

} // namespace chabaka
