#include "core/PlayContext.h"

namespace chabaka {

namespace detail {
// Null until a context is made current: the pointer is constant-initialised,
// and the process's own context is made on first use, so that either is
// there before any other static runs, whatever the compiler can evaluate at
// compile time (clang cannot make the strings of a context constant).
constinit PlayContext* g_currentPlay = nullptr;

PlayContext& processPlay() {
    static PlayContext play;
    return play;
}
} // namespace detail

PlayContext* setCurrentPlay(PlayContext* context) {
    PlayContext* previous = &currentPlay();
    detail::g_currentPlay = context;
    return previous;
}

} // namespace chabaka
