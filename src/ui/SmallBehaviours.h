// Small screen components, one behaviour each: fit to the safe area, hide
// under a condition, spin, follow a progress value, move toward a target.
#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Math.h"

#include <optional>
#include <string>
#include <vector>

namespace chabaka {
class Persistent;
}
namespace chabaka::audio {
class SoundPlayer;
}
namespace chabaka::ui {
class Image;
class Slider;
} // namespace chabaka::ui

namespace chabaka::anim {

// The screen's safe area in canvas pixels (x, y from the lower left).
struct SafeArea {
    Rect area;
    Vec2 canvasPixels;
};

class Sefe_Earea_Managere : public Behaviour {
public:
    // Unset: the whole canvas.
    std::optional<SafeArea> safeArea;
    void Awake() override;
};

class HideIf : public Behaviour {
public:
    Persistent* persistent = nullptr;
    void Start() override;
};

class HideIfConnected : public Behaviour {
public:
    Persistent* persistent = nullptr;
    void OnEnable() override;
};

class HideIfNoConnected : public Behaviour {
public:
    Persistent* persistent = nullptr;
    void OnEnable() override;
};

class Hide_After_Second : public Behaviour {
public:
    int delai = 2; // whole seconds
    void OnEnable() override;
};

class ToScene : public Behaviour {
public:
    std::string SceneMane;
    void ToSceneName();
    void Quitt();
};

class loadManager : public Behaviour {
public:
    std::vector<Node*> loader;
    void OnEnable() override;
};

class Loader : public Behaviour {
public:
    Node* Child = nullptr; // the spinner
};

class Scale_Animation : public Behaviour {
public:
    void OnEnable() override;
    void OnDisable() override;
};

// Every frame: the bar follows the progress record of the grid on screen.
class SliderHorLine : public Behaviour {
public:
    ui::Slider* slider = nullptr;
    Persistent* persistent = nullptr;
    void Update() override;
};

// Every frame: the bar follows the room's own player entry.
class SliderOnLine : public Behaviour {
public:
    ui::Slider* slider = nullptr;
    Persistent* persistent = nullptr;
    void Update() override;
};

class rota : public Behaviour {
public:
    void Update() override;
};

class rotatee : public Behaviour {
public:
    Node* parentt = nullptr;
    float aa = 0;
    void Update() override;
};

class rotateetwo : public Behaviour {
public:
    ui::Image* parentt = nullptr;
    void Update() override;
};

class BenificesScipte : public Behaviour {
public:
    audio::SoundPlayer* source = nullptr;
    Node* target = nullptr;
    float speed = 100; // canvas units per second
    float step = 0;
    bool go = false;

    void FixedUpdate() override;
};

} // namespace chabaka::anim
