// Tweens: small step objects run by the engine after the task phase.
//
// A Tween is a sequence of parallel groups of steps. Each step consumes time
// from `dtLeft` and reports when it is finished; time a group did not need is
// carried into the next group and into the next loop, so endless loops do not
// drift. A tween bound to a node does nothing once that node is gone. Start
// values are taken when a step begins (after the delay), so a tween created
// in a frame starts from the values of that moment and ends exactly
// delay + duration later in game time.
//
//     tweenScale(star, 1.0f, 2.0).setDelay(0.1).setEase(Ease::OutElastic);
#pragma once

#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace chabaka {

class Engine;
class Node;

enum class Ease {
    Linear, // then In, Out, InOut of each family, in threes
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InSine,
    OutSine,
    InOutSine,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
    Spring, // overshooting settle (the spring curve of LeanTween)
};

// Eased progress for t in [0, 1] (t is clamped); 0 -> 0 and 1 -> 1 for every curve.
double ease(Ease curve, double t);
const char* easeName(Ease curve);

// Time closer than this to a step's end counts as the end (sums of frame times are inexact).
inline constexpr double kTweenEpsilon = 1e-9;

class TweenStep {
public:
    virtual ~TweenStep() = default;
    // Advances by up to dtLeft and subtracts the time used; true when finished.
    virtual bool step(double& dtLeft) = 0;
    // Back to the beginning for the next loop (start values are kept).
    virtual void rewind() = 0;
    virtual void setEase(Ease) {}
};

// Animates one value of a node from its value at the step's start to `to`
// (or by `to`, when relative).
template <typename T> class PropertyStep final : public TweenStep {
public:
    using Getter = T (*)(const Node&);
    using Setter = void (*)(Node&, T);

    PropertyStep(Handle<Node> target, Getter get, Setter set, T to, double duration,
                 bool relative = false)
        : m_target(std::move(target)), m_get(get), m_set(set), m_to(to), m_duration(duration),
          m_relative(relative) {}

    bool step(double& dtLeft) override {
        Node* node = m_target.get();
        if (!node) {
            return true;
        }
        if (!m_from) {
            m_from = m_get(*node);
            m_end = m_relative ? *m_from + m_to : m_to;
        }
        const double remaining = m_duration - m_elapsed;
        if (dtLeft + kTweenEpsilon >= remaining) {
            dtLeft = dtLeft > remaining ? dtLeft - remaining : 0;
            m_elapsed = m_duration;
            m_set(*node, m_end);
            return true;
        }
        m_elapsed += dtLeft;
        dtLeft = 0;
        const double k = ease(m_ease, m_elapsed / m_duration);
        m_set(*node, *m_from + (m_end - *m_from) * static_cast<float>(k));
        return false;
    }
    void rewind() override { m_elapsed = 0; }
    void setEase(Ease e) override { m_ease = e; }

private:
    Handle<Node> m_target;
    Getter m_get;
    Setter m_set;
    T m_to;
    double m_duration;
    bool m_relative;
    Ease m_ease = Ease::Linear;
    double m_elapsed = 0;
    std::optional<T> m_from;
    T m_end{};
};

// Calls a function once per pass over the sequence, taking no time.
class CallbackStep final : public TweenStep {
public:
    explicit CallbackStep(std::function<void()> fn) : m_fn(std::move(fn)) {}
    bool step(double& dtLeft) override;
    void rewind() override { m_done = false; }

private:
    std::function<void()> m_fn;
    bool m_done = false;
};

class Tween {
public:
    // Bound to a node: the tween stops silently (no completion) once it is gone.
    explicit Tween(Handle<Node> target = {}) : m_target(std::move(target)) {}

    // Starts a new group after the previous ones.
    Tween& append(std::unique_ptr<TweenStep> step);
    // Adds to the last group, running alongside it.
    Tween& join(std::unique_ptr<TweenStep> step);
    Tween& appendCallback(std::function<void()> fn);

    Tween& setDelay(double seconds);
    // Applies to every step that eases.
    Tween& setEase(Ease curve);
    // Runs once, when the last loop ends (never for an endless loop, nor when cancelled).
    Tween& setOnComplete(std::function<void()> fn);
    // Total plays; -1 repeats without end.
    Tween& setLoop(int plays = -1);
    // Runs on unscaled time.
    Tween& setIgnoreTimeScale(bool on = true);

    // Advances by dt; true when finished or its target is gone.
    bool advance(double dt);
    void cancel() { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }
    bool targetGone() const { return m_bound && m_target.expired(); }
    const Node* targetAddress() const { return m_target.address(); }
    bool ignoresTimeScale() const { return m_ignoreTimeScale; }
    int playsDone() const { return m_playsDone; }

private:
    friend class Tweens;
    Handle<Node> m_target;
    bool m_bound = static_cast<bool>(m_target.address());
    std::vector<std::vector<std::unique_ptr<TweenStep>>> m_groups;
    std::vector<std::vector<bool>> m_finished;
    std::size_t m_group = 0;
    double m_delayLeft = 0;
    int m_plays = 1;
    int m_playsDone = 0;
    std::function<void()> m_onComplete;
    bool m_ignoreTimeScale = false;
    bool m_cancelled = false;
    bool m_complete = false;
    std::int64_t m_lastGameNs = 0; // engine times of the last advance
    std::int64_t m_lastRealNs = 0;
    friend class TweenHandle;
};

// A checked reference to a running tween, for chaining and cancelling.
class TweenHandle {
public:
    TweenHandle() = default;
    explicit TweenHandle(std::weak_ptr<Tween> tween) : m_tween(std::move(tween)) {}

    TweenHandle& setDelay(double seconds);
    TweenHandle& setEase(Ease curve);
    TweenHandle& setOnComplete(std::function<void()> fn);
    TweenHandle& setLoop(int plays = -1);
    TweenHandle& setIgnoreTimeScale(bool on = true);
    void cancel();
    bool active() const;

private:
    std::weak_ptr<Tween> m_tween;
};

// The engine's tween list. Tweens added during the pass start on the next one.
class Tweens {
public:
    explicit Tweens(Engine& engine) : m_engine(engine) {}
    TweenHandle add(std::unique_ptr<Tween> tween);
    // Advances every tween by the time since its last advance.
    void update();
    void cancelFor(const Node& node);
    std::size_t count() const { return m_tweens.size() + m_added.size(); }

private:
    Engine& m_engine;
    std::vector<std::shared_ptr<Tween>> m_tweens;
    std::vector<std::shared_ptr<Tween>> m_added;
    bool m_updating = false;
};

// Helpers on one node; `to` is the end value (rotation in degrees, counter-clockwise).
TweenHandle tweenScale(Node& node, Vec2 to, double duration);
TweenHandle tweenScale(Node& node, float to, double duration);
TweenHandle tweenLocalPosition(Node& node, Vec2 to, double duration);
TweenHandle tweenRotateZ(Node& node, float toDegrees, double duration);
TweenHandle tweenRotateZBy(Node& node, float byDegrees, double duration);
TweenHandle tweenAlpha(Node& node, float to, double duration);
void cancelTweens(Node& node);

} // namespace chabaka
