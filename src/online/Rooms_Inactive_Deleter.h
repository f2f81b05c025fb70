// The clean-up run on the way from the lobby to the main menu: the rooms of
// the lobby's last reload that were won, or in which nobody did anything, for
// longer than the remote settings allow are removed, one at a time.
//
// A room goes only when its stored record, at the moment of the removal,
// still meets the rule that judged it: a member who wrote into it since the
// lobby's copy was read keeps it.
#pragma once

#include "core/Records.h"
#include "platform/engine/Behaviour.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace chabaka {
class Persistent;
}
namespace chabaka::menus {
class Demarage;
}
namespace chabaka::sync {
struct Services;
}

namespace chabaka::online {

class LoobyManager;

using UtcTime = std::chrono::system_clock::time_point;

// Whole minutes from the stamp (read with the separators in `order`) to `now`;
// negative for a stamp in the future, nullopt when it does not read.
std::optional<long long> elapsedMinutes(const std::string& stamp, UtcTime now,
                                        std::string_view order);

enum class Verdict { None, Closed, Abondoned, NotYet, Unreadable };

// The closed rule for a won room (a winner believed as the room controller
// does): Closed when the setting is on and the win is
// older than it. `remaining` gets the setting minus the elapsed minutes.
Verdict judgeClosed(const Room& room, UtcTime now, int32_t minutes, long long* remaining = nullptr);
// The abandoned rule for a room without a believed winner: Abondoned when every member
// is out (inactive for longer than the setting, when it is on).
Verdict judgeAbandoned(const Room& room, UtcTime now, int32_t minutes);

class Rooms_Inactive_Deleter : public Behaviour {
public:
    std::vector<std::optional<Room>> rooms;
    std::vector<std::string> Room_Closed;
    std::vector<std::string> Room_Abondoned;
    // Set by buildOnlineScreens (app/OnlineScreens.cpp): observed, not owned, scene-long.
    LoobyManager* loobyManager = nullptr;
    menus::Demarage* demarage = nullptr;
    Node* Wait_Panel = nullptr;
    std::string Date;
    int32_t Jour = 0, Mois = 0, Ans = 0, Hour = 0, Minute = 0;
    UtcTime currentDate;

    const sync::Services* services = nullptr;
    Persistent* persistent = nullptr; // unset: the process's one

    // Bound in the scene: removes the player's current room.
    void Delete_Room();

    void OnEnable() override;
    void Update() override;

private:
    void takeTime();
    void checkClosed(const Firebase_Controller& settings);
    void checkAbandoned(const Firebase_Controller& settings);
    Task removal();
    // Removes the room when its stored record is still `verdict` by the
    // rule; `done` is raised when that is over, whatever its outcome.
    void removeIfStill(const std::string& name, Verdict verdict,
                       std::shared_ptr<std::atomic<bool>> done);
    // Removes the chat of a room whose "Game" is gone once it has been idle
    // for the shorter clean-up wait (a shared server keeps it until then).
    void removeLeftChat(const std::string& name, std::shared_ptr<std::atomic<bool>> done);

    Firebase_Controller m_settings;
    std::vector<std::string> m_leftChats;
    std::shared_ptr<std::atomic<bool>> m_removed; // the removal under way is over
    bool m_finished = false;
};

} // namespace chabaka::online
