// The game's command-line options.
#pragma once

#include "platform/device/Status.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace chabaka {

struct Options {
    std::filesystem::path dataDir; // --data-dir DIR
    std::string profile = "default";
    std::string db;    // --db URL; empty = from the configuration
    std::string scene; // --scene NAME; empty = the first scene
    int width = 540;   // --size WxH
    int height = 960;
    std::filesystem::path screenshot; // --screenshot FILE
    int frames = 0;                   // --frames N
    int level = -1;                   // --level L (with --screenshot: that grid)
    int grid = 0;                     // --grid G
    std::filesystem::path script;     // --script FILE
    bool listNodes = false;
    bool window = false;  // --window: a script in a window, not headless
    bool verbose = false; // --verbose: the debug lines on the terminal too
    bool offline = false;
    bool help = false;
};

// "--opt VALUE" and "--opt=VALUE" both work. Errors name the option.
Expected<Options> parseOptions(const std::vector<std::string>& args);
Expected<Options> parseOptions(int argc, const char* const* argv); // skips argv[0]
std::string optionsHelp();

// sqlite:PATH, http://… or https://… with something after the scheme; what the
// database can open is known only when it tries.
bool isDatabaseAddress(std::string_view address);

} // namespace chabaka
