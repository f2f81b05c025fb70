/*
 * Computes easing curves and runs tweens, each spending a frame's time on one group of steps after
 * another. The helpers at the end wrap a node property in a one-step tween and hand it to the
 * Tweens list, which owns it and returns a handle with a weak reference. Tweens::update turns the
 * time since a tween's last pass into the dt for Tween::advance, then sweeps out ended tweens.
 * Cancelling only raises a flag, so callbacks may do it in the middle of a pass.
 */
#include "platform/engine/Tween.h"

#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"

#include <algorithm>
#include <cmath>

namespace chabaka {

namespace {
constexpr double kPi = 3.14159265358979323846;

double outBounce(double t) {
    constexpr double n1 = 7.5625, d1 = 2.75;
    if (t < 1 / d1) {
        return n1 * t * t;
    }
    if (t < 2 / d1) {
        t -= 1.5 / d1;
        return n1 * t * t + 0.75;
    }
    if (t < 2.5 / d1) {
        t -= 2.25 / d1;
        return n1 * t * t + 0.9375;
    }
    t -= 2.625 / d1;
    return n1 * t * t + 0.984375;
}
} // namespace

double ease(Ease curve, double t) {
    // The ends are returned outright because some formulas miss them: InExpo at 0 would give
    // 2^-10, about 0.001.
    if (t <= 0) {
        return 0;
    }
    if (t >= 1) {
        return 1;
    }
    // The Back curves leave the 0..1 range: with c1, InBack dips to about -0.1 near t = 0.42, so
    // setters can receive values beyond the start or end.
    constexpr double c1 = 1.70158, c2 = c1 * 1.525, c3 = c1 + 1;
    // These set the swing length of the elastic curves: sin(10 * t * c4) repeats every 0.3 of the
    // duration, sin(20 * t * c5) every 0.225.
    constexpr double c4 = 2 * kPi / 3, c5 = 2 * kPi / 4.5;
    switch (curve) {
    case Ease::Linear:
        return t;
    case Ease::InQuad:
        return t * t;
    case Ease::OutQuad:
        return 1 - (1 - t) * (1 - t);
    case Ease::InOutQuad:
        // The second half is the first turned about (0.5, 0.5): t = 0.25 gives 0.125 and t = 0.75
        // gives 0.875. The other power curves of this shape work alike, their leading factor
        // making both halves meet at 0.5.
        return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
    case Ease::InCubic:
        return t * t * t;
    case Ease::OutCubic:
        return 1 - std::pow(1 - t, 3);
    case Ease::InOutCubic:
        return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
    case Ease::InQuart:
        return std::pow(t, 4);
    case Ease::OutQuart:
        return 1 - std::pow(1 - t, 4);
    case Ease::InOutQuart:
        return t < 0.5 ? 8 * std::pow(t, 4) : 1 - std::pow(-2 * t + 2, 4) / 2;
    case Ease::InQuint:
        return std::pow(t, 5);
    case Ease::OutQuint:
        return 1 - std::pow(1 - t, 5);
    case Ease::InOutQuint:
        return t < 0.5 ? 16 * std::pow(t, 5) : 1 - std::pow(-2 * t + 2, 5) / 2;
    case Ease::InSine:
        return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine:
        return std::sin(t * kPi / 2);
    case Ease::InOutSine:
        return -(std::cos(kPi * t) - 1) / 2;
    case Ease::InExpo:
        return std::pow(2, 10 * t - 10);
    case Ease::OutExpo:
        return 1 - std::pow(2, -10 * t);
    case Ease::InOutExpo:
        return t < 0.5 ? std::pow(2, 20 * t - 10) / 2 : (2 - std::pow(2, -20 * t + 10)) / 2;
    case Ease::InCirc:
        return 1 - std::sqrt(1 - t * t);
    case Ease::OutCirc:
        return std::sqrt(1 - (t - 1) * (t - 1));
    case Ease::InOutCirc:
        return t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                       : (std::sqrt(1 - std::pow(-2 * t + 2, 2)) + 1) / 2;
    case Ease::InBack:
        return c3 * t * t * t - c1 * t * t;
    case Ease::OutBack:
        return 1 + c3 * std::pow(t - 1, 3) + c1 * std::pow(t - 1, 2);
    case Ease::InOutBack:
        return t < 0.5 ? (std::pow(2 * t, 2) * ((c2 + 1) * 2 * t - c2)) / 2
                       : (std::pow(2 * t - 2, 2) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
    case Ease::InElastic:
        return -std::pow(2, 10 * t - 10) * std::sin((t * 10 - 10.75) * c4);
    case Ease::OutElastic:
        return std::pow(2, -10 * t) * std::sin((t * 10 - 0.75) * c4) + 1;
    case Ease::InOutElastic:
        return t < 0.5 ? -(std::pow(2, 20 * t - 10) * std::sin((20 * t - 11.125) * c5)) / 2
                       : (std::pow(2, -20 * t + 10) * std::sin((20 * t - 11.125) * c5)) / 2 + 1;
    case Ease::InBounce:
        // OutBounce played backwards and upside down, so the small bounces come first.
        return 1 - outBounce(1 - t);
    case Ease::OutBounce:
        return outBounce(t);
    case Ease::InOutBounce:
        return t < 0.5 ? (1 - outBounce(1 - 2 * t)) / 2 : (1 + outBounce(2 * t - 1)) / 2;
    case Ease::Spring:
        // Both the sine term and the last factor's extra fade with 1 - t, which leaves plain t at
        // the end.
        return (std::sin(t * kPi * (0.2 + 2.5 * t * t * t)) * std::pow(1 - t, 2.2) + t) *
               (1 + 1.2 * (1 - t));
    }
    return t;
}

const char* easeName(Ease curve) {
    // Indexed by the enumerator's value, so the order must match Ease; a new curve needs its name
    // at the same position.
    static constexpr const char* kNames[] = {
        "linear",      "inQuad",    "outQuad",    "inOutQuad",    "inCubic",  "outCubic",
        "inOutCubic",  "inQuart",   "outQuart",   "inOutQuart",   "inQuint",  "outQuint",
        "inOutQuint",  "inSine",    "outSine",    "inOutSine",    "inExpo",   "outExpo",
        "inOutExpo",   "inCirc",    "outCirc",    "inOutCirc",    "inBack",   "outBack",
        "inOutBack",   "inElastic", "outElastic", "inOutElastic", "inBounce", "outBounce",
        "inOutBounce", "spring"};
    const auto i = static_cast<std::size_t>(curve);
    return i < std::size(kNames) ? kNames[i] : "unknown";
}

// ---------------------------------------------------------------- steps

bool CallbackStep::step(double&) {
    // Time is left untouched, so a callback in its own group passes the whole remainder on. The
    // flag goes up before the call, so the function cannot run again until rewind() lowers it.
    if (!m_done) {
        m_done = true;
        if (m_fn) {
            m_fn();
        }
    }
    return true;
}

// ---------------------------------------------------------------- tween

Tween& Tween::append(std::unique_ptr<TweenStep> step) {
    m_groups.emplace_back();
    m_groups.back().push_back(std::move(step));
    // m_finished mirrors the shape of m_groups, one flag per step; advance() indexes both with the
    // same numbers.
    m_finished.emplace_back(1, false);
    return *this;
}

Tween& Tween::join(std::unique_ptr<TweenStep> step) {
    if (m_groups.empty()) {
        return append(std::move(step));
    }
    m_groups.back().push_back(std::move(step));
    m_finished.back().push_back(false);
    return *this;
}

Tween& Tween::appendCallback(std::function<void()> fn) {
    return append(std::make_unique<CallbackStep>(std::move(fn)));
}

Tween& Tween::setDelay(double seconds) {
    // Replaces an earlier delay rather than adding to it. It is spent once, before the first play;
    // loops do not wait again.
    m_delayLeft = seconds > 0 ? seconds : 0;
    return *this;
}

Tween& Tween::setEase(Ease curve) {
    // Reaches only the steps added so far; a step appended later keeps its own curve.
    for (auto& group : m_groups) {
        for (auto& step : group) {
            step->setEase(curve);
        }
    }
    return *this;
}

Tween& Tween::setOnComplete(std::function<void()> fn) {
    m_onComplete = std::move(fn);
    return *this;
}

Tween& Tween::setLoop(int plays) {
    // Any negative count means endless, and 0 is raised to 1, so a tween plays at least once.
    m_plays = plays < 0 ? -1 : std::max(plays, 1);
    return *this;
}

Tween& Tween::setIgnoreTimeScale(bool on) {
    m_ignoreTimeScale = on;
    return *this;
}

bool Tween::advance(double dt) {
    if (m_cancelled || m_complete || targetGone()) {
        return true;
    }
    if (m_delayLeft > 0) {
        if (dt + kTweenEpsilon < m_delayLeft) {
            m_delayLeft -= dt;
            return false;
        }
        // What the delay did not need goes to the steps: dt 0.016 against 0.010 left passes on
        // 0.006. The max covers a dt that fell short by less than the epsilon.
        dt = std::max(0.0, dt - m_delayLeft);
        m_delayLeft = 0;
    }
    // Remembers the time at hand when a play starts, to detect one that used none. -1 marks a play
    // already past its first group, as dt cannot match it.
    double dtAtPlayStart = m_group == 0 ? dt : -1;
    for (;;) {
        // Checked again for each group, because a step just run may have cancelled the tween or
        // destroyed its node.
        if (m_cancelled || targetGone()) {
            return true;
        }
        if (m_group >= m_groups.size()) {
            ++m_playsDone;
            if (m_plays >= 0 && m_playsDone >= m_plays) {
                m_complete = true;
                if (m_onComplete) {
                    // m_complete is already set, so the handle reads inactive inside the callback.
                    // Moving the function out lets it call setOnComplete without replacing itself
                    // while it runs.
                    auto fn = std::move(m_onComplete);
                    fn();
                }
                return true;
            }
            // A loop that takes no time would spin; it waits for the next frame instead.
            if (dt == dtAtPlayStart) {
                return false;
            }
            for (std::size_t g = 0; g < m_groups.size(); ++g) {
                for (auto& step : m_groups[g]) {
                    // Property steps keep their first start value, so a looping turn by 90 from 0
                    // goes back to 0 each time instead of continuing to 180.
                    step->rewind();
                }
                std::fill(m_finished[g].begin(), m_finished[g].end(), false);
            }
            m_group = 0;
            dtAtPlayStart = dt;
        }
        auto& group = m_groups[m_group];
        auto& finished = m_finished[m_group];
        bool all = true;
        // Parallel steps each get the full dt, and the one that needs longest decides what is
        // left. With dt 0.05 and steps needing 0.01 and 0.03, the next group gets 0.02.
        double leftover = dt;
        for (std::size_t i = 0; i < group.size(); ++i) {
            if (finished[i]) {
                continue;
            }
            double d = dt;
            if (group[i]->step(d)) {
                finished[i] = true;
                leftover = std::min(leftover, d);
            } else {
                all = false;
            }
        }
        if (!all) {
            return false;
        }
        dt = leftover;
        ++m_group;
    }
}

// ---------------------------------------------------------------- handles

TweenHandle& TweenHandle::setDelay(double seconds) {
    // The list owns the tween, so once it has been swept out the lock fails and the setter does
    // nothing, while chaining still works.
    if (auto t = m_tween.lock()) {
        t->setDelay(seconds);
    }
    return *this;
}

TweenHandle& TweenHandle::setEase(Ease curve) {
    if (auto t = m_tween.lock()) {
        t->setEase(curve);
    }
    return *this;
}

TweenHandle& TweenHandle::setOnComplete(std::function<void()> fn) {
    if (auto t = m_tween.lock()) {
        t->setOnComplete(std::move(fn));
    }
    return *this;
}

TweenHandle& TweenHandle::setLoop(int plays) {
    if (auto t = m_tween.lock()) {
        t->setLoop(plays);
    }
    return *this;
}

TweenHandle& TweenHandle::setIgnoreTimeScale(bool on) {
    if (auto t = m_tween.lock()) {
        t->setIgnoreTimeScale(on);
    }
    return *this;
}

void TweenHandle::cancel() {
    if (auto t = m_tween.lock()) {
        t->cancel();
    }
}

bool TweenHandle::active() const {
    auto t = m_tween.lock();
    // A tween can be over but not yet swept, so a successful lock alone does not prove it is
    // running.
    return t && !t->cancelled() && !t->m_complete && !t->targetGone();
}

// ---------------------------------------------------------------- list

TweenHandle Tweens::add(std::unique_ptr<Tween> tween) {
    std::shared_ptr<Tween> t(std::move(tween));
    // Time counts from now, not from the engine's start. Both clocks are stamped because the
    // caller may pick the unscaled one later through the handle.
    t->m_lastGameNs = m_engine.timeNanos();
    t->m_lastRealNs = m_engine.realtimeNanos();
    (m_updating ? m_added : m_tweens).push_back(t);
    return TweenHandle(t);
}

void Tweens::update() {
    m_updating = true;
    const std::int64_t game = m_engine.timeNanos();
    const std::int64_t real = m_engine.realtimeNanos();
    for (std::size_t i = 0; i < m_tweens.size(); ++i) {
        Tween& t = *m_tweens[i];
        const std::int64_t from = t.m_ignoreTimeScale ? t.m_lastRealNs : t.m_lastGameNs;
        const std::int64_t to = t.m_ignoreTimeScale ? real : game;
        // Both stamps move whichever clock is in use, so switching clocks does not replay old
        // time. Moving them before advance() keeps them right even if a step throws.
        t.m_lastGameNs = game;
        t.m_lastRealNs = real;
        try {
            if (t.advance(toSeconds(to - from))) {
                // Also marks tweens whose node is gone; advance() returned true for those without
                // running the completion.
                t.m_complete = true;
            }
        } catch (const std::exception& e) {
            // A failing callback ends its own tween, and the others still get their turn.
            log::error(std::string("tween failed: ") + e.what());
            t.cancel();
        }
    }
    // Removal waits until the loop is over, so the index and the reference to the current tween
    // stay valid while callbacks run.
    std::erase_if(m_tweens, [](const auto& t) { return t->m_complete || t->cancelled(); });
    m_updating = false;
    // Joined only now because the loop rereads size() and would otherwise reach new tweens within
    // the same pass.
    for (auto& t : m_added) {
        m_tweens.push_back(std::move(t));
    }
    m_added.clear();
}

void Tweens::cancelFor(const Node& node) {
    // m_added is searched too, so a tween started earlier in this pass is stopped before its first
    // step.
    for (auto* list : {&m_tweens, &m_added}) {
        for (auto& t : *list) {
            if (t->targetAddress() == &node) {
                t->cancel();
            }
        }
    }
}

// ---------------------------------------------------------------- helpers

namespace {
template <typename T>
TweenHandle tweenProperty(Node& node, typename PropertyStep<T>::Getter get,
                          typename PropertyStep<T>::Setter set, T to, double duration,
                          bool relative = false) {
    // The node handle goes to both objects: the tween uses it to stop without completion, the step
    // to read and write the value.
    auto tween = std::make_unique<Tween>(node.handle());
    tween->append(
        std::make_unique<PropertyStep<T>>(node.handle(), get, set, to, duration, relative));
    return node.engine().tweens().add(std::move(tween));
}

Vec2 getScale(const Node& n) {
    return n.rect().localScale;
}
void setScale(Node& n, Vec2 v) {
    n.rect().localScale = v;
}
Vec2 getPosition(const Node& n) {
    return n.localPosition();
}
void setPosition(Node& n, Vec2 v) {
    n.setLocalPosition(v);
}
float getRotation(const Node& n) {
    return n.rect().localRotation;
}
void setRotation(Node& n, float v) {
    n.rect().localRotation = v;
}
float getAlpha(const Node& n) {
    return n.groupAlpha();
}
void setAlpha(Node& n, float v) {
    n.setGroupAlpha(v);
}
} // namespace

TweenHandle tweenScale(Node& node, Vec2 to, double duration) {
    return tweenProperty<Vec2>(node, getScale, setScale, to, duration);
}

TweenHandle tweenScale(Node& node, float to, double duration) {
    return tweenScale(node, Vec2{to, to}, duration);
}

TweenHandle tweenLocalPosition(Node& node, Vec2 to, double duration) {
    return tweenProperty<Vec2>(node, getPosition, setPosition, to, duration);
}

// Degrees are interpolated as plain numbers, with no shortest way round: from 350 to 10 the node
// turns back through 340.
TweenHandle tweenRotateZ(Node& node, float toDegrees, double duration) {
    return tweenProperty<float>(node, getRotation, setRotation, toDegrees, duration);
}

TweenHandle tweenRotateZBy(Node& node, float byDegrees, double duration) {
    // The end is fixed when the step begins, after any delay: a node then at 30, turned by 90,
    // ends at 120.
    return tweenProperty<float>(node, getRotation, setRotation, byDegrees, duration, true);
}

TweenHandle tweenAlpha(Node& node, float to, double duration) {
    return tweenProperty<float>(node, getAlpha, setAlpha, to, duration);
}

void cancelTweens(Node& node) {
    // Values stay where the tweens left them, and no completion callbacks run.
    node.engine().tweens().cancelFor(node);
}

} // namespace chabaka
