// The game program: options, data folder, log, configuration, then the
// engine with its scenes, in a window or headless.
#pragma once

namespace chabaka::app {

int runGame(int argc, const char* const* argv);

} // namespace chabaka::app
