/*
 * Starts delayed, eased tweens when a panel opens and, for the panels with an OnDisable, puts the
 * parts back where the next opening expects them. Opening code mostly animates from the state a
 * node is already in, so the two halves must be changed together. Shared helpers skip null nodes,
 * which lets a panel leave parts unset. Work that runs when a tween ends reaches its component or
 * nodes through handles and checks them again, since they may be gone by then.
 */
#include "ui/PanelTweens.h"

#include "core/Persistent.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Tween.h"

namespace chabaka::anim {
namespace {

void setActive(Node* n, bool on) {
    if (n)
        n->setActive(on);
}

// Stops what moves the node and puts it at once where it rests.
void place(Node* n, std::optional<Vec2> position, std::optional<float> scale) {
    if (!n)
        return;
    // Tweens stop before the values are written; one still running would move the node away from
    // its rest again.
    cancelTweens(*n);
    if (position)
        n->setLocalPosition(*position);
    if (scale)
        n->rect().localScale = {*scale, *scale};
}

void scaleTo(Node* n, float to, double seconds, double delay, Ease ease) {
    if (n)
        tweenScale(*n, to, seconds).setDelay(delay).setEase(ease);
}

void spinForever(Node* wheel) {
    if (wheel) {
        // Clears an earlier endless spin, so showing the panel again does not add a second one.
        // One turn takes 10 s and a loop count of -1 repeats it without end.
        cancelTweens(*wheel);
        tweenRotateZBy(*wheel, -360, 10).setLoop(-1);
    }
}

// Steps 1 to 4 shared by the won and lost panels; `then` runs when the title's pop ends.
void titleChoreography(Node* wheel, Node* title, Vec2 up, std::function<void()> then) {
    spinForever(wheel);
    if (!title)
        return;
    // All three tweens are queued now and overlap: the pop runs from 0.5 to 2.5 s, the shrink to 1
    // from 1.7 to 3.7 s and the move from 2 to 2.7 s. `then` therefore runs at 2.5 s, before the
    // title has settled. Without a title it does not run at all.
    tweenScale(*title, 1.5f, 2)
        .setDelay(0.5)
        .setEase(Ease::OutElastic)
        .setOnComplete(std::move(then));
    tweenLocalPosition(*title, up, 0.7).setDelay(2).setEase(Ease::InOutCubic);
    tweenScale(*title, 1.0f, 2).setDelay(1.7).setEase(Ease::InOutCubic);
}

void backPanelUp(Node* back, Vec2 to, Node* s1, Node* s2, Node* s3) {
    if (!back)
        return;
    // The stars are needed only at 0.5 + 0.7 = 1.2 s, when the panel has arrived, so handles are
    // kept rather than raw pointers. A missing star becomes an empty handle.
    Handle<Node> a = s1 ? s1->handle() : Handle<Node>{};
    Handle<Node> b = s2 ? s2->handle() : Handle<Node>{};
    Handle<Node> c = s3 ? s3->handle() : Handle<Node>{};
    tweenLocalPosition(*back, to, 0.7)
        .setDelay(0.5)
        .setEase(Ease::OutCirc)
        .setOnComplete([a, b, c] { popStars(a.get(), b.get(), c.get()); });
}

} // namespace

void popStars(Node* a, Node* b, Node* c) {
    // Only the end scale is given: a star already at 1 shows no pop, which is why the panels put
    // their stars back to 0 when hidden.
    scaleTo(a, 1, 2, 0, Ease::OutElastic);
    scaleTo(b, 1, 2, 0.1, Ease::OutElastic);
    scaleTo(c, 1, 2, 0.2, Ease::OutElastic);
}

// ---- won --------------------------------------------------------------

void Tween_Winer::OnEnable() {
    Handle<Tween_Winer> self = handleAs<Tween_Winer>();
    titleChoreography(colorWheel, levelSucess, kSuccessUp, [self] {
        if (Tween_Winer* t = self.get())
            t->buttons();
    });
}

// Runs when the title's pop ends, about 2.5 s after the panel is shown. A room game offers the
// reset button and the winner's name, any other game the next button; with no Persistent it counts
// as not a room.
void Tween_Winer::buttons() {
    Persistent* p = persistent ? persistent : Persistent::instance();
    const bool room =
        p && p->play_Method == Play_Method::With_Internet && p->typeChabaka == TypeChabaka::OnLine;
    // Written in both cases, so a true left by an earlier room game does not survive a win outside
    // a room.
    Persistent::Reset_Ready() = room;
    setActive(Name_Winer, room);
    setActive(Reset_Button, room);
    setActive(Next_Button, !room);
    // Starts only now, so the panel arrives and the stars pop at about 2.5 + 1.2 = 3.7 s after the
    // panel was shown.
    backPanelUp(backPanel, kBackPanelUp, star1, star2, star3);
    scaleTo(Logo, 1, 2, 0.9, Ease::OutElastic);
}

void Tween_Winer::OnDisable() {
    setActive(Replay_Button, false);
    setActive(Next_Button, false);
    setActive(Reset_Button, false);
    setActive(Name_Winer, false);
    place(backPanel, kBackPanelDown, std::nullopt);
    place(levelSucess, kSuccessRest, 0.0f);
    place(Logo, std::nullopt, 0.0f);
    place(star1, std::nullopt, 0.0f);
    place(star2, std::nullopt, 0.0f);
    place(star3, std::nullopt, 0.0f);
    // The wheel only stops and keeps its angle; the next spin is relative and can start from
    // anywhere.
    if (colorWheel)
        cancelTweens(*colorWheel);
}

// ---- lost -------------------------------------------------------------

void Tween_Losser::OnEnable() {
    // Nothing is chained to the title here: the back panel sets off at once, so its stars pop at
    // 1.2 s instead of the won panel's 3.7 s.
    titleChoreography(colorWheel, levelSucess, kSuccessUp, {});
    backPanelUp(backPanel, kBackPanelUp, star1, star2, star3);
    if (Texta)
        Texta->rect().localScale = {1, 1};
    setActive(Name_Winer, true);
    setActive(Message1, true);
}

void Tween_Losser::OnDisable() {
    setActive(Name_Winer, false);
    setActive(Message1, false);
    // OnEnable shows neither Message2 nor Replay_Button; hiding them here clears them if they were
    // turned on while the panel was open.
    setActive(Message2, false);
    setActive(Replay_Button, false);
    place(backPanel, kBackPanelDown, std::nullopt);
    place(levelSucess, kSuccessRest, 0.0f);
    place(Texta, std::nullopt, 0.0f);
    place(star1, std::nullopt, 0.0f);
    place(star2, std::nullopt, 0.0f);
    place(star3, std::nullopt, 0.0f);
    if (colorWheel)
        cancelTweens(*colorWheel);
}

// ---- best player ------------------------------------------------------

void Tween_Meilleur::OnEnable() {
    // Without the background there is no turn to wait for, so the stars and name pop at once;
    // otherwise they follow its half turn.
    if (!BJ) {
        popStars(Star1, Star2, Star3);
        scaleTo(Name, 1, 2, 0.2, Ease::OutElastic);
        return;
    }
    Handle<Tween_Meilleur> self = handleAs<Tween_Meilleur>();
    tweenRotateZBy(*BJ, 180, time).setOnComplete([self] {
        if (Tween_Meilleur* t = self.get()) {
            popStars(t->Star1, t->Star2, t->Star3);
            scaleTo(t->Name, 1, 2, 0.2, Ease::OutElastic);
        }
    });
}

void Tween_Meilleur::OnDisable() {
    if (BJ) {
        cancelTweens(*BJ);
        BJ->rect().localRotation -= 180;
    }
    place(Star1, std::nullopt, 0.0f);
    place(Star2, std::nullopt, 0.0f);
    place(Star3, std::nullopt, 0.0f);
    place(Name, std::nullopt, 0.0f);
}

// ---- level complete ---------------------------------------------------

void uitween::Start() {
    // Runs from Start, so this choreography is not replayed when the node is shown again. The
    // title keeps the won panel's timing but has its own end position.
    spinForever(colorWheel);
    if (levelSuccess) {
        tweenScale(*levelSuccess, 1.5f, 2).setDelay(0.5).setEase(Ease::OutElastic);
        tweenLocalPosition(*levelSuccess, {-30, 747}, 0.7).setDelay(2).setEase(Ease::InOutCubic);
        tweenScale(*levelSuccess, 1.0f, 2).setDelay(1.7).setEase(Ease::InOutCubic);
    }
    backPanelUp(backPanel, {0, -267}, star1, star2, star3);
    scaleTo(homeButton, 1, 2, 0.8, Ease::OutElastic);
    scaleTo(replayButton, 1, 2, 0.9, Ease::OutElastic);
    double delay = 1;
    for (Node* n : {score, coins, gems}) {
        if (n)
            tweenAlpha(*n, 1, 0.5).setDelay(delay);
        // Grows for a missing node too, so the others keep their times: score at 1 s, coins at 1.1
        // s, gems at 1.2 s.
        delay += 0.1;
    }
}

// ---- advert panel -----------------------------------------------------

void Tween_Ads::OnEnable() {
    scaleTo(store, 1, 0.5, 0, Ease::Spring);
    scaleTo(app1, 1, 0.5, delais, Ease::Spring);
    // With the default delais of 0.5 the three pops start at 0, 0.5 and 1 s.
    scaleTo(app2, 1, 0.5, delais + 0.5, Ease::Spring);
}

void Tween_Ads::OnDisable() {
    place(store, std::nullopt, 0.0f);
    place(app1, std::nullopt, 0.0f);
    place(app2, std::nullopt, 0.0f);
}

// ---- staggered groups ---------------------------------------------------

void StaggeredGroup::hideAll() const {
    for (Node* n : elements)
        place(n, std::nullopt, 0.0f);
}

void StaggeredGroup::open() const {
    double delay = 0;
    for (Node* n : elements) {
        if (n) {
            n->setActive(true);
            // A close may still be shrinking this element; it is stopped before the scale restarts
            // from 0.
            cancelTweens(*n);
            n->rect().localScale = {0, 0};
            scaleTo(n, 1, 0.5, delay, Ease::OutCirc);
        }
        // An empty slot still uses up its 0.1 s, as it does in close.
        delay += 0.1;
    }
}

void StaggeredGroup::close(std::function<void()> then) const {
    double delay = 0;
    Node* last = nullptr;
    // The last element present is looked up first because the list may end in nulls, and `then`
    // has to hang on a real tween. For {a, null, b}, b starts at 0.2 s and `then` runs at 0.5 s.
    for (Node* n : elements)
        if (n)
            last = n;
    if (!last) {
        // With nothing to animate the action runs at once, inside this call, so callers must not
        // count on a delay.
        if (then)
            then();
        return;
    }
    for (Node* n : elements) {
        if (!n) {
            delay += 0.1;
            continue;
        }
        cancelTweens(*n);
        auto h = tweenScale(*n, 0.0f, 0.3);
        h.setDelay(delay).setEase(Ease::InQuart);
        if (n == last && then)
            h.setOnComplete(then);
        delay += 0.1;
    }
}

void TweenGame::OnEnable() {
    group.hideAll();
    group.open();
}

void TweenGame::Yes() {
    Handle<TweenGame> self = handleAs<TweenGame>();
    group.close([self] {
        if (TweenGame* t = self.get())
            t->engine().loadScene("Main Menu");
    });
}

void TweenGame::No() {
    Handle<TweenGame> self = handleAs<TweenGame>();
    // The node is switched off only after the group has scaled out; doing it earlier would cut the
    // animation short.
    group.close([self] {
        if (TweenGame* t = self.get())
            t->node().setActive(false);
    });
}

void TweenMainMenu::OnEnable() {
    // Both groups go to scale 0 first, so the menu comes back on the play group even if it was
    // left on the options.
    optionsGroup.hideAll();
    playGroup.hideAll();
    playGroup.open();
}

void TweenMainMenu::Play() {
    Handle<TweenMainMenu> self = handleAs<TweenMainMenu>();
    playGroup.close([self] {
        if (TweenMainMenu* t = self.get())
            t->engine().loadScene("Game");
    });
}

void TweenMainMenu::Quit() {
    Handle<TweenMainMenu> self = handleAs<TweenMainMenu>();
    playGroup.close([self] {
        if (TweenMainMenu* t = self.get()) {
            log::debug("Game Quit"); // exact: tests and operators match this line
            t->engine().quit();
        }
    });
}

void TweenMainMenu::Options() {
    Handle<TweenMainMenu> self = handleAs<TweenMainMenu>();
    // The options open from the play group's end, so the two groups are not on screen together;
    // Back does the same the other way round.
    playGroup.close([self] {
        if (TweenMainMenu* t = self.get())
            t->optionsGroup.open();
    });
}

void TweenMainMenu::Back() {
    Handle<TweenMainMenu> self = handleAs<TweenMainMenu>();
    optionsGroup.close([self] {
        if (TweenMainMenu* t = self.get())
            t->playGroup.open();
    });
}

} // namespace chabaka::anim
