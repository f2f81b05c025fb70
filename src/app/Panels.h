// The game scene's pop-up panels: the win panel with its choreography and
// Next button, and the rating prompt that takes the home button's place.
#pragma once

#include "app/Art.h"

#include <functional>

namespace chabaka {
class Node;
}
namespace chabaka::anim {
class Tween_Winer;
}
namespace chabaka::menus {
class Demarage;
class Next_Manager;
} // namespace chabaka::menus

namespace chabaka::app {

struct WinPanel {
    Node* root = nullptr; // "WinPanel", hidden
    anim::Tween_Winer* tween = nullptr;
    menus::Next_Manager* next = nullptr;
};

// Over the whole parent; the title, the card and its stars start hidden away.
WinPanel buildWinPanel(Node& parent, const art::ArtLibrary& art, menus::Demarage& demarage);

// The rating prompt: Rate stores "Rated", opens the store and rebinds the home
// button; Later only rebinds it. Hidden until the home button shows it.
Node& buildRatingPanel(Node& parent, const art::ArtLibrary& art, menus::Demarage& demarage);

} // namespace chabaka::app
