/*
 * Checks where nodes land on the canvas, how points are mapped back into them, and who receives
 * pointer, text and key input. Canvas coordinates start at the bottom left with y pointing up, and
 * the default canvas is 1080 by 1920, so its centre (540, 960) is the base of most expected
 * numbers. Layout is read straight after a change, without a step. Input tests push events into
 * the engine, take a step and then compare what was recorded.
 */
#include "platform/engine/Engine.h"

#include <gtest/gtest.h>

namespace chabaka {
namespace {

// For results that pass through rotation or scaling, where float rounding rules out the exact
// comparison used elsewhere.
void expectNear(Vec2 got, Vec2 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-3) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3) << what;
}

TEST(RectTransform, PlacementInTheCanvas) {
    Engine e;
    EXPECT_EQ(e.root().worldRect(), (Rect{{0, 0}, {1080, 1920}}));

    // Centred anchors: the pivot sits at the parent's centre plus the anchored position.
    Node& box = e.root().addChild("Box");
    // The centre comes to (540 + 100, 960 + 50). Taking off half the size, (100, 50), gives the
    // lower corner (540, 960).
    box.rect().setSize(200, 100);
    box.rect().anchoredPosition = {100, 50};
    expectNear(box.worldCenter(), {640, 1010}, "centred");
    EXPECT_EQ(box.worldRect(), (Rect{{540, 960}, {740, 1060}}));

    // Top-left corner anchoring with a top-left pivot.
    Node& corner = e.root().addChild("Corner");
    corner.rect().setAnchors({0, 1}, {0, 1});
    corner.rect().pivot = {0, 1};
    corner.rect().setSize(300, 120);
    // Counted from the canvas's top-left corner (0, 1920): the node's own top-left is at (20,
    // 1890), and the height of 120 puts its bottom at 1770.
    corner.rect().anchoredPosition = {20, -30};
    EXPECT_EQ(corner.worldRect(), (Rect{{20, 1770}, {320, 1890}}));

    // Stretched with insets follows the parent's size.
    Node& panel = e.root().addChild("Panel");
    // The first pair holds the left and bottom insets, the second the right and top ones: 1080 -
    // 30 = 1050 and 1920 - 40 = 1880.
    panel.rect().stretch({10, 20}, {30, 40});
    EXPECT_EQ(panel.worldRect(), (Rect{{10, 20}, {1050, 1880}}));
    Node& half = panel.addChild("Half");
    half.rect().setAnchors({0, 0}, {0.5f, 1});
    // With a zero sizeDelta the node fills exactly the span of its anchors: half of the panel's
    // 1040 units is 520, so x runs from 10 to 530.
    half.rect().sizeDelta = {0, 0};
    half.rect().pivot = {0, 0};
    EXPECT_EQ(half.worldRect(), (Rect{{10, 20}, {530, 1880}}));
    // The anchors still span 520 by 1860 here, so setSize has to make up for that span to arrive
    // at 100 by 100.
    half.rect().setSize(100, 100); // a size that holds whatever the parent is
    EXPECT_EQ(half.size(), (Vec2{100, 100}));

    e.setCanvasSize({540, 960});
    // The insets stay as they were while the far edges follow the new canvas: 540 - 30 = 510 and
    // 960 - 40 = 920.
    EXPECT_EQ(panel.worldRect(), (Rect{{10, 20}, {510, 920}}));
}

TEST(RectTransform, LocalPositionIsRelativeToTheParentPivot) {
    Engine e;
    Node& parent = e.root().addChild("P");
    parent.rect().setSize(400, 400); // centred in the canvas, pivot at its centre
    Node& child = parent.addChild("C");
    child.rect().setAnchors({1, 1}, {1, 1}); // the parent's top-right corner
    // The parent's corner lies 200 right of and 200 above its central pivot, so a child with no
    // offset from that anchor has local position (200, 200).
    EXPECT_EQ(child.localPosition(), (Vec2{200, 200}));
    child.setLocalPosition({-13, 448});
    EXPECT_EQ(child.localPosition(), (Vec2{-13, 448}));
    // Setting the local position is turned back into an offset from the anchor: -13 - 200 = -213
    // and 448 - 200 = 248.
    EXPECT_EQ(child.rect().anchoredPosition, (Vec2{-213, 248}));
    expectNear(child.worldCenter(), {540 - 13, 960 + 448}, "world");
}

TEST(RectTransform, RotationAndScaleOfAncestorsReachWorldCorners) {
    Engine e;
    Node& parent = e.root().addChild("P");
    parent.rect().localScale = {2, 2};
    parent.rect().localRotation = 90;
    Node& bar = parent.addChild("Bar");
    bar.rect().setSize(100, 10);
    bar.rect().anchoredPosition = {50, 0};
    // Corners are named in the node's own frame and keep their index when it turns. Corner 0 is
    // local (0, -5), doubled to (0, -10) and turned to (10, 0), so the "bottom-left" ends up on
    // the right.
    const auto c = bar.worldCorners();
    // Local (0..100, -5..5) around the parent's pivot, doubled, turned a quarter counter-clockwise.
    expectNear(c[0], {540 + 10, 960 + 0}, "bottom-left");
    expectNear(c[2], {540 - 10, 960 + 200}, "top-right");
    expectNear(bar.worldCenter(), {540, 960 + 100}, "centre");
    // The world rect is the upright box around all four turned corners, so its min and max do not
    // match corners 0 and 2.
    const Rect r = bar.worldRect();
    expectNear(r.min, {530, 960}, "bounds min");
    expectNear(r.max, {550, 1160}, "bounds max");
}

TEST(RectTransform, HitTestingThroughCanvasToLocal) {
    Engine e;
    Node& n = e.root().addChild("N");
    n.rect().setSize(400, 100);
    n.rect().localRotation = 90; // now 100 wide, 400 tall
    struct Case {
        Vec2 point;
        bool inside;
    };
    // The turned node covers x from 490 to 590 and y from 760 to 1160. The last two points lie one
    // unit either side of its lower edge.
    for (const Case& c : {Case{{540, 1100}, true}, Case{{700, 960}, false}, Case{{589, 759}, false},
                          Case{{589, 761}, true}}) {
        EXPECT_EQ(n.containsCanvasPoint(c.point), c.inside) << c.point.x << "," << c.point.y;
    }
    const auto local = n.canvasToLocal({540, 1100});
    ASSERT_TRUE(local);
    // The point is 140 above the centre on the canvas. Undoing the quarter turn lays that offset
    // along the node's own x axis.
    expectNear(*local, {140, 0}, "local");

    n.rect().localRotation = 0;
    // The scaled node is 200 by 200 on the canvas, reaching 100 from the centre each way, so 99
    // hits and 101 misses.
    n.rect().localScale = {0.5f, 2};
    EXPECT_TRUE(n.containsCanvasPoint({540 + 99, 960 + 99}));
    EXPECT_FALSE(n.containsCanvasPoint({540 + 101, 960}));

    // A zero scale cannot be inverted, so canvasToLocal has no point to return, even for the
    // node's centre.
    n.rect().localScale = {0, 0}; // collapsed: hit by nothing
    EXPECT_FALSE(n.canvasToLocal({540, 960}));
    EXPECT_FALSE(n.containsCanvasPoint({540, 960}));
}

// Records what the default router delivers.
struct Pad : Component {
    // Must be set before any event arrives, as the handlers use it unchecked.
    std::vector<std::string>* log = nullptr;
    std::string tag;
    bool wantsPointer() const override { return true; }
    void onPointerDown(PointerEvent& e) override { note("down", e); }
    void onPointerMove(PointerEvent& e) override { note("move", e); }
    void onPointerUp(PointerEvent& e) override { note("up", e); }
    void onTextInput(std::string_view t) override {
        log->push_back(tag + " text " + std::string(t));
    }
    void onKey(const KeyEvent& k) override {
        log->push_back(tag + (k.key == Key::Backspace ? " backspace" : " key"));
    }
    void note(const char* what, const PointerEvent& e) {
        log->push_back(tag + " " + what + " " + std::to_string(e.pointerId));
    }
};

// Without an id the event counts as the mouse, which shows up as -1 in the recorded lines.
PointerEvent pointer(PointerPhase phase, Vec2 at, int id = kMousePointerId) {
    PointerEvent e;
    e.phase = phase;
    e.position = at;
    e.pointerId = id;
    return e;
}

TEST(Input, DefaultRouterPicksTheTopmostAndKeepsThePress) {
    Engine e;
    std::vector<std::string> log;
    // Positions are offsets from the parent's centre. On the canvas, back covers x from 440 to 640
    // and front from 540 to 740, so they overlap between 540 and 640.
    auto makePad = [&](Node& parent, const char* name, Vec2 pos) -> Pad& {
        Node& n = parent.addChild(name);
        n.rect().setSize(200, 200);
        n.rect().anchoredPosition = pos;
        auto& p = n.addComponent<Pad>();
        p.log = &log;
        p.tag = name;
        return p;
    };
    makePad(e.root(), "back", {0, 0});
    auto& front = makePad(e.root(), "front", {100, 0}); // later sibling: drawn on top
    Node& rotated = e.root().addChild("R");
    rotated.rect().localRotation = 45;
    auto& diamond = makePad(rotated, "diamond", {0, 400});
    (void)diamond;

    e.pushPointer(pointer(PointerPhase::Down, {560, 960})); // both: front wins
    // The pad that took the press keeps the pointer until it is released, even though (100, 100)
    // lies outside every pad.
    e.pushPointer(pointer(PointerPhase::Move, {100, 100})); // leaves it: still front's
    e.pushPointer(pointer(PointerPhase::Up, {100, 100}));
    e.pushPointer(pointer(PointerPhase::Down, {460, 960})); // only back
    e.pushPointer(pointer(PointerPhase::Up, {460, 960}));
    // The diamond's centre after the 45-degree turn: (540 - 400 sin 45, 960 + 400 cos 45).
    e.pushPointer(pointer(PointerPhase::Down, {540 - 282.84f, 960 + 282.84f}, 3));
    e.pushPointer(pointer(PointerPhase::Up, {540 - 282.84f, 960 + 282.84f}, 3));
    e.pushPointer(pointer(PointerPhase::Down, {10, 10})); // nothing there
    e.pushPointer(pointer(PointerPhase::Up, {10, 10}));
    e.step(0.01);
    EXPECT_EQ(log, (std::vector<std::string>{"front down -1", "front move -1", "front up -1",
                                             "back down -1", "back up -1", "diamond down 3",
                                             "diamond up 3"}));

    log.clear();
    // Text and keys go to the focused component, wherever the pointer is.
    e.setFocus(&front);
    e.pushText("ب");
    e.pushKey({Key::Backspace});
    e.step(0.01);
    // Hiding the pad also takes it out of hit testing, so the press at (560, 960), which front won
    // before, now falls to back.
    front.node().setActive(false);
    e.pushText("ت"); // a hidden field takes no text
    e.pushPointer(pointer(PointerPhase::Down, {560, 960}));
    e.step(0.01);
    EXPECT_EQ(log, (std::vector<std::string>{"front text ب", "front backspace", "back down -1"}));
    log.clear();
    // front refers to a component of the destroyed node from here on, so the remaining checks go
    // through the engine only.
    front.node().destroy();
    e.step(0.01);
    EXPECT_EQ(e.focus(), nullptr) << "focus does not outlive its component";
    e.pushKey({Key::Backspace});
    e.step(0.01);
    EXPECT_TRUE(log.empty());
}

TEST(Input, TouchesFollowEachFingerForAFrame) {
    Engine e;
    e.pushPointer(pointer(PointerPhase::Down, {100, 100}, 0));
    e.pushPointer(pointer(PointerPhase::Down, {300, 100}, 1));
    e.step(0.01);
    ASSERT_EQ(e.touches().size(), 2u);
    EXPECT_EQ(e.touch(1)->phase, TouchPhase::Began);

    e.pushPointer(pointer(PointerPhase::Move, {110, 100}, 0));
    // Two moves in one frame add up: (100, 100) to (110, 100) to (120, 90) gives a delta of (20,
    // -10), while startPosition stays where the finger came down.
    e.pushPointer(pointer(PointerPhase::Move, {120, 90}, 0));
    e.step(0.01);
    EXPECT_EQ(e.touch(0)->phase, TouchPhase::Moved);
    EXPECT_EQ(e.touch(0)->delta, (Vec2{20, -10}));
    EXPECT_EQ(e.touch(0)->startPosition, (Vec2{100, 100}));
    // A finger with no event in the frame stays in the list and turns Stationary.
    EXPECT_EQ(e.touch(1)->phase, TouchPhase::Stationary);

    e.pushPointer(pointer(PointerPhase::Up, {120, 90}, 0));
    e.step(0.01);
    // A lifted finger can still be seen as Ended for this one frame. The next step drops it, and
    // the other finger, still down, stays.
    EXPECT_EQ(e.touch(0)->phase, TouchPhase::Ended);
    e.step(0.01);
    EXPECT_EQ(e.touch(0), nullptr);
    EXPECT_EQ(e.touches().size(), 1u);
}

} // namespace
} // namespace chabaka
