// The settings screens' choice buttons: a theme sets three colours at once,
// the others one colour, the letter font, the letter colour or the sound.
// Each choice is stored at once and repainted on the grid on screen.
#pragma once

#include "platform/engine/Behaviour.h"

#include <cstdint>

namespace chabaka::ui {
class Image;
class Toggle;
} // namespace chabaka::ui

namespace chabaka::menus {

class Demarage;

class ThemeManager : public Behaviour {
public:
    int32_t careauColorN = 0;
    int32_t bjColorN = 0;
    int32_t flecheolorN = 0;
    Demarage* demarage = nullptr;
    void setupTheme();
};

class ColorsChabakaManager : public Behaviour {
public:
    enum class Coloration { Question = 0, Background = 1, Fleches = 2 };
    Coloration coloration = Coloration::Question;
    int32_t numberColor = 0;
    // Set by colourRow (app/SettingsPanel.cpp): observed, not owned, scene-long.
    Demarage* demarage = nullptr;
    void ShowColor();
};

class FontScripte : public Behaviour {
public:
    int32_t number = 0;
    // Set by buildSettingsPanel (app/SettingsPanel.cpp): observed, not owned, scene-long.
    Demarage* demarage = nullptr;
    void ShowFont();
};

class ColorsFontManager : public Behaviour {
public:
    int32_t ColorNumber = 0;
    Demarage* demarage = nullptr;
    void ShowColor();
};

class SoundManager : public Behaviour {
public:
    bool CommandeWithToggle = false;
    // Set by buildSettingsPanel (app/SettingsPanel.cpp): observed, not owned, scene-long.
    Node* On = nullptr;  // shown while sound is on (button form)
    Node* Off = nullptr; // shown while it is off
    ui::Toggle* toggle = nullptr;
    Demarage* demarage = nullptr;

    // Button form: flips the sound.
    void SoundManagerr();
    // Toggle form: on means sound on.
    void toggleChanged(bool on);

    void Start() override;

private:
    void refreshPicture();
};

// The display language switch: Arabic, or the texts as written. The choice
// is stored and holds over the desktop's locale from then on.
class LanguageManager : public Behaviour {
public:
    // Set by buildSettingsPanel (app/SettingsPanel.cpp): observed, not owned, scene-long.
    Node* Arabic = nullptr;   // shown while the texts are Arabic
    Node* Original = nullptr; // shown while they are as written
    Demarage* demarage = nullptr;

    void SwitchLanguage();
    void Start() override;

private:
    void refreshPicture();
};

} // namespace chabaka::menus
