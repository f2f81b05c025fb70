// Script files for scripted runs: every line goes through the script reader
// and its steps run against a small live scene on a manual clock.
#include "FuzzCommon.h"

#include "platform/engine/Engine.h"
#include "platform/engine/ScriptDriver.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <string>

namespace {

using namespace chabaka;

struct Label : Component {
    std::string text = "0";
    const std::string* textContent() const override { return &text; }
};

struct Field : Label {
    bool wantsPointer() const override { return true; }
    void onPointerUp(PointerEvent&) override { engine().setFocus(this); }
    void onTextInput(std::string_view t) override { text += t; }
    void onScroll(PointerEvent&) override { text += "+"; }
};

// A wait steps frames for its whole length (real time for wait-active and
// wait-text) and a scroll one frame per line: a script may ask for hours or
// millions of lines, which is its right but no fuzz run's. Inputs holding
// any number above a few frames' worth are skipped.
bool waitsLong(std::string_view text) {
    const bool waits = text.find("wait") != std::string_view::npos;
    if (!waits && text.find("scroll") == std::string_view::npos)
        return false;
    const double limit = waits ? 0.02 : 100;
    for (std::size_t i = 0; i < text.size(); ++i) {
        double value = 0;
        const auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
        if (ec == std::errc() && std::abs(value) > limit)
            return true;
        (void)ptr;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLog();
    const std::string_view text = fuzz::asText(data, size);
    if (waitsLong(text))
        return -1;
    Engine engine;
    Node& canvas = engine.root().addChild("Canvas");
    canvas.rect().stretch();
    Node& menu = canvas.addChild("Menu");
    menu.rect().stretch();
    Node& name = menu.addChild("Name");
    name.rect().setSize(600, 100);
    name.addComponent<Field>();
    menu.addChild("Hidden").setActive(false);
    name.addChild("Text").addComponent<Label>();
    std::istringstream script{std::string(text)};
    (void)runScript(engine, script, [](const std::string&) { return Status(); });
    return 0;
}
