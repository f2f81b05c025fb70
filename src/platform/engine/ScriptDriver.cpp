/*
 * Plays a line-based script against a running engine. runScript splits off the command, runStep
 * parses its arguments and calls the matching ScriptDriver method, and the first failing step ends
 * the run. The tap, type and key methods queue their events and then step one frame, so a check on
 * the next line sees what that frame did. Checks look a node up by path and read it without
 * advancing the engine; waitUntil repeats such a check with frames in between.
 */
#include "platform/engine/ScriptDriver.h"

#include <chrono>
#include <optional>
#include <thread>

#include "platform/device/Log.h"
#include "platform/engine/Engine.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace chabaka {

Node* ScriptDriver::find(std::string_view path) const {
    // m_engine is a reference member, so this const method can still hand out a mutable node. The
    // result is looked up afresh on each call and may be null, which callers turn into a failed
    // Status.
    return m_engine.root().find(path);
}

Status ScriptDriver::tap(std::string_view path) {
    Node* node = find(path);
    if (!node) {
        return Status::failure("no node at " + std::string(path));
    }
    if (!node->activeInHierarchy()) {
        return Status::failure(std::string(path) + " is not active");
    }
    // The centre is read once and copied into the release, so both events carry the same point
    // even if the press moves the node.
    const Vec2 at = node->worldCenter();
    PointerEvent down;
    down.phase = PointerPhase::Down;
    down.position = at;
    PointerEvent up = down;
    up.phase = PointerPhase::Up;
    // The press has to be queued before the release. Both go in ahead of the single step, so a tap
    // costs one frame.
    m_engine.pushPointer(down);
    m_engine.pushPointer(up);
    m_engine.step(m_frameSeconds);
    return {};
}

void ScriptDriver::type(std::string_view text) {
    m_engine.pushText(std::string(text));
    m_engine.step(m_frameSeconds);
}

void ScriptDriver::key(Key key) {
    KeyEvent down;
    down.key = key;
    // The release is a copy of the press, so both name the same key and differ only in the flag.
    KeyEvent up = down;
    up.down = false;
    m_engine.pushKey(down);
    m_engine.pushKey(up);
    m_engine.step(m_frameSeconds);
}

Status ScriptDriver::scroll(std::string_view path, int lines) {
    Node* node = find(path);
    if (!node) {
        return Status::failure("no node at " + std::string(path));
    }
    if (!node->activeInHierarchy()) {
        return Status::failure(std::string(path) + " is not active");
    }
    // Each line is one wheel event and one frame: 3 sends three events of -1, -2 sends two of +1,
    // and 0 sends nothing and still succeeds.
    for (int i = 0; i < std::abs(lines); ++i) {
        PointerEvent wheel;
        wheel.phase = PointerPhase::Scroll;
        // Read again on each pass, because the frame just stepped may have moved the node.
        wheel.position = node->worldCenter();
        wheel.scroll = {0, lines > 0 ? -1.0f : 1.0f};
        m_engine.pushPointer(wheel);
        m_engine.step(m_frameSeconds);
    }
    return {};
}

void ScriptDriver::runFor(double seconds) {
    m_engine.runFor(seconds, m_frameSeconds);
}

namespace {
// Takes the first component that offers a text, in stored order. A pointer to an empty string
// counts as a text; only nullptr means there is none.
const std::string* ownText(const Node& node) {
    for (const auto& c : node.components()) {
        if (const std::string* t = c->textContent()) {
            return t;
        }
    }
    return nullptr;
}

// Depth-first search: the node's own text wins, then each active child's whole subtree in child
// order. Only descendants are tested for being active, not the node the search starts from.
const std::string* firstText(const Node& node) {
    if (const std::string* t = ownText(node)) {
        return t;
    }
    for (const auto& child : node.children()) {
        if (child->activeInHierarchy()) {
            if (const std::string* t = firstText(*child)) {
                return t;
            }
        }
    }
    return nullptr;
}
} // namespace

Status ScriptDriver::expectText(std::string_view path, std::string_view text) const {
    const Node* node = find(path);
    if (!node) {
        return Status::failure("no node at " + std::string(path));
    }
    const std::string* shown = firstText(*node);
    if (!shown) {
        return Status::failure(std::string(path) + " shows no text");
    }
    // The comparison is exact, including case and blanks.
    if (*shown != text) {
        return Status::failure(std::string(path) + " shows \"" + *shown + "\", expected \"" +
                               std::string(text) + "\"");
    }
    return {};
}

// The check runs before any frame and before the clock is looked at, so a condition that already
// holds costs nothing and a limit of 0 still gets one check. Time is tested only after a failed
// check, and the error returned is the one from the latest check.
Status ScriptDriver::waitUntil(const std::function<Status()>& check, double realSeconds) {
    const auto start = std::chrono::steady_clock::now();
    const auto frame = std::chrono::duration<double>(m_frameSeconds);
    for (;;) {
        Status s = check();
        if (s) {
            return s;
        }
        if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(realSeconds)) {
            return Status::failure(s.error() + " after " + std::to_string(realSeconds) + " s");
        }
        // Real time passes with the frames: another process is what we wait for.
        runFor(m_frameSeconds);
        std::this_thread::sleep_for(frame);
    }
}

Status ScriptDriver::expectActive(std::string_view path) const {
    const Node* node = find(path);
    if (!node) {
        return Status::failure("no node at " + std::string(path));
    }
    if (!node->activeInHierarchy()) {
        return Status::failure(std::string(path) + " is not active");
    }
    return {};
}

std::string ScriptDriver::listNodes() const {
    std::string out;
    Engine::visitDrawOrder(m_engine.root(), [&](Node& n) {
        if (!n.isRoot()) {
            out += n.path();
            out += '\n';
        }
        return true;
    });
    return out;
}

std::vector<std::string> ScriptDriver::logLines() const {
    return log::captured();
}

// Names match exactly, so "enter" gives Key::Unknown, which runStep reports as a failure.
Key keyFromName(std::string_view name) {
    static constexpr std::pair<std::string_view, Key> kKeys[] = {
        {"Backspace", Key::Backspace}, {"Delete", Key::Delete}, {"Enter", Key::Enter},
        {"Escape", Key::Escape},       {"Tab", Key::Tab},       {"Left", Key::Left},
        {"Right", Key::Right},         {"Up", Key::Up},         {"Down", Key::Down},
        {"Home", Key::Home},           {"End", Key::End}};
    for (const auto& [n, k] : kKeys) {
        if (n == name) {
            return k;
        }
    }
    return Key::Unknown;
}

namespace {
// The result is a view into the same characters, so the caller's buffer must outlive it. Stripping
// \r lets scripts with Windows line ends read the same.
std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// One argument: a double-quoted string (\" and \\ escapes) or a run of non-blanks.
// Returns false on an unterminated quote.
bool takeArg(std::string_view& rest, std::string& out) {
    rest = trim(rest);
    out.clear();
    if (rest.empty() || rest.front() != '"') {
        // Outside a leading quote the argument ends at the first blank, and a quote inside it is
        // an ordinary character.
        const auto end = rest.find_first_of(" \t");
        out = std::string(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
        return true;
    }
    for (std::size_t i = 1; i < rest.size(); ++i) {
        const char c = rest[i];
        // A backslash takes the next character as it is, so \n gives a plain n. A backslash at the
        // very end has nothing to escape and is added itself, after which the quote counts as
        // unterminated.
        if (c == '\\' && i + 1 < rest.size()) {
            out += rest[++i];
        } else if (c == '"') {
            rest = rest.substr(i + 1);
            return true;
        } else {
            out += c;
        }
    }
    // Here rest has not moved past the quote and out holds partial text, so callers must drop
    // both.
    return false;
}

// The rest of the line as one value: unquoted if it is one quoted string.
bool takeRest(std::string_view& rest, std::string& out) {
    // An empty rest gives an empty value and true; whether that is allowed is decided in runStep.
    rest = trim(rest);
    if (!rest.empty() && rest.front() == '"') {
        std::string_view copy = rest;
        if (takeArg(copy, out) && trim(copy).empty()) {
            rest = {};
            return true;
        }
        if (!takeArg(rest, out)) {
            return false;
        }
    }
    out = std::string(rest);
    rest = {};
    return true;
}

std::optional<double> duration(const std::string& a) {
    double seconds = 0;
    const auto [ptr, ec] = std::from_chars(a.data(), a.data() + a.size(), seconds);
    // The whole string must be a number: "1.5" and "0" pass, while "1.5s", "+1", "-1", "inf" and
    // "nan" are refused.
    if (a.empty() || ec != std::errc() || ptr != a.data() + a.size() || !std::isfinite(seconds) ||
        seconds < 0) {
        return std::nullopt;
    }
    return seconds;
}

Status runStep(ScriptDriver& driver, std::string_view command, std::string_view rest,
               const ScreenshotFn& screenshot) {
    std::string a, b;
    // These commands take the rest of the line as one value, so a path with spaces needs no quotes
    // here. It does in the commands further down, where another argument follows the path.
    if (command == "tap" || command == "expect-active" || command == "shot" || command == "type" ||
        command == "wait" || command == "key") {
        if (!takeRest(rest, a)) {
            return Status::failure("unterminated quote");
        }
        // An empty text is allowed for type, which still steps its frame.
        if (a.empty() && command != "type") {
            return Status::failure(std::string(command) + " needs an argument");
        }
    }
    if (command == "tap") {
        return driver.tap(a);
    }
    if (command == "expect-active") {
        return driver.expectActive(a);
    }
    if (command == "type") {
        driver.type(a);
        return {};
    }
    if (command == "key") {
        const Key k = keyFromName(a);
        if (k == Key::Unknown) {
            return Status::failure("unknown key " + a);
        }
        driver.key(k);
        return {};
    }
    if (command == "wait") {
        auto seconds = duration(a);
        if (!seconds) {
            return Status::failure("bad duration " + a);
        }
        driver.runFor(*seconds);
        return {};
    }
    if (command == "wait-active" || command == "wait-text") {
        std::string limit;
        // Each call shortens rest, so the order of the calls is the order of the arguments on the
        // line.
        if (!takeArg(rest, limit) || !takeArg(rest, a) || !takeRest(rest, b)) {
            return Status::failure("unterminated quote");
        }
        auto seconds = duration(limit);
        if (!seconds || a.empty()) {
            return Status::failure(std::string(command) + " needs SECONDS NODE-PATH" +
                                   (command == "wait-text" ? " TEXT" : ""));
        }
        if (command == "wait-active") {
            // Capturing by reference is enough, as waitUntil calls the check only before it
            // returns, while the locals still exist.
            return driver.waitUntil([&] { return driver.expectActive(a); }, *seconds);
        }
        return driver.waitUntil([&] { return driver.expectText(a, b); }, *seconds);
    }
    if (command == "shot") {
        // Calling an empty std::function would throw, so its absence becomes a failed step
        // instead.
        if (!screenshot) {
            return Status::failure("no screenshot function");
        }
        return screenshot(a);
    }
    if (command == "scroll") {
        if (!takeArg(rest, a) || !takeRest(rest, b)) {
            return Status::failure("unterminated quote");
        }
        int lines = 0;
        const auto [ptr, ec] = std::from_chars(b.data(), b.data() + b.size(), lines);
        // "-2" is accepted; "2.5" leaves characters unread, and a number too large for int sets
        // ec, so both are refused.
        if (a.empty() || ec != std::errc() || ptr != b.data() + b.size()) {
            return Status::failure("scroll needs a node path and a whole number of lines");
        }
        return driver.scroll(a, lines);
    }
    if (command == "expect-text") {
        if (!takeArg(rest, a) || !takeRest(rest, b)) {
            return Status::failure("unterminated quote");
        }
        if (a.empty()) {
            return Status::failure("expect-text needs a node path");
        }
        return driver.expectText(a, b);
    }
    return Status::failure("unknown command " + std::string(command));
}
} // namespace

ScriptResult runScript(Engine& engine, std::istream& script, const ScreenshotFn& screenshot) {
    ScriptDriver driver(engine);
    std::string raw;
    int lineNo = 0;
    while (std::getline(script, raw)) {
        // Counted before blank and comment lines are skipped, so the reported number matches the
        // script as written.
        ++lineNo;
        // line, command and rest are views into raw and hold only until the next getline; the
        // failure result therefore copies the line.
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto space = line.find_first_of(" \t");
        const std::string_view command = line.substr(0, space);
        const std::string_view rest =
            space == std::string_view::npos ? std::string_view{} : line.substr(space);
        const Status status = runStep(driver, command, rest, screenshot);
        if (!status) {
            ScriptResult failed{false, lineNo, std::string(line), status.error()};
            log::error("script line " + std::to_string(lineNo) + " (" + failed.step +
                       ") failed: " + failed.error);
            return failed;
        }
    }
    // The default result means success, which an empty script also gets.
    return {};
}

} // namespace chabaka
