/*
 * Runs text scripts against a small menu built from minimal widgets, checking both what the steps
 * do and how failures are reported. The driver finds nodes by path, sends them pointer, key and
 * text events, and reads results back through textContent. A script stops at its first failing
 * step and returns the line, the step and an error. Waiting steps run frames on the same engine,
 * so delayed calls of the menu can happen meanwhile.
 */
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ScriptDriver.h"

#include <gtest/gtest.h>

#include <sstream>

namespace chabaka {
namespace {

// Minimal widgets: a label, a counter button and a field that takes typed text.
struct Label : Component {
    std::string text;
    const std::string* textContent() const override { return &text; }
};

struct CountButton : Component {
    Label* label = nullptr;
    int count = 0;
    bool pressed = false;
    bool wantsPointer() const override { return true; }
    void onPointerDown(PointerEvent&) override { pressed = true; }
    void onPointerUp(PointerEvent& e) override {
        // A press counts only if it began on this button and is released inside it; a release
        // after dragging away changes nothing.
        if (pressed && node().containsCanvasPoint(e.position)) {
            label->text = std::to_string(++count);
        }
        pressed = false;
    }
};

struct Field : Component {
    std::string text;
    bool wantsPointer() const override { return true; }
    // Typed text goes to the focused component, so a script has to tap the field before its type
    // and key steps.
    void onPointerUp(PointerEvent&) override { engine().setFocus(this); }
    void onTextInput(std::string_view t) override { text += t; }
    void onKey(const KeyEvent& k) override {
        if (k.down && k.key == Key::Backspace && !text.empty()) {
            // Removes one byte, which is a whole character for the ASCII "c" that the script
            // deletes.
            text.pop_back();
        }
    }
    const std::string* textContent() const override { return &text; }
};

// Counts wheel steps: down is a negative scroll, as SDL reports it.
struct Wheel : Label {
    int down = 0;
    bool wantsPointer() const override { return true; }
    void onScroll(PointerEvent& e) override {
        // Looks only at the sign, so each event counts as one step whatever its size. A script
        // scroll of 3 must therefore arrive as three events.
        down += e.scroll.y < 0 ? 1 : -1;
        text = std::to_string(down);
    }
};

struct Later : Behaviour {
    void Start() override {
        // Done appears one second of game time after Start, which gives the waiting steps
        // something to wait for.
        invoke(1.0, [this] { node().child("Done")->setActive(true); });
    }
};

struct ScriptTest : ::testing::Test {
    Engine e;
    std::vector<std::string> shots;
    // Records the file name instead of saving a picture; a default Status counts as success.
    ScreenshotFn shot = [this](const std::string& f) {
        shots.push_back(f);
        return Status();
    };

    void SetUp() override {
        log::setEcho(false);
        Node& canvas = e.root().addChild("Canvas");
        canvas.rect().stretch();
        Node& menu = canvas.addChild("Main Menu");
        menu.rect().stretch();
        Node& button = menu.addChild("Play");
        // Play, List and Name sit at heights -400, 0 and 300 and are 120, 200 and 100 tall. They
        // do not overlap, so a tap or scroll reaches just the intended widget.
        button.rect().setSize(300, 120);
        button.rect().anchoredPosition = {0, -400};
        auto& b = button.addComponent<CountButton>();
        // The label sits on a child of the button, so expect-text on the path of Play has to look
        // below that node for its text.
        b.label = &button.addChild("Text").addComponent<Label>();
        b.label->text = "0";
        Node& field = menu.addChild("Name");
        field.rect().setSize(600, 100);
        field.rect().anchoredPosition = {0, 300};
        field.addComponent<Field>();
        Node& list = menu.addChild("List");
        list.rect().setSize(600, 200);
        list.rect().anchoredPosition = {0, 0};
        list.addComponent<Wheel>().text = "0";
        Node& done = menu.addChild("Done");
        done.setActive(false);
        menu.addComponent<Later>();
    }
};

TEST_F(ScriptTest, PassingScript) {
    // Covers quoted and bare paths, where a tap takes the rest of the line as its path even with a
    // space in it. Two taps show 2, the wait of 1.5 s passes the one-second delay of Done, and
    // scrolling 3 and then -1 leaves 2.
    std::istringstream script(R"(# a player's first minute
tap "Canvas/Main Menu/Play"
tap Canvas/Main Menu/Play
expect-text "Canvas/Main Menu/Play" 2
tap Canvas/Main Menu/Name
type سلام
type "ab c"
key Backspace
expect-text "Canvas/Main Menu/Name" "سلامab "
wait 1.5
expect-active Canvas/Main Menu/Done
scroll "Canvas/Main Menu/List" 3
scroll "Canvas/Main Menu/List" -1
expect-text "Canvas/Main Menu/List" 2
shot menu.png
)");
    const ScriptResult r = runScript(e, script, shot);
    EXPECT_TRUE(r.ok) << r.line << ": " << r.step << ": " << r.error;
    EXPECT_EQ(shots, (std::vector<std::string>{"menu.png"}));
}

TEST_F(ScriptTest, FailureNamesTheFirstFailingStep) {
    struct Case {
        const char* script;
        int line;
        const char* error;
    };
    const Case cases[] = {
        {"tap Canvas/Main Menu/Play\nexpect-text \"Canvas/Main Menu/Play\" 5\ntap Nowhere\n", 2,
         "Canvas/Main Menu/Play shows \"1\", expected \"5\""},
        {"\n# comment\ntap Canvas/Nope\n", 3, "no node at Canvas/Nope"},
        {"expect-active Canvas/Main Menu/Done\n", 1, "Canvas/Main Menu/Done is not active"},
        {"tap Canvas/Main Menu/Done\n", 1, "Canvas/Main Menu/Done is not active"},
        {"wait soon\n", 1, "bad duration soon"},
        {"wait -1\n", 1, "bad duration -1"},
        {"jump Canvas\n", 1, "unknown command jump"},
        {"key Hyper\n", 1, "unknown key Hyper"},
        {"tap \"Canvas/Main Menu\n", 1, "unterminated quote"},
        {"expect-text Canvas/Main Menu/Name x\n", 1, "no node at Canvas/Main"},
        {"scroll \"Canvas/Main Menu/List\" far\n", 1,
         "scroll needs a node path and a whole number of lines"},
    };
    for (const auto& c : cases) {
        std::istringstream script(c.script);
        const ScriptResult r = runScript(e, script, shot);
        EXPECT_FALSE(r.ok) << c.script;
        EXPECT_EQ(r.line, c.line) << c.script;
        EXPECT_EQ(r.error, c.error) << c.script;
    }
    // A script that asks for a screenshot without a function to take it gets an error, not a call
    // through an empty function.
    std::istringstream noShot("shot x.png\n");
    EXPECT_EQ(runScript(e, noShot, nullptr).error, "no screenshot function");
}

// Another game process is what a room script waits for; here the menu's
// own delayed call stands for it.
TEST_F(ScriptTest, WaitStepsRunFramesUntilTheNodeHoldsOrTheLimit) {
    // Done turns active after about one second, well within the limit of 5, and the label shows 1
    // after the single tap.
    std::istringstream passes("wait-active 5 \"Canvas/Main Menu/Done\"\n"
                              "tap \"Canvas/Main Menu/Play\"\n"
                              "wait-text 5 \"Canvas/Main Menu/Play\" 1\n");
    const ScriptResult ok = runScript(e, passes, shot);
    EXPECT_TRUE(ok.ok) << ok.line << ": " << ok.error;
    // Neither condition can come true: Play shows 1, not 7, and the other node does not exist. The
    // short limit keeps the test quick, and the error has to name it.
    for (const char* s : {"wait-text 0.05 \"Canvas/Main Menu/Play\" 7\n",
                          "wait-active 0.05 Canvas/Nope\n"}) {
        std::istringstream fails(s);
        const ScriptResult r = runScript(e, fails, shot);
        EXPECT_FALSE(r.ok) << s;
        EXPECT_NE(r.error.find("after 0.05"), std::string::npos) << r.error;
    }
    std::istringstream bad("wait-active soon Canvas\n");
    EXPECT_EQ(runScript(e, bad, shot).error, "wait-active needs SECONDS NODE-PATH");
}

TEST_F(ScriptTest, FailingStepIsLoggedAndTheRestDoesNotRun) {
    log::clearCaptured();
    std::istringstream script(
        "expect-text \"Canvas/Main Menu/Play\" 9\ntap Canvas/Main Menu/Play\n");
    const ScriptResult r = runScript(e, script, shot);
    EXPECT_EQ(r.step, "expect-text \"Canvas/Main Menu/Play\" 9");
    EXPECT_TRUE(log::contains("script line 1"));
    // A second driver on the same engine sees the state the failed script left behind.
    ScriptDriver d(e);
    EXPECT_TRUE(d.expectText("Canvas/Main Menu/Play", "0"))
        << "the tap after the failure never ran";
}

TEST_F(ScriptTest, ListNodesShowsTheActiveTree) {
    ScriptDriver d(e);
    // Lines follow depth-first sibling order. The unnamed root is not listed, and Done is left out
    // because it is inactive.
    EXPECT_EQ(d.listNodes(), "Canvas\nCanvas/Main Menu\nCanvas/Main Menu/Play\n"
                             "Canvas/Main Menu/Play/Text\nCanvas/Main Menu/Name\n"
                             "Canvas/Main Menu/List\n");
}

} // namespace
} // namespace chabaka
