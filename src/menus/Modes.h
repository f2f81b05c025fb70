// The main menu's shortcuts into the grid content (the grid of the day, of the
// week, a random unfinished grid) and the grid opener every way into a grid
// ends in.
#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Math.h"

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace chabaka {
class Persistent;
struct Chabaka;
struct ChabakaData;
struct ChabakaInfo;
struct PlayerData;
} // namespace chabaka
namespace chabaka::grid {
class InstintiateCareaux;
class PanZoom;
} // namespace chabaka::grid
namespace chabaka::ui {
class ScrollRect;
class Text;
} // namespace chabaka::ui

namespace chabaka::menus {

class Demarage;

// Labels of the grid-of-the-day button, in display form.
inline constexpr const char* kTodayFilled =
    // Exact text below: players see it as written
    "\uFE8E\uFED8\uFE91\uFE8E\uFEB3 \uFE94\uFE8C\uFE92\uFECC\uFEE3 \uFEE1\uFEEE\uFEF4\uFEDF\uFE8D "
    "\uFE94\uFEDC\uFE92\uFEB7";
inline constexpr const char* kTodayEmpty =
    // Exact text below: players see it as written
    "\uFEE1\uFEEE\uFEF4\uFEDF\uFE8D \uFE94\uFEDC\uFE92\uFEB7 \uFE90\uFECC\uFEDF\uFE87";

struct GridRef {
    int32_t level = 0;
    int32_t grid = 0;
    bool operator==(const GridRef&) const = default;
};

// The last grid of the last level; none for empty content.
std::optional<GridRef> gridOfTheDay(const ChabakaData& content);
// Six before the last grid of the last level (from the end down to level 1)
// that holds at least seven grids; none when no level qualifies.
std::optional<GridRef> gridOfTheWeek(const ChabakaData& content);
// The grids a random draw may give: grid 1 .. 100 of a level but the last,
// grid 1 .. n - 2 of the last, only where the content and the progress hold
// the grid and it is not complete.
std::vector<GridRef> randomCandidates(const ChabakaData& content, const PlayerData& progress);
// Draws as "uniform level, then uniform grid in its range, again until
// unfinished" does, without looping: each candidate weighs 1 / its range.
std::optional<GridRef> drawRandomGrid(const ChabakaData& content, const PlayerData& progress,
                                      std::mt19937& rng);

class playToday : public Behaviour {
public:
    void checkWiring() const override;
    enum class State { Filled = 0, Empty = 1 };
    State chabaka_Today = State::Empty;
    int32_t Last_Level = 0;
    int32_t Last_chabaka = 0;
    // Set by buildMenu (app/GameScene.cpp): observed, not owned, scene-long.
    ui::Text* text = nullptr;
    Node* menuPanel = nullptr;
    Demarage* demarage = nullptr;

    void PlayToday();
    void OnEnable() override;

private:
    bool recompute();
};

class playWeak : public Behaviour {
public:
    void checkWiring() const override;
    // Set by buildMenu (app/GameScene.cpp): observed, not owned, scene-long.
    Node* stagePanel = nullptr;
    Node* menuPanel = nullptr;
    Node* sliderObject = nullptr;
    Demarage* demarage = nullptr;

    void PlayWeak();
    void OnEnable() override;
};

class Play_Random : public Behaviour {
public:
    void checkWiring() const override;
    // Set by buildMenu (app/GameScene.cpp): observed, not owned, scene-long.
    Node* menuPanel = nullptr;
    Node* noneLeft = nullptr; // says that every grid is finished
    Demarage* demarage = nullptr;
    std::mt19937 rng{std::random_device{}()};

    void PlayRandom();
};

class RdmPref : public Behaviour {
public:
    void checkWiring() const override;
    // Set by buildGameScreens (app/GameScene.cpp): observed, not owned,  -long.
    Node* ChabakaPanel = nullptr; // the grid's content panel
    Node* Setting = nullptr;
    Node* Setting_Online = nullptr; // optional: there is no room without a database
    grid::InstintiateCareaux* instintiateCareaux = nullptr;
    grid::PanZoom* panZoom = nullptr;
    ui::ScrollRect* scroll = nullptr;
    Vec2 ParentLocalScale{1, 1}; // the scale reference handed to pan and zoom
    Chabaka* chabaka = nullptr;
    ChabakaInfo* chabakaInfo = nullptr;
    bool We_Can_Show_Tween = false;
    Demarage* demarage = nullptr;

    // Opens grid LevelNumber / ChabakaNumber in the current mode.
    void SetupPref();
};

} // namespace chabaka::menus
