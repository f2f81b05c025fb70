/*
 * Runs single widgets inside a headless engine: listener lists, grid and vertical layouts, scroll
 * physics, text input, sliders, toggles and button tints. Input goes through the engine's queue
 * and results are read from public state, rectangles or listener calls. Layout results appear
 * after a step, or at once through layoutNow or bringToOrigin. The scroll tests share a 600 by 400
 * view over 1600 units of content, which leaves a scroll range of 0 to 1200.
 */
#include "UiFixture.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Mask.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

#include <string>
#include <vector>

namespace chabaka::ui::test {
namespace {

using WidgetTest = UiFixture;

TEST_F(WidgetTest, RemoveAllListenersKeepsSceneListeners) {
    Node& n = box(engine.root(), "Home", {200, 100});
    auto& b = n.addComponent<Button>();
    std::vector<std::string> calls;
    b.onClick.addSceneListener([&] { calls.push_back("scene"); });
    b.onClick.addListener([&] { calls.push_back("runtime"); });
    tap(centre);
    EXPECT_EQ(calls, (std::vector<std::string>{"scene", "runtime"}));

    // Only the listener added with addListener goes away. The scene listener stays and still runs
    // first, before the one bound afterwards.
    b.onClick.removeAllListeners();
    b.onClick.addListener([&] { calls.push_back("rebound"); });
    calls.clear();
    tap(centre);
    EXPECT_EQ(calls, (std::vector<std::string>{"scene", "rebound"}));
}

TEST_F(WidgetTest, ListenerThatRebindsDuringClickRunsOnce) {
    Node& n = box(engine.root(), "Home", {200, 100});
    auto& b = n.addComponent<Button>();
    int first = 0, second = 0;
    // The listener changes the very list it is being called from. Its replacement must wait for
    // the next click: after the first tap first is 1 and second is 0, and the next tap brings
    // second to 1.
    b.onClick.addListener([&] {
        ++first;
        b.onClick.removeAllListeners();
        b.onClick.addListener([&] { ++second; });
    });
    tap(centre);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    tap(centre);
    EXPECT_EQ(second, 1);
}

TEST_F(WidgetTest, GridLayoutFillsRowsOfFixedColumns) {
    // Eight cells of 100 with seven gaps of 4 need 828, so all eight columns fit in 832 and 4
    // units stay free.
    Node& area = box(engine.root(), "Grid", {832, 832});
    auto& grid = area.addComponent<GridLayout>();
    grid.columns = 8;
    grid.cellSize = {100, 100};
    grid.spacing = {4, 4};
    for (int i = 0; i < 16; ++i)
        box(area, ("Cell" + std::to_string(i)).c_str(), {300, 300}); // sizes are the layout's
    engine.step(kFrame);
    const auto& c = area.children();
    const Vec2 c0 = c[0]->worldCenter();
    const Vec2 c3 = c[3]->worldCenter();
    const Vec2 c11 = c[11]->worldCenter();
    // Child 11 is row 1, column 3 (11 = 8 + 3). It shares its x with child 3 and lies one pitch
    // lower, 100 + 4 = 104.
    EXPECT_FLOAT_EQ(c11.x, c3.x);
    EXPECT_FLOAT_EQ(c3.y - c11.y, 104);
    EXPECT_FLOAT_EQ(c3.x - c0.x, 3 * 104);
    EXPECT_EQ(c[5]->size(), (Vec2{100, 100}));
    // The first cell sits in the upper-left corner.
    const Rect area0 = area.worldRect();
    EXPECT_FLOAT_EQ(c[0]->worldRect().min.x, area0.min.x);
    EXPECT_FLOAT_EQ(c[0]->worldRect().max.y, area0.max.y);

    grid.startCorner = StartCorner::UpperRight;
    c[1]->setActive(false); // inactive children take no cell
    // Applies the new corner and the changed active state without waiting for a frame.
    layoutNow(engine.root());
    // The block of columns stays at the area's left edge even when filling starts on the right.
    // The first cell therefore ends at 828 from the left and not at the area's edge at 832.
    EXPECT_FLOAT_EQ(c[0]->worldRect().max.x, area0.min.x + 8 * 100 + 7 * 4);
    // With child 1 inactive, child 2 takes the second cell, one pitch of 104 to the left of the
    // first.
    EXPECT_FLOAT_EQ(c[2]->worldCenter().x, c[0]->worldCenter().x - 104);
}

TEST_F(WidgetTest, VerticalLayoutStacksAndFitsHeight) {
    Node& list = box(engine.root(), "List", {400, 10});
    auto& v = list.addComponent<VerticalLayout>();
    v.spacing = 10;
    v.padding.top = 5;
    v.padding.bottom = 5;
    // The list starts 10 high and must grow to 140 to hold padding, rows and gap. Width works the
    // other way round: the list keeps its 400 and stretches the rows from 100 to match.
    v.fitHeight = true;
    v.controlChildWidth = true;
    box(list, "A", {100, 50});
    box(list, "B", {100, 70});
    engine.step(kFrame);
    EXPECT_FLOAT_EQ(list.size().y, 5 + 50 + 10 + 70 + 5);
    const Rect a = list.children()[0]->worldRect();
    const Rect b = list.children()[1]->worldRect();
    EXPECT_FLOAT_EQ(list.worldRect().max.y - a.max.y, 5);
    EXPECT_FLOAT_EQ(a.min.y - b.max.y, 10);
    EXPECT_FLOAT_EQ(b.width(), 400);
}

class ScrollTest : public UiFixture {
protected:
    void SetUp() override {
        Node& view = box(engine.root(), "View", {600, 400});
        view.addComponent<Mask>();
        scroll = &view.addComponent<ScrollRect>();
        content = &box(view, "Content", {600, 1600});
        // Pinned to the view's top, the content rests at y 0 and shows its end at y 1200. The
        // scroll tests below read their positions on that scale.
        content->rect().anchorMin = content->rect().anchorMax = {0.5f, 1};
        content->rect().pivot = {0.5f, 1};
        content->addComponent<Image>();
        scroll->setContent(content);
        engine.step(kFrame);
    }
    float y() const { return content->rect().anchoredPosition.y; }
    ScrollRect* scroll = nullptr;
    Node* content = nullptr;
};

TEST_F(ScrollTest, InertiaCarriesOnAfterReleaseThenStops) {
    dragBy(centre, {0, 300}, 6); // fast: 300 units in 0.1 s
    // Taken right after the release, so whatever is added later comes from inertia and not from
    // the pointer.
    const float released = y();
    engine.runFor(0.2);
    EXPECT_GT(y(), released + 50);
    engine.runFor(5);
    const float settled = y();
    // One more second without any change proves that the motion has really ended and is not just
    // slow.
    engine.runFor(1);
    EXPECT_FLOAT_EQ(y(), settled);
    EXPECT_LE(settled, 1200.5f); // never past the end (1600 - 400)
}

TEST_F(ScrollTest, ElasticPullsBackInsideAndCodePositionHolds) {
    content->rect().anchoredPosition.y = -200; // above the top
    // Elastic movement takes time to return and only comes close to the edge, hence a full second
    // and a tolerance of half a unit.
    engine.runFor(1);
    EXPECT_NEAR(y(), 0, 0.5f);
    content->rect().anchoredPosition.y = 700; // inside: stays where code put it
    engine.runFor(1);
    EXPECT_FLOAT_EQ(y(), 700);
    scroll->movementType = MovementType::Clamped;
    content->rect().anchoredPosition.y = 5000;
    // Clamped movement has no such delay: a single frame brings 5000 back to the end at 1200.
    engine.step(kFrame);
    EXPECT_FLOAT_EQ(y(), 1200);
}

TEST_F(ScrollTest, SecondFingerDoesNotDragTheView) {
    pointer(PointerPhase::Down, centre, 0);
    pointer(PointerPhase::Move, centre + Vec2{0, 100}, 0);
    EXPECT_NEAR(y(), 100, 1e-3);
    // Finger 0 owns the drag. A second finger that presses, moves and lifts on the same view must
    // neither move the content nor end that drag.
    pointer(PointerPhase::Down, centre + Vec2{100, 0}, 1);
    pointer(PointerPhase::Move, centre + Vec2{100, 300}, 1);
    pointer(PointerPhase::Up, centre + Vec2{100, 300}, 1);
    EXPECT_NEAR(y(), 100, 1e-3);
    EXPECT_TRUE(scroll->dragging());
    // The offset is measured from where finger 0 went down, so the content stands at 150 and not
    // at 100 + 150.
    pointer(PointerPhase::Move, centre + Vec2{0, 150}, 0);
    EXPECT_NEAR(y(), 150, 1e-3);
    pointer(PointerPhase::Up, centre + Vec2{0, 150}, 0);
    EXPECT_FALSE(scroll->dragging());
}

TEST_F(ScrollTest, DragPastTheEdgeStretchesLessThanThePointer) {
    pointer(PointerPhase::Down, centre);
    // Pulling down at the top leaves the range, where the content gives way by less than the
    // pointer's 300. After the release it springs back to 0.
    pointer(PointerPhase::Move, centre + Vec2{0, -300});
    EXPECT_LT(y(), 0);
    EXPECT_GT(y(), -300);
    pointer(PointerPhase::Up, centre + Vec2{0, -300});
    engine.runFor(1);
    EXPECT_NEAR(y(), 0, 0.5f);
}

TEST_F(ScrollTest, BringToOriginSetsContentMinusTargetPosition) {
    auto& list = content->addComponent<VerticalLayout>();
    list.spacing = 10;
    for (int i = 0; i < 12; ++i)
        box(*content, ("Row" + std::to_string(i)).c_str(), {600, 100});
    Node& target = *content->children()[5];
    scroll->bringToOrigin(target); // lays out first: the rows have no places yet
    // The content's pivot is the view's top (local y 200); row 5's centre is
    // 5 * 110 + 50 below it, at local y -400: the content moves to 200 - (-400).
    EXPECT_NEAR(y(), 600, 1e-3);
    // Checks the same result from the other side: the target's local origin, taken through canvas
    // space into the view's space, must land on the view's top edge at 200. The conversion can
    // yield nothing, so it is asserted before use.
    const auto local = scroll->node().canvasToLocal(target.localToCanvas().apply({0, 0}));
    ASSERT_TRUE(local);
    EXPECT_NEAR(local->y, 200, 1e-3);
    engine.runFor(1);
    EXPECT_NEAR(y(), 600, 1e-3); // inside the bounds: it stays
}

TEST_F(WidgetTest, InputFieldTypesAndDeletesWholeCharacters) {
    Node& n = box(engine.root(), "Input", {600, 100});
    n.addComponent<Image>();
    auto& field = n.addComponent<InputField>();
    Node& shown = box(n, "Text", {600, 100});
    field.setTextComponent(&shown.addComponent<Text>());
    Node& placeholder = box(n, "Placeholder", {600, 100});
    placeholder.addComponent<Text>("Name...");
    field.setPlaceholder(&placeholder);
    std::vector<std::string> changes;
    field.onValueChanged.addListener([&](const std::string& s) { changes.push_back(s); });

    // Text sent while the field has no focus is dropped and not kept for later, so it doesn't turn
    // up after the tap.
    engine.pushText("x"); // not focused yet: ignored
    engine.step(kFrame);
    EXPECT_EQ(field.text(), "");
    EXPECT_TRUE(placeholder.activeSelf());

    tap(centre);
    EXPECT_TRUE(field.focused());
    engine.pushText("ab");
    engine.pushText("\xd8\xac"); // jeem, two bytes
    engine.step(kFrame);
    EXPECT_EQ(field.text(), "ab\xd8\xac");
    EXPECT_EQ(shown.getComponent<Text>()->text, "ab\xd8\xac");
    EXPECT_FALSE(placeholder.activeSelf());

    // One backspace removes both bytes of the letter. Removing a single byte would leave a broken
    // sequence in the field.
    engine.pushKey({Key::Backspace});
    engine.step(kFrame);
    EXPECT_EQ(field.text(), "ab");
    // Changes are reported per input and not per frame: the two texts pushed before one step give
    // two calls, and the backspace gives the third.
    EXPECT_EQ(changes, (std::vector<std::string>{"ab", "ab\xd8\xac", "ab"}));

    field.characterLimit = 3;
    // Two characters are already there and the limit is 3, so only "c" is taken from the four
    // offered.
    engine.pushText("cdef");
    engine.step(kFrame);
    EXPECT_EQ(field.text(), "abc");

    std::string ended;
    field.onEndEdit.addListener([&](const std::string& s) { ended = s; });
    // Enter hands the final text to onEndEdit and also gives up the focus.
    engine.pushKey({Key::Enter});
    engine.step(kFrame);
    EXPECT_EQ(ended, "abc");
    EXPECT_FALSE(field.focused());

    tap(centre);
    tap(centre + Vec2{0, 500}); // a press elsewhere takes the focus away
    EXPECT_FALSE(field.focused());
}

TEST_F(WidgetTest, SliderFollowsThePointerAndShowsItsValue) {
    Node& n = box(engine.root(), "Slider", {400, 40});
    auto& slider = n.addComponent<Slider>();
    // The fill has no width of its own. Whatever width it shows later comes from the slider's
    // value.
    Node& fill = box(n, "Fill", {0, 40});
    fill.rect().anchorMin = {0, 0};
    fill.rect().anchorMax = {0, 1};
    slider.setFillRect(&fill);
    float reported = -1;
    slider.onValueChanged.addListener([&](float v) { reported = v; });

    // The slider spans 400 around the centre, so 100 to the right is 300 of 400, or 0.75. After
    // the next frame the fill is 300 wide.
    tap(centre + Vec2{100, 0}); // three quarters along
    EXPECT_FLOAT_EQ(slider.value(), 0.75f);
    EXPECT_FLOAT_EQ(reported, 0.75f);
    engine.step(kFrame);
    EXPECT_FLOAT_EQ(fill.worldRect().width(), 300);

    slider.minValue = 0;
    slider.maxValue = 10;
    slider.wholeNumbers = true;
    tap(centre + Vec2{100, 0});
    EXPECT_FLOAT_EQ(slider.value(), 8); // 7.5 rounds up
    // Values set from code are held within the range as well, so 42 becomes the maximum of 10.
    slider.setValue(42);
    EXPECT_FLOAT_EQ(slider.value(), 10);
}

TEST_F(WidgetTest, ToggleFlipsAndShowsItsMark) {
    Node& n = box(engine.root(), "Sound", {100, 100});
    n.addComponent<Image>();
    auto& t = n.addComponent<Toggle>();
    Node& mark = box(n, "Check", {60, 60});
    // Handing over the mark applies the current state at once: the toggle is off, so the mark is
    // hidden before any tap.
    t.setGraphic(&mark);
    EXPECT_FALSE(mark.activeSelf());
    std::vector<bool> seen;
    t.onValueChanged.addListener([&](bool on) { seen.push_back(on); });
    tap(centre);
    tap(centre);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    // The false argument changes the state and the mark without calling listeners, so seen keeps
    // its two entries.
    t.setIsOn(true, false);
    EXPECT_TRUE(mark.activeSelf());
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(WidgetTest, PressFeedbackTintsTheTargetGraphic) {
    Node& n = box(engine.root(), "Button", {200, 100});
    auto& img = n.addComponent<Image>();
    auto& b = n.addComponent<Button>();
    pointer(PointerPhase::Down, centre);
    EXPECT_EQ(img.tint, b.pressedTint);
    pointer(PointerPhase::Up, centre);
    EXPECT_EQ(img.tint, b.normalTint);
    // The tint follows the flag immediately; no frame is stepped between the call and the check.
    b.setInteractable(false);
    EXPECT_EQ(img.tint, b.disabledTint);
}

} // namespace
} // namespace chabaka::ui::test
