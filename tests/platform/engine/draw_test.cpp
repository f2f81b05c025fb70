/*
 * Checks the order in which the node tree is drawn and where layout hooks run within a frame.
 * Components write to a fake draw context instead of a screen, a presenter passes that context to
 * drawTree during a step, and the resulting list of calls is compared as a whole. The tree walk is
 * also tested without drawing, through a visitor that can refuse a subtree.
 */
#include "platform/engine/Engine.h"

#include <gtest/gtest.h>

namespace chabaka {
namespace {

struct FakeContext : DrawContext {
    std::vector<std::string> calls;
    void fillQuad(const Quad&, Colour) override { calls.push_back("quad"); }
    void pushClip(const Rect&) override { calls.push_back("clip"); }
    void popClip() override { calls.push_back("unclip"); }
};

struct Box : Component {
    std::string tag;
    // The cast holds only because these tests draw with a FakeContext; any other context here
    // would be undefined behaviour.
    void draw(DrawContext& ctx) override { static_cast<FakeContext&>(ctx).calls.push_back(tag); }
};

// The clip is pushed in draw and popped after the children, so it encloses the whole subtree and
// the pushes and pops stay balanced.
struct Clipper : Component {
    void draw(DrawContext& ctx) override { ctx.pushClip(node().worldRect()); }
    void drawAfterChildren(DrawContext& ctx) override { ctx.popClip(); }
};

struct Presenting : Presenter {
    FakeContext ctx;
    int frames = 0;
    void present(Engine& e) override {
        ++frames;
        e.drawTree(ctx);
    }
};

TEST(Draw, ParentsBeforeChildrenInSiblingOrderSkippingInactive) {
    Engine e;
    auto box = [](Node& n, const char* tag) { n.addComponent<Box>().tag = tag; };
    Node& a = e.root().addChild("A");
    box(a, "A");
    // Added after the Box, so "A" is recorded before "clip": components of one node draw in the
    // order they were added.
    a.addComponent<Clipper>();
    box(a.addChild("A1"), "A1");
    Node& a2 = a.addChild("A2");
    box(a2, "A2");
    box(a2.addChild("A2x"), "A2x");
    Node& hidden = a.addChild("Hidden");
    box(hidden, "Hidden");
    hidden.setActive(false);
    box(e.root().addChild("B"), "B");

    Presenting p;
    e.setPresenter(&p);
    std::vector<std::string> order;
    e.onDraw([&](Engine&) { order.push_back("after present"); });
    e.step(0.01);
    EXPECT_EQ(p.frames, 1);
    EXPECT_EQ(p.ctx.calls,
              (std::vector<std::string>{"A", "clip", "A1", "A2", "A2x", "unclip", "B"}));
    EXPECT_EQ(order, (std::vector<std::string>{"after present"}));

    std::vector<std::string> visited;
    Engine::visitDrawOrder(e.root(), [&](Node& n) {
        visited.push_back(n.name());
        // Returning false still visits A2 itself but not A2x below it. Hidden is missing too, as
        // the walk passes over inactive nodes.
        return n.name() != "A2"; // skip A2's subtree
    });
    EXPECT_EQ(visited, (std::vector<std::string>{"", "A", "A1", "A2", "B"}));
    // The presenter is declared after the engine and so is destroyed first; clearing the pointer
    // keeps the engine from holding a dangling one.
    e.setPresenter(nullptr);
}

TEST(Draw, LayoutPassesRunAfterLateUpdateAndCanBeRemoved) {
    Engine e;
    std::vector<std::string> order;
    struct Late : Behaviour {
        std::vector<std::string>* order = nullptr;
        void LateUpdate() override { order->push_back("LateUpdate"); }
    };
    e.root().addChild("L").addComponent<Late>().order = &order;
    const auto id = e.addLayoutPass([&](Engine&) { order.push_back("layout"); });
    e.step(0.01);
    e.removeHook(id);
    e.step(0.01);
    // The second step adds only LateUpdate, which shows that the removed hook no longer runs.
    EXPECT_EQ(order, (std::vector<std::string>{"LateUpdate", "layout", "LateUpdate"}));
}

} // namespace
} // namespace chabaka
