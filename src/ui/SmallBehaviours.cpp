/*
 * Independent components that each do one small job from an engine callback or a button's call,
 * without calling one another. Those that need Persistent use the one assigned to them or else the
 * shared instance, and do nothing when there is neither. The hiding ones only switch their node
 * off; showing it again is up to other code.
 */
#include "ui/SmallBehaviours.h"

#include "core/Persistent.h"
#include "core/PlayState.h"
#include "core/Progress.h"
#include "platform/audio/SoundPlayer.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Tween.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"

namespace chabaka::anim {
namespace {

Persistent* stateOr(Persistent* p) {
    return p ? p : Persistent::instance();
}

void follow(ui::Slider* slider, int32_t total, int32_t correct) {
    if (!slider)
        return;
    // The range is set before the value, so the value is placed against the current total rather
    // than the previous grid's.
    slider->maxValue = static_cast<float>(total);
    slider->setValue(static_cast<float>(correct), false);
}

} // namespace

void Sefe_Earea_Managere::Awake() {
    const Vec2 canvas = engine().canvasSize();
    const SafeArea sa = safeArea.value_or(SafeArea{Rect{{0, 0}, canvas}, canvas});
    // An empty canvas would mean dividing by zero below, so the anchors stay as they are.
    if (sa.canvasPixels.x <= 0 || sa.canvasPixels.y <= 0)
        return;
    RectTransform& r = node().rect();
    // Pixels become fractions of the canvas: on a height of 2000, an area from 100 to 1900 gives
    // anchors 0.05 and 0.95. The zero size and position below make the node fill exactly that
    // span.
    r.anchorMin = {sa.area.min.x / sa.canvasPixels.x, sa.area.min.y / sa.canvasPixels.y};
    r.anchorMax = {sa.area.max.x / sa.canvasPixels.x, sa.area.max.y / sa.canvasPixels.y};
    r.sizeDelta = {0, 0};
    r.anchoredPosition = {0, 0};
}

void HideIf::Start() {
    Persistent* p = stateOr(persistent);
    if (p && (p->store == Store::Samsung || p->adsType == AdsType::Ios))
        node().setActive(false);
}

void HideIfConnected::OnEnable() {
    Persistent* p = stateOr(persistent);
    if (p && p->play_Method == Play_Method::With_Internet)
        node().setActive(false);
}

void HideIfNoConnected::OnEnable() {
    Persistent* p = stateOr(persistent);
    if (p && p->play_Method == Play_Method::Without_Internet)
        node().setActive(false);
}

void Hide_After_Second::OnEnable() {
    invoke(static_cast<double>(delai), [this] { node().setActive(false); });
}

void ToScene::ToSceneName() {
    engine().loadScene(SceneMane);
}

void ToScene::Quitt() {
    engine().quit();
}

void loadManager::OnEnable() {
    for (Node* n : loader)
        if (n)
            n->setActive(true);
}

void Scale_Animation::OnEnable() {
    cancelTweens(node());
    tweenScale(node(), Vec2{0.9f, 0.95f}, 2).setEase(Ease::OutElastic);
}

void Scale_Animation::OnDisable() {
    cancelTweens(node());
    // Back to 0 so that the next OnEnable grows the node from nothing.
    node().rect().localScale = {0, 0};
}

void SliderHorLine::Update() {
    Persistent* p = stateOr(persistent);
    if (!p)
        return;
    // With no record for this grid the bar keeps its last value.
    if (const ChabakaInfo* info =
            findChabakaInfo(p->playerData, PlayState::LevelNumber(), PlayState::ChabakaNumber()))
        follow(slider, info->TotalCharacters, info->TotalCorrectCharacters);
}

void SliderOnLine::Update() {
    if (Persistent* p = stateOr(persistent))
        follow(slider, p->This_Player.TotalCharacters, p->This_Player.TotalCorrectCharacters);
}

void rota::Update() {
    // A fixed angle per frame, so the speed follows the frame rate: 120 degrees a second at 60
    // frames.
    node().rect().localRotation -= 2;
}

void rotatee::Update() {
    if (parentt && parentt->activeInHierarchy()) {
        node().rect().localRotation -= 3;
        aa = node().rect().localRotation;
    }
}

void rotateetwo::Update() {
    // The spinner gives way as soon as the image has a sprite.
    if (parentt && parentt->sprite) {
        node().setActive(false);
        return;
    }
    node().rect().localRotation -= 3;
}

void BenificesScipte::FixedUpdate() {
    step = speed * static_cast<float>(engine().fixedDeltaTime);
    // Comes before the `go` check, so the sound setting is followed even while nothing moves.
    if (source)
        source->setEnabled(PlayState::Sound() == 0);
    if (!go || !target) {
        go = false;
        return;
    }
    const Vec2 here = node().localToCanvas().apply({0, 0});
    const Vec2 there = target->localToCanvas().apply({0, 0});
    const Vec2 d = there - here;
    const float dist = d.length();
    // Within one step the node lands exactly on the target instead of overshooting, and a distance
    // of 0 does not reach the division below when step is not negative.
    if (dist <= step) {
        node().setLocalPosition(node().localPosition() + d);
        go = false;
        return;
    }
    node().setLocalPosition(node().localPosition() + d * (step / dist));
}

} // namespace chabaka::anim
