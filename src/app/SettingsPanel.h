// The settings panel: themes, the three grid colours, the letter font and
// colour, and the sound switch, each a choice button of the menus module.
#pragma once

#include "app/Art.h"

#include <vector>

namespace chabaka {
class Node;
}
namespace chabaka::ui {
class Button;
}
namespace chabaka::menus {
class Demarage;
class SoundManager;
class ThemeManager;
} // namespace chabaka::menus

namespace chabaka::app {

struct AppearanceData;

struct SettingsPanel {
    Node* root = nullptr; // "SettingsPanel", hidden
    std::vector<menus::ThemeManager*> themes;
    menus::SoundManager* sound = nullptr;
    ui::Button* report = nullptr;   // starts an error report
    ui::Button* recovery = nullptr; // opens the recovery of the cloud copy
};

SettingsPanel buildSettingsPanel(Node& parent, const art::ArtLibrary& art,
                                 const AppearanceData& data, menus::Demarage& demarage);

} // namespace chabaka::app
