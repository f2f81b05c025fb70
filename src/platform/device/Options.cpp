/*
 * Turns the command line into an Options value or the first error met. One pass over the arguments
 * splits off an inline value, matches the name, then checks and stores the value. Rules between
 * options are tested after the loop, so the order in which they are given does not matter. A
 * repeated option that takes a value overwrites the earlier one.
 */
#include "platform/device/Options.h"

#include "platform/device/DataFolder.h"

#include <charconv>
#include <optional>

namespace chabaka {

namespace {

// Despite the name, the lower bound is the caller's: --frames and --size pass 1, --level and
// --grid pass 0. The whole text must be digits that fit an int, so "12x", "+5", an empty text and
// an overflowing number all give nullopt.
std::optional<int> positive(std::string_view text, int minimum) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value < minimum)
        return std::nullopt;
    return value;
}

// Gives each parse error the same closing hint.
Expected<Options> bad(std::string text) {
    return Expected<Options>::failure(text + " (see --help)");
}

} // namespace

bool isDatabaseAddress(std::string_view address) {
    auto startsWith = [&](std::string_view p) { return address.substr(0, p.size()) == p; };
    if (startsWith("sqlite:"))
        return address.size() > 7;
    for (std::string_view scheme : {"http://", "https://"})
        if (startsWith(scheme))
            return address.size() > scheme.size();
    return false;
}

Expected<Options> parseOptions(const std::vector<std::string>& args) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        auto flag = [&]() { return !inlineValue.has_value(); };
        // Taking the value from the next argument advances i, so this may be called only once per
        // option, and only for options that need a value. The next argument is taken whatever it
        // looks like: "--scene --offline" names a scene "--offline".
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 < args.size())
                return args[++i];
            return std::nullopt;
        };

        if (name == "--help" || name == "-h") {
            if (!flag())
                return bad(name + " takes no value");
            // Parsing goes on, so a bad option after --help still fails the call.
            o.help = true;
        } else if (name == "--list-nodes" || name == "--offline" || name == "--window" ||
                   name == "--verbose") {
            if (!flag())
                return bad(name + " takes no value");
            (name == "--offline"   ? o.offline
             : name == "--window"  ? o.window
             : name == "--verbose" ? o.verbose
                                   : o.listNodes) = true;
        } else if (name == "--data-dir" || name == "--profile" || name == "--db" ||
                   name == "--scene" || name == "--size" || name == "--screenshot" ||
                   name == "--frames" || name == "--script" || name == "--level" ||
                   name == "--grid") {
            auto v = value();
            // Also refuses an empty inline value such as "--db=", since an empty field means the
            // option was not given.
            if (!v || v->empty())
                return bad(name + " needs a value");
            if (name == "--data-dir") {
                o.dataDir = *v;
            } else if (name == "--profile") {
                if (!DataFolder::isValidProfile(*v))
                    return bad("--profile: \"" + *v +
                               "\" is not a plain name (letters, digits, '-', '_', '.')");
                o.profile = *v;
            } else if (name == "--db") {
                // The address is not echoed: it may carry a login.
                if (!isDatabaseAddress(*v))
                    return bad("--db: not a database address; use sqlite:PATH, "
                               "http://HOST:PORT/PREFIX or https://HOST:PORT/PREFIX");
                o.db = *v;
            } else if (name == "--scene") {
                o.scene = *v;
            } else if (name == "--size") {
                // Splits at the first 'x': "540x960" gives 540 and 960, while "540x960x2" fails
                // because "960x2" is not a number.
                auto x = v->find('x');
                std::optional<int> w, h;
                if (x != std::string::npos) {
                    w = positive(std::string_view(*v).substr(0, x), 1);
                    h = positive(std::string_view(*v).substr(x + 1), 1);
                }
                // The null tests come first because the comparisons dereference w and h.
                if (!w || !h || *w > 16384 || *h > 16384)
                    return bad("--size: \"" + *v + "\" is not WIDTHxHEIGHT, for example 540x960");
                o.width = *w;
                o.height = *h;
            } else if (name == "--screenshot") {
                o.screenshot = *v;
            } else if (name == "--frames") {
                // Zero is refused because frames == 0 stands for "not given" in the check after
                // the loop.
                auto n = positive(*v, 1);
                if (!n)
                    return bad("--frames: \"" + *v + "\" is not a positive number");
                o.frames = *n;
            } else if (name == "--level" || name == "--grid") {
                // Zero is valid here as both count from 0; a level of -1 marks it as absent.
                auto n = positive(*v, 0);
                if (!n)
                    return bad(name + ": \"" + *v + "\" is not a number");
                (name == "--level" ? o.level : o.grid) = *n;
            } else {
                o.script = *v;
            }
        } else {
            // Quotes the argument as typed, inline value included; i still points at it because
            // value() has not run.
            return bad("unknown option \"" + args[i] + "\"");
        }
    }
    // Options that only mean something beside another one would be ignored
    // without a word.
    if (o.level < 0 && o.grid != 0)
        return bad("--grid needs --level");
    // Given --level 3 without --screenshot, level is 3 and the path is empty, so the call fails.
    if (o.screenshot.empty() && o.level >= 0)
        return bad("--level and --grid go with --screenshot");
    if (o.screenshot.empty() && o.frames > 0)
        return bad("--frames goes with --screenshot");
    return o;
}

// Starts at 1 to skip the program name, then hands over to the vector overload, which does all the
// checking.
Expected<Options> parseOptions(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return parseOptions(args);
}

// This text is kept by hand: a new option in parseOptions needs its line here, and the defaults
// quoted must match those in Options.
std::string optionsHelp() {
    return "usage: chabaka [options]\n"
           "  --data-dir DIR      persistent data folder (default "
           "$XDG_DATA_HOME/chabaka/<profile>)\n"
           "  --profile NAME      a second local player: own data folder and device identifier\n"
           "  --db URL            database: sqlite:PATH or http(s)://host:port/prefix\n"
           "  --scene NAME        start in another scene\n"
           "  --size WxH          window size (default 540x960)\n"
           "  --screenshot FILE   run headless and write the last frame as PNG\n"
           "  --frames N          number of frames to run with --screenshot\n"
           "  --level L --grid G  with --screenshot: a picture of that grid (0-based)\n"
           "  --script FILE       replay a session headless, one step a line\n"
           "  --window            with --script: replay it in a window\n"
           "  --list-nodes        print the active tree's node paths\n"
           "  --offline           behave as without a network\n"
           "  --verbose           the debug lines on the terminal too (the log file has them)\n"
           "  --help              this text\n";
}

} // namespace chabaka
