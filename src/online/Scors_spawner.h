// The room's scoreboard: one row per member, by correct letters, highest
// first, with up to three stars; rebuilt from scratch on every room read.
#pragma once

#include "platform/engine/Behaviour.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace chabaka::menus {
class Demarage;
}
namespace chabaka::ui {
class Text;
}

namespace chabaka::online {

class RoomController;

class Scors_Controller : public Behaviour {
public:
    // Set by makeScoreRow (app/OnlineScreens.cpp): observed, not owned,  -long.
    ui::Text* NumberText = nullptr;
    ui::Text* NameText = nullptr;
    ui::Text* ScoreText = nullptr;
    int32_t Element_Numbber = 0;
    int32_t Total = 0;
    std::array<Node*, 3> Stars{};
    Node* Away = nullptr; // shown when the member has left the room
    menus::Demarage* demarage = nullptr;

    void Manage_Name(const std::string& name, const std::string& score);
};

// The "name/count" texts by count, highest first; equal counts in reverse
// list order; counts outside 0 .. total left out.
std::vector<std::string> orderScores(const std::vector<std::string>& texts, int32_t total);
// Stars of a row: the band of count*100/total less the row's position.
int starsFor(int32_t count, int32_t total, int32_t row);

class Scors_spawner : public Behaviour {
public:
    // Makes one row under `parent` (the scene's row template).
    std::function<Scors_Controller*(Node& parent)> score_Pref;
    // Set by buildOnlineScreens (app/OnlineScreens.cpp): observed, not owned, scene-long.
    Node* parent = nullptr;
    std::vector<Node*> instintiated_List;
    std::vector<std::string> Resultat_Order;
    RoomController* roomController = nullptr;
    menus::Demarage* demarage = nullptr;

    void Update_Scores();
    void Start() override { Update_Scores(); }
};

} // namespace chabaka::online
