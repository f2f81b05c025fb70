#include "platform/engine/Engine.h"
#include "platform/engine/Tween.h"

#include <gtest/gtest.h>

namespace chabaka {
namespace {

TEST(Easing, ReferencePoints) {
    struct Case {
        Ease curve;
        double t;
        double expected;
    };
    // Values of the standard curve formulas, worked out independently.
    const Case cases[] = {
        {Ease::Linear, 0.3, 0.3},
        {Ease::InQuad, 0.5, 0.25},
        {Ease::OutQuad, 0.5, 0.75},
        {Ease::InOutQuad, 0.25, 0.125},
        {Ease::InOutCubic, 0.25, 0.0625},
        {Ease::InOutCubic, 0.75, 0.9375},
        {Ease::InQuart, 0.5, 0.0625},
        {Ease::OutQuint, 0.5, 0.96875},
        {Ease::InOutSine, 0.25, 0.1464466094067262},
        {Ease::InExpo, 0.5, 0.03125},
        {Ease::OutCirc, 0.5, 0.8660254037844386},
        {Ease::InBack, 0.5, -0.0876975},
        {Ease::OutElastic, 0.3, 0.875},
        {Ease::InOutElastic, 0.7, 0.9760611111525319},
        {Ease::OutBounce, 0.5, 0.765625},
        {Ease::OutBounce, 0.9, 0.988125},
        {Ease::Spring, 0.5, 1.0510158018655051},
        {Ease::Spring, 0.8, 0.9723576306612717},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(ease(c.curve, c.t), c.expected, 1e-9) << easeName(c.curve) << " at " << c.t;
    }
}

TEST(Easing, EveryCurveStartsAtZeroEndsAtOneAndMirrorsItsPair) {
    for (int i = 0; i <= static_cast<int>(Ease::Spring); ++i) {
        const auto curve = static_cast<Ease>(i);
        EXPECT_EQ(ease(curve, 0), 0) << easeName(curve);
        EXPECT_EQ(ease(curve, 1), 1) << easeName(curve);
        EXPECT_EQ(ease(curve, -2), 0) << easeName(curve);
        EXPECT_EQ(ease(curve, 3), 1) << easeName(curve);
    }
    // In, Out, InOut come in threes after Linear: out(t) = 1 - in(1 - t); inOut(0.5) = 0.5.
    for (int i = static_cast<int>(Ease::InQuad); i <= static_cast<int>(Ease::InOutBounce); i += 3) {
        const auto in = static_cast<Ease>(i), out = static_cast<Ease>(i + 1),
                   inOut = static_cast<Ease>(i + 2);
        for (double t : {0.1, 0.37, 0.5, 0.8}) {
            EXPECT_NEAR(ease(out, t), 1 - ease(in, 1 - t), 1e-9) << easeName(out) << " " << t;
        }
        EXPECT_NEAR(ease(inOut, 0.5), 0.5, 1e-9) << easeName(inOut);
    }
}

TEST(Tweens, ReachTheEndExactlyAtDelayPlusDurationAndCompleteOnce) {
    Engine e;
    Node& n = e.root().addChild("N");
    e.runFor(0.25, 0.05); // the tween starts mid-run, not at time 0
    int completions = 0;
    tweenScale(n, 2.0f, 1.0).setDelay(0.5).setEase(Ease::OutElastic).setOnComplete([&] {
        ++completions;
    });
    e.runFor(0.5, 0.1);
    EXPECT_EQ(n.rect().localScale, (Vec2{1, 1})) << "nothing moves during the delay";
    e.runFor(0.9, 0.1);
    EXPECT_NE(n.rect().localScale.x, 2.0f);
    EXPECT_EQ(completions, 0);
    e.step(0.1);
    EXPECT_EQ(n.rect().localScale, (Vec2{2, 2}));
    EXPECT_EQ(completions, 1);
    e.runFor(1.0, 0.1);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(e.tweens().count(), 0u);
}

TEST(Tweens, EndlessLoopCarriesLeftoverTime) {
    Engine e;
    Node& wheel = e.root().addChild("Wheel");
    tweenRotateZBy(wheel, -360, 1.0).setLoop();
    // 0.3 s frames straddle the loop boundary; without carrying the rest, phase would slip.
    for (int i = 1; i <= 37; ++i) {
        e.step(0.3);
        const double phase = std::fmod(i * 0.3, 1.0);
        const double expected = phase > 1 - 1e-9 ? 0 : -360 * phase;
        ASSERT_NEAR(wheel.rect().localRotation, expected, 1e-3) << "after " << i << " frames";
    }
}

TEST(Tweens, FinitePlaysCompleteOnceAfterTheLastPlay) {
    Engine e;
    Node& n = e.root().addChild("N");
    n.rect().setAnchors({0, 0}, {0, 0}); // local position = anchored position, from (0, 0)
    int completions = 0;
    tweenLocalPosition(n, {100, 0}, 0.5).setLoop(3).setOnComplete([&] { ++completions; });
    e.runFor(1.4, 0.1);
    EXPECT_EQ(completions, 0);
    EXPECT_NEAR(n.localPosition().x, 80, 1e-3);
    e.step(0.1);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(n.localPosition(), (Vec2{100, 0}));
}

TEST(Tweens, SequenceOfParallelGroups) {
    Engine e;
    Node& n = e.root().addChild("N");
    auto tween = std::make_unique<Tween>(n.handle());
    int called = 0;
    tween->append(std::make_unique<PropertyStep<Vec2>>(
        n.handle(), [](const Node& x) { return x.rect().localScale; },
        [](Node& x, Vec2 v) { x.rect().localScale = v; }, Vec2{3, 3}, 0.5));
    tween->join(std::make_unique<PropertyStep<float>>(
        n.handle(), [](const Node& x) { return x.groupAlpha(); },
        [](Node& x, float v) { x.setGroupAlpha(v); }, 0.0f, 0.2));
    tween->appendCallback([&] { ++called; });
    tween->append(std::make_unique<PropertyStep<float>>(
        n.handle(), [](const Node& x) { return x.rect().localRotation; },
        [](Node& x, float v) { x.rect().localRotation = v; }, 90.0f, 1.0));
    e.tweens().add(std::move(tween));

    e.step(0.3);
    EXPECT_FLOAT_EQ(n.groupAlpha(), 0.0f) << "the short step of the group is done";
    EXPECT_NEAR(n.rect().localScale.x, 1 + 2 * 0.6, 1e-5);
    EXPECT_EQ(called, 0);
    e.step(0.3); // the group ends at 0.5 s; 0.1 s carries into the rotation
    EXPECT_EQ(called, 1);
    EXPECT_EQ(n.rect().localScale, (Vec2{3, 3}));
    EXPECT_NEAR(n.rect().localRotation, 9, 1e-4);
}

TEST(Tweens, TargetGoneOrCancelledMeansNothingHappens) {
    Engine e;
    Node& doomed = e.root().addChild("Doomed");
    Node& kept = e.root().addChild("Kept");
    int completions = 0;
    auto onDoomed = tweenAlpha(doomed, 0, 1.0).setOnComplete([&] { ++completions; });
    auto onKept = tweenScale(kept, 5.0f, 1.0).setOnComplete([&] { ++completions; });
    tweenScale(kept, 5.0f, 1.0).setOnComplete([&] { ++completions; });
    e.step(0.5);
    doomed.destroy();
    cancelTweens(kept);
    const Vec2 scaleAtCancel = kept.rect().localScale;
    EXPECT_FALSE(onKept.active());
    e.runFor(2.0, 0.1);
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(onDoomed.active());
    EXPECT_EQ(kept.rect().localScale, scaleAtCancel);
    EXPECT_EQ(e.tweens().count(), 0u);
    onDoomed.setDelay(1).cancel(); // harmless on a finished tween
}

TEST(Tweens, CompletionMayStartTheNextTween) {
    Engine e;
    Node& n = e.root().addChild("N");
    tweenScale(n, 2.0f, 0.5).setOnComplete([&n] { tweenScale(n, 0.0f, 0.5); });
    e.runFor(0.5, 0.1);
    EXPECT_EQ(n.rect().localScale.x, 2.0f);
    e.runFor(0.5, 0.1);
    EXPECT_EQ(n.rect().localScale.x, 0.0f);
}

TEST(Tweens, IgnoreTimeScaleRunsOnRealTime) {
    Engine e;
    e.setTimeScale(0);
    Node& a = e.root().addChild("A");
    Node& b = e.root().addChild("B");
    tweenScale(a, 2.0f, 1.0).setIgnoreTimeScale();
    tweenScale(b, 2.0f, 1.0);
    e.runFor(1.0, 0.1);
    EXPECT_EQ(a.rect().localScale.x, 2.0f);
    EXPECT_EQ(b.rect().localScale.x, 1.0f);
}

} // namespace
} // namespace chabaka
