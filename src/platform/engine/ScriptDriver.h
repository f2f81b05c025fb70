// Drives a running engine the way a player would, for scene tests and the
// scripted runs of the game: input goes through the engine's input queue,
// the same path SDL events take.
//
// Script lines (one step each; `#` starts a comment line; a path or text that
// holds spaces may be put in double quotes):
//   tap NODE-PATH
//   type TEXT
//   key NAME                 (Backspace, Enter, Escape, Delete, Tab, Left, Right, Up, Down)
//   scroll NODE-PATH LINES   (the mouse wheel over the node; positive scrolls down)
//   wait SECONDS
//   shot FILE
//   expect-text NODE-PATH TEXT
//   expect-active NODE-PATH
//   wait-active SECONDS NODE-PATH      (frames in real time until it holds; fails after SECONDS)
//   wait-text SECONDS NODE-PATH TEXT
#pragma once

#include "platform/device/Status.h"
#include "platform/engine/Input.h"

#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace chabaka {

class Engine;
class Node;

class ScriptDriver {
public:
    explicit ScriptDriver(Engine& engine, double frameSeconds = 1.0 / 60.0)
        : m_engine(engine), m_frameSeconds(frameSeconds) {}

    // Path from the root, e.g. "Canvas/Menu/PlayButton".
    Node* find(std::string_view path) const;
    // Press and release at the node's world centre, then one frame.
    // Fails when the node is missing or not active.
    Status tap(std::string_view path);
    // One text input event, then one frame.
    void type(std::string_view text);
    // One key press and release, then one frame.
    void key(Key key);
    // Wheel steps over the node's world centre (positive: down), one frame each.
    Status scroll(std::string_view path, int lines);
    void runFor(double seconds);
    // The text of the node's first text component (the node's own, else the
    // first among its active descendants).
    Status expectText(std::string_view path, std::string_view text) const;
    Status expectActive(std::string_view path) const;
    // Frames, in real time, until `check` holds; its failure after `realSeconds`.
    Status waitUntil(const std::function<Status()>& check, double realSeconds);
    // Paths of the active nodes, one per line, in draw order.
    std::string listNodes() const;
    std::vector<std::string> logLines() const;

private:
    Engine& m_engine;
    double m_frameSeconds;
};

struct ScriptResult {
    bool ok = true;
    int line = 0;      // first failing line (1-based), 0 when ok
    std::string step;  // that line's text
    std::string error; // why it failed
};

using ScreenshotFn = std::function<Status(const std::string& file)>;

// Runs the script to its end or its first failing step.
ScriptResult runScript(Engine& engine, std::istream& script, const ScreenshotFn& screenshot);

// "Backspace" -> Key::Backspace; Key::Unknown when there is no such key.
Key keyFromName(std::string_view name);

} // namespace chabaka
