/*
 * Drives buttons and a scroll view with injected pointer events and checks which widget reacts.
 * Taps are aimed from the canvas centre or a node's world centre, and the outcome is read from
 * click counters. The scroll tests build a masked view with one button in sight and one below its
 * edge, to separate a tap from a drag and a clipped button from a visible one. Each injected event
 * also steps the engine one frame, so state can be checked straight after it.
 */
#include "UiFixture.h"

#include "platform/engine/Tween.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Mask.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"

namespace chabaka::ui::test {
namespace {

class InputTest : public UiFixture {
protected:
    // The listener holds the caller's counter by reference, so the counter has to outlive any
    // click on the button.
    Button& makeButton(Node& parent, const char* name, Vec2 size, int& clicks, Vec2 pos = {}) {
        Node& n = box(parent, name, size, pos);
        n.addComponent<Image>(Colour{0.2f, 0.4f, 0.8f, 1});
        auto& b = n.addComponent<Button>();
        b.onClick.addListener([&clicks] { ++clicks; });
        return b;
    }
};

TEST_F(InputTest, TweenedButtonIsHitWhereItIsDrawn) {
    int clicks = 0;
    Button& b = makeButton(engine.root(), "Wide", {400, 100}, clicks);
    // A point inside the upright button but outside it once turned, and the reverse.
    const Vec2 side = centre + Vec2{150, 0};
    // Upright, the 400 by 100 button reaches 200 sideways and 50 up. Turned by 90 degrees it
    // reaches 50 sideways and 200 up, so a point 150 to the side drops out and one 150 above comes
    // in.
    const Vec2 above = centre + Vec2{0, 150};

    tweenRotateZ(b.node(), 90, 0.5);
    // Running 0.6 s outlasts the 0.5 s tween, so the taps meet the final pose.
    engine.runFor(0.6);
    tap(side);
    EXPECT_EQ(clicks, 0);
    tap(above);
    EXPECT_EQ(clicks, 1);

    b.node().rect().localRotation = 0;
    b.node().rect().localScale = {0.5f, 0.5f};
    // The scale ends at 2 and not at 2 times the starting 0.5. The button is then 800 by 200,
    // reaching 400 sideways and 100 up, so 350 to the side hits and 150 above misses.
    tweenScale(b.node(), 2.0f, 0.5);
    engine.runFor(0.6);
    tap(centre + Vec2{350, 0}); // inside only at twice the size
    EXPECT_EQ(clicks, 2);
    tap(centre + Vec2{0, 150}); // outside: the height doubled to 200 only
    EXPECT_EQ(clicks, 2);
}

TEST_F(InputTest, InactiveOrNonInteractableButtonDoesNothing) {
    int under = 0;
    int top = 0;
    makeButton(engine.root(), "Under", {300, 300}, under);
    Button& b = makeButton(engine.root(), "Top", {200, 200}, top);

    b.node().setActive(false);
    tap(centre);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(under, 1); // the press reaches the button beneath

    b.node().setActive(true);
    b.setInteractable(false);
    tap(centre);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(under, 1); // it still covers the one beneath
    // A click made from code obeys the interactable flag too, not just one that comes from the
    // pointer.
    b.click();
    EXPECT_EQ(top, 0);

    b.setInteractable(true);
    tap(centre);
    EXPECT_EQ(top, 1);
}

TEST_F(InputTest, PressOnALabelReachesItsButton) {
    int clicks = 0;
    Button& b = makeButton(engine.root(), "Button", {300, 100}, clicks);
    Node& label = box(b.node(), "Label", {300, 100});
    label.addComponent<Text>("Play");
    Node& icon = box(b.node(), "Icon", {60, 60});
    icon.addComponent<Image>();
    // Label and icon both cover the centre, above the button's own image. Neither has a click
    // handler, so the press has to be passed up to the parent button.
    tap(centre);
    EXPECT_EQ(clicks, 1);
}

TEST_F(InputTest, PressWithoutReleaseIsEndedByTheNextPress) {
    int clicks = 0;
    Button& b = makeButton(engine.root(), "Button", {200, 100}, clicks);
    pointer(PointerPhase::Down, centre); // its release was lost
    // Same pointer id, but 500 above the button. This second press must drop the first one, or the
    // later release over the button would count as a click.
    pointer(PointerPhase::Down, centre + Vec2{0, 500});
    EXPECT_FALSE(b.pressed());
    pointer(PointerPhase::Up, centre);
    EXPECT_EQ(clicks, 0);
}

TEST_F(InputTest, ReleaseOutsideOrCancelledIsNoClick) {
    int clicks = 0;
    makeButton(engine.root(), "Button", {200, 100}, clicks);
    pointer(PointerPhase::Down, centre);
    // 300 to the side is well past the button's half width of 100.
    pointer(PointerPhase::Up, centre + Vec2{300, 0});
    pointer(PointerPhase::Down, centre);
    pointer(PointerPhase::Cancel, centre);
    EXPECT_EQ(clicks, 0);
}

class ScrollInputTest : public InputTest {
protected:
    void SetUp() override {
        Node& view = box(engine.root(), "View", {600, 400});
        view.addComponent<Image>(Colour{1, 1, 1, 1});
        view.addComponent<Mask>();
        scroll = &view.addComponent<ScrollRect>();
        Node& content = box(view, "Content", {600, 1200});
        // Anchor and pivot at the top centre pin the content's top edge to the view's top. An
        // anchored y of 0 is then the unscrolled state, and larger values move the content up.
        content.rect().anchorMin = content.rect().anchorMax = {0.5f, 1};
        content.rect().pivot = {0.5f, 1};
        scroll->setContent(&content);
        // One button in the visible part, one below the view's bottom edge.
        button = &makeButton(content, "Visible", {500, 100}, clicks, {0, -150});
        Button& hidden = makeButton(content, "Hidden", {500, 100}, hiddenClicks, {0, -600});
        // With top anchors the offsets -150 and -600 count down from the content's top edge. The
        // view shows the first 400, so only the first button starts in sight.
        for (Node* n : {&button->node(), &hidden.node()})
            n->rect().anchorMin = n->rect().anchorMax = {0.5f, 1};
        engine.step(kFrame);
    }
    ScrollRect* scroll = nullptr;
    Button* button = nullptr;
    int clicks = 0;
    int hiddenClicks = 0;
};

TEST_F(ScrollInputTest, DragOnAButtonScrollsAndDoesNotClick) {
    const Vec2 onButton = button->node().worldCenter();
    // Ten frames of 20 units each, starting on the button. The scroll view has to take the press
    // over from the button, which ends neither clicked nor pressed.
    dragBy(onButton, {0, 200});
    EXPECT_EQ(clicks, 0);
    EXPECT_GT(scroll->content()->rect().anchoredPosition.y, 150);
    EXPECT_FALSE(button->pressed());
}

TEST_F(ScrollInputTest, SmallMovementIsStillATap) {
    // The whole movement is half the drag threshold, so the press still belongs to the button and
    // the content must not move at all.
    dragBy(button->node().worldCenter(), {0, kDragThreshold / 2}, 3);
    EXPECT_EQ(clicks, 1);
    EXPECT_FLOAT_EQ(scroll->content()->rect().anchoredPosition.y, 0);
}

TEST_F(ScrollInputTest, ClippedButtonIsNotHit) {
    // The hidden button sits 600 below the view's top, outside its 400 height.
    const Vec2 hidden = engine.find("View/Content/Hidden")->worldCenter();
    // The point lies 200 below the view's bottom edge. The button has a rectangle there, but the
    // mask keeps presses from it.
    tap(hidden);
    EXPECT_EQ(hiddenClicks, 0);
    // Scrolled into view it is.
    scroll->content()->rect().anchoredPosition.y = 400;
    engine.step(kFrame);
    // The position is looked up again because scrolling moved the button. At a scroll of 400 it
    // sits 600 - 400 = 200 below the top, the middle of the view.
    tap(engine.find("View/Content/Hidden")->worldCenter());
    EXPECT_EQ(hiddenClicks, 1);
}

} // namespace
} // namespace chabaka::ui::test
