// The end-of-grid panels' choreographies (won, lost, best player, level
// complete) and the advert panel's pop-in, on the engine's tweens. Each
// plays when its panel is shown and puts its parts back when it is hidden.
#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Math.h"

#include <functional>
#include <vector>

namespace chabaka {
class Persistent;
}

namespace chabaka::anim {

// End values of the choreographies (positions local to the parent).
inline constexpr Vec2 kSuccessRest{-13, 0};
inline constexpr Vec2 kSuccessUp{-13, 448};
inline constexpr Vec2 kBackPanelDown{0, -1595};
inline constexpr Vec2 kBackPanelUp{0, -38};

class Tween_Winer : public Behaviour {
public:
    Node* colorWheel = nullptr;
    Node* levelSucess = nullptr;
    Node* backPanel = nullptr;
    Node* Logo = nullptr;
    Node* star1 = nullptr;
    Node* star2 = nullptr;
    Node* star3 = nullptr;
    Node* Replay_Button = nullptr;
    Node* Next_Button = nullptr;
    Node* Reset_Button = nullptr;
    Node* Name_Winer = nullptr;
    Persistent* persistent = nullptr; // unset: Persistent::instance()

    void OnEnable() override;
    void OnDisable() override;

private:
    void buttons();
};

class Tween_Losser : public Behaviour {
public:
    Node* colorWheel = nullptr;
    Node* levelSucess = nullptr;
    Node* backPanel = nullptr;
    Node* star1 = nullptr;
    Node* star2 = nullptr;
    Node* star3 = nullptr;
    Node* Texta = nullptr;
    Node* Name_Winer = nullptr;
    Node* Message1 = nullptr;
    Node* Message2 = nullptr;
    Node* Replay_Button = nullptr;

    void OnEnable() override;
    void OnDisable() override;
};

class Tween_Meilleur : public Behaviour {
public:
    Node* BJ = nullptr;
    Node* Star1 = nullptr;
    Node* Star2 = nullptr;
    Node* Star3 = nullptr;
    Node* Name = nullptr;
    double time = 1; // seconds of the background's half turn

    void OnEnable() override;
    void OnDisable() override;
};

class uitween : public Behaviour {
public:
    Node* colorWheel = nullptr;
    Node* levelSuccess = nullptr;
    Node* backPanel = nullptr;
    Node* star1 = nullptr;
    Node* star2 = nullptr;
    Node* star3 = nullptr;
    Node* homeButton = nullptr;
    Node* replayButton = nullptr;
    Node* score = nullptr;
    Node* coins = nullptr;
    Node* gems = nullptr;

    void Start() override;
};

class Tween_Ads : public Behaviour {
public:
    Node* store = nullptr;
    Node* app1 = nullptr;
    Node* app2 = nullptr;
    double delais = 0.5;

    void OnEnable() override;
    void OnDisable() override;
};

// Elements that scale in one after the other (circular-out, 0.5 s, 0.1 s
// apart) and out again (quartic-in, 0.3 s, 0.1 s apart); the action runs
// when the last one is out.
class StaggeredGroup {
public:
    std::vector<Node*> elements;
    void hideAll() const;
    void open() const;
    void close(std::function<void()> then) const;
};

// Quit confirmation: yes loads the scene "Main Menu", no closes it.
class TweenGame : public Behaviour {
public:
    StaggeredGroup group;
    void OnEnable() override;
    void Yes();
    void No();
};

// Menu pop-in: play loads "Game", quit quits (logged), options and back
// swap the play and options groups.
class TweenMainMenu : public Behaviour {
public:
    StaggeredGroup playGroup;
    StaggeredGroup optionsGroup;
    void OnEnable() override;
    void Play();
    void Quit();
    void Options();
    void Back();
};

// Stars pop in one after the other: 2 s elastic-out after 0, 0.1 and 0.2 s.
void popStars(Node* a, Node* b, Node* c);

} // namespace chabaka::anim
