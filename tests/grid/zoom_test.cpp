/*
 * Drives PanZoom with made-up finger events and TextCorrector with text set on its input field,
 * each on an engine stepped by hand. Pointer events are queued and read at the next step, so both
 * fingers' moves are pushed before each step to count as one frame. The zoom is read back from the
 * area's local scale, which carries over from one pinch to the next within a test.
 */
#include "grid/PanZoom.h"
#include "grid/TextCorrector.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "platform/text/ArabicShaper.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiInput.h"

#include <gtest/gtest.h>

namespace chabaka::grid {
namespace {

class Zoom : public ::testing::Test {
protected:
    Zoom() {
        ui::installUi(engine);
        area = &engine.root().addChild("GridArea");
        zoom = &area->addComponent<PanZoom>();
        // Set before the first step, because the starting scale is worked out from it: 1.2 / 1.3,
        // about 0.923.
        zoom->ParentLocalScale = {1.2f, 1.2f};
        engine.step(kFrame);
    }
    void finger(PointerPhase phase, int id, Vec2 at) {
        PointerEvent e;
        e.phase = phase;
        e.pointerId = id;
        e.position = at;
        engine.pushPointer(e);
    }
    // Both fingers move `by` apart (negative: together), frame by frame.
    void pinch(float by, int frames) {
        // With a gap of 400 the fingers start at x 340 and 740, level with each other, so only the
        // horizontal distance changes.
        float half = m_gap / 2;
        finger(PointerPhase::Down, 0, {540 - half, 960});
        finger(PointerPhase::Down, 1, {540 + half, 960});
        engine.step(kFrame);
        for (int i = 0; i < frames; ++i) {
            half += by / 2;
            finger(PointerPhase::Move, 0, {540 - half, 960});
            finger(PointerPhase::Move, 1, {540 + half, 960});
            engine.step(kFrame);
        }
        finger(PointerPhase::Up, 0, {540 - half, 960});
        finger(PointerPhase::Up, 1, {540 + half, 960});
        engine.step(kFrame);
    }
    static constexpr double kFrame = 1.0 / 60;
    // Distance between the fingers when a pinch starts. A closing pinch needs it large enough that
    // the fingers do not cross.
    float m_gap = 400;
    Engine engine;
    Node* area = nullptr;
    PanZoom* zoom = nullptr;
};

TEST_F(Zoom, StartsAtTheReferenceOverOnePointThreeAndKeepsWithinItsBounds) {
    EXPECT_NEAR(area->rect().localScale.x, 1.2f / 1.3f, 1e-5);
    pinch(10, 3); // each frame the fingers move 5 each way: a step of 10 * 0.01
    EXPECT_NEAR(area->rect().localScale.x, 1.2f / 1.3f + 0.3f, 1e-3);
    // Spreading stops at 1.5, whatever the reference.
    pinch(10, 200);
    // The last step may pass the limit, hence the margin of about one step: from 1.223 the scale
    // goes 1.323, 1.423, 1.523 and stays there.
    EXPECT_GE(area->rect().localScale.x, 1.5f);
    EXPECT_LT(area->rect().localScale.x, 1.5f + 0.11f);
    // Pinching stops once at or below the reference / 1.5.
    m_gap = 900;
    // 200 frames of 4 close the gap from 900 to 100. Each step is 0.04, so the scale falls from
    // 1.523 to 0.803, still above 0.8, and then to 0.763, where it stops.
    pinch(-4, 200);
    EXPECT_LE(area->rect().localScale.x, 1.2f / 1.5f);
    EXPECT_GT(area->rect().localScale.x, 1.2f / 1.5f - 0.05f);
    EXPECT_EQ(area->rect().localScale.x, area->rect().localScale.y);
}

TEST_F(Zoom, OneFingerOrADisabledZoomChangesNothing) {
    const Vec2 before = area->rect().localScale;
    finger(PointerPhase::Down, 0, {500, 900});
    engine.step(kFrame);
    finger(PointerPhase::Move, 0, {600, 900});
    engine.step(kFrame);
    finger(PointerPhase::Up, 0, {600, 900});
    engine.step(kFrame);
    EXPECT_EQ(area->rect().localScale, before);
    zoom->setEnabled(false);
    pinch(10, 10);
    EXPECT_EQ(area->rect().localScale, before);
}

TEST(TextCorrectorTest, CollectsTypedTextAndShowsItJoined) {
    Engine engine;
    ui::installUi(engine);
    Node& n = engine.root().addChild("Input");
    auto& field = n.addComponent<ui::InputField>();
    Node& shown = n.addChild("Secret");
    auto& secret = shown.addComponent<ui::Text>();
    auto& holder = n.addChild("Holder").addComponent<ui::Text>();
    // Kept inactive while the corrector is added and given its three pointers, so that it first
    // becomes active with them all set.
    n.setActive(false);
    auto& corrector = n.addComponent<TextCorrector>();
    corrector.field = &field;
    corrector.SecretText = &secret;
    corrector.HolderText = &holder;
    n.setActive(true);
    EXPECT_EQ(holder.text, "Message...");
    field.setText("سل");
    // The corrector empties the field after taking its text, so this second piece is added to the
    // first instead of replacing it.
    field.setText("ام");
    EXPECT_EQ(corrector.FirstText, "سلام");
    EXPECT_TRUE(field.text().empty());
    // The whole text is shaped again, not piece by piece, so letters typed separately still join.
    EXPECT_EQ(secret.text, text::shape("سلام", {false, false, text::Direction::Auto}));
    EXPECT_EQ(holder.text, ""); // judged before the change: the text was not empty
    corrector.Delete();
    EXPECT_TRUE(secret.text.empty());
    EXPECT_EQ(holder.text, "Message...");
}

} // namespace
} // namespace chabaka::grid
