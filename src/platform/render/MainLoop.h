// The game's two ways to run: in a window (mouse, touch, keyboard and text
// input from SDL) or headless for tests and screenshots, drawing in software
// on an offscreen surface. The caller builds the engine's scenes and calls
// ui::installUi(engine) first.
#pragma once

#include "platform/device/Status.h"
#include "platform/engine/Engine.h"

#include <filesystem>
#include <functional>
#include <string>

namespace chabaka::render {

class SdlPresenter;

struct WindowOptions {
    int width = 540; // window size in points
    int height = 960;
    std::string title = "Chabaka";
    bool vsync = true;
    // The application gained (true) or lost (false) the input focus.
    std::function<void(bool focused)> onFocusChanged;
    // A file was dropped on the window (its full path).
    std::function<void(const std::string& path)> onDropFile;
    // Called once the presenter exists (to keep it for captures), and with nullptr at the end.
    std::function<void(SdlPresenter*)> onPresenter;
    // Stop after this many frames (0 = until quit), for smoke runs.
    long maxFrames = 0;
    // Set: runs this in place of the player's loop, once the window and its
    // presenter exist (a script that steps the engine itself).
    std::function<Status(SdlPresenter&)> body;
};

// Runs until the window closes or the engine asks to quit. Fails at once,
// with a clear text, when no display can be opened.
Status runWindowed(Engine& engine, const WindowOptions& options = {});

// Runs `frames` frames of `dt` seconds each on the engine's clock, drawing the
// canvas into width x height pixels, and writes the last frame as PNG when a
// path is given.
Status runHeadless(Engine& engine, int frames, double dt, const std::filesystem::path& pngPath,
                   int width = 1080, int height = 1920);

} // namespace chabaka::render
