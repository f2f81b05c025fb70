// Levels and stages: the bloc buttons with their fill count, the stage
// buttons with lock, score, stars and the count-up after a grid, the stage
// list's scroll to the next stage, the win panel's Next button and the main
// menu's visibility rules.
#pragma once

#include "platform/audio/AudioClip.h"
#include "platform/engine/Behaviour.h"
#include "platform/ui/ImageData.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace chabaka {
class Persistent;
struct ChabakaInfo;
} // namespace chabaka
namespace chabaka::ui {
class Image;
class ScrollRect;
class Slider;
class Text;
} // namespace chabaka::ui

namespace chabaka::menus {

class Demarage;

// A stage's score: correct × 100 / total, truncated; 0 unless both are non-zero.
int32_t stageScore(int32_t total, int32_t correct);

class LevelSlider : public Behaviour {
public:
    void checkWiring() const override;
    bool opened = false;
    int32_t Number = 0;
    // Set by buildBlocs (app/GameScene.cpp): observed, not owned, scene-long.
    ui::Slider* slider = nullptr;
    ui::Text* Conter = nullptr;
    Node* Locker = nullptr;
    // Optional: the last level has no next one.
    LevelSlider* NextLevel = nullptr;
    Node* NextLocker = nullptr;
    float valeur = 0;
    std::vector<int32_t> TotalAnswer;
    std::vector<int32_t> TotalCorrect;
    Demarage* demarage = nullptr;
    // A press on the bloc while it is locked: the screen says why.
    std::function<void()> onLockedPress;

    void OnClickLevel();
    // The fill animation has counted every grid.
    bool filled() const { return m_filled; }

    void OnEnable() override;
    void Update() override;

private:
    Task fill();
    void show(float v);
    bool levelExists() const;
    bool m_filled = false;
};

class StageManager : public Behaviour {
public:
    void checkWiring() const override;
    bool opened = false;
    int32_t ChabakaN = 0;
    int32_t target = 0; // 1-based position in the stage list
    int32_t TotalAnswers = 0;
    int32_t TotalCorrectAnswers = 0;
    float ScoreValue = 0;
    // Set by buildStages (app/GameScene.cpp): observed, not owned, scene-long.
    StageManager* NextLevels = nullptr; // optional: none after the last stage
    ui::Text* points = nullptr;
    // The stage's number and "Grid n" label, as the player counts grids.
    ui::Text* numberText = nullptr;
    ui::Text* nameText = nullptr;
    Node* pointsParent = nullptr;
    Node* Locker = nullptr;
    Node* Start1 = nullptr;
    Node* Start2 = nullptr;
    Node* Start3 = nullptr;
    audio::ClipPtr clip1; // star
    audio::ClipPtr clip3; // unlock
    ui::Image* MyImage = nullptr;
    ui::Sprite StageOn, StageOff;
    Node* unlockAnimation = nullptr; // switched on while the unlock plays
    Node* StagePanel = nullptr;
    Demarage* demarage = nullptr;
    // A press on the stage while it is locked: the screen says why.
    std::function<void()> onLockedPress;

    // The stage button's press.
    void indexlevelValue();
    void UnlockNextLevel();
    void AdsAfterSameTime();
    // Lock, score and stars from the progress (whenever the button is shown).
    void refresh();
    bool animating() const { return m_count.running(); }
    // The next stage when it is shown: the last stage of a level has none.
    StageManager* next() const;

    void OnEnable() override;
    void Update() override;

private:
    Task scoreAnimation();
    const ChabakaInfo* record(int32_t grid) const;
    void light(int32_t score);
    TaskHandle m_count;
    CallHandle m_unlock, m_ads;
};

class ScrollMover : public Behaviour {
public:
    void checkWiring() const override;
    ui::ScrollRect* scrollRect = nullptr;
    Node* contentPanel = nullptr;
    std::vector<StageManager*> stageManagers;
    StageManager* target = nullptr;
    bool go = false;
    Demarage* demarage = nullptr;

    // The first stage at exactly 100 whose next stage is not (or the last one).
    StageManager* search() const;

    void OnEnable() override;
    void LateUpdate() override;
    void OnDisable() override;

private:
    CallHandle m_search;
};

class Next_Manager : public Behaviour {
public:
    // Set by buildWinPanel (app/Panels.cpp): observed, not owned, scene-long.
    Node* WinerPanel = nullptr;
    Demarage* demarage = nullptr;
    void Next();
};

class Menu_Controller : public Behaviour {
public:
    void checkWiring() const override;
    // Set by buildMenu (app/GameScene.cpp): observed, not owned, scene-long.
    Node* Play_OnLine = nullptr;
    Node* Load_Btn = nullptr;
    Node* Notification = nullptr;
    ui::Text* SigneText = nullptr;
    Node* anim = nullptr; // the badge's animation, on while it runs
    Demarage* demarage = nullptr;

    void OnEnable() override;
    void Start() override;
    void Update() override;
};

} // namespace chabaka::menus
