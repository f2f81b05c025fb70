// One player's process-wide values: what the player is doing (the shared play
// state), the joined room's last-read figures, and the one live object of each
// kind the screens reach by class. The game reads them through one current
// context; the process owns one, current by default. Tests and benchmarks that
// run several players in one process give each its own context and make it
// current around that player's frames. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace chabaka {

class Persistent;
class UIManager;
class LogManager;
namespace social {
class GoogleAds;
}

struct PlayContext {
    // ---- the shared play state (read as Demarage::LevelNumber() and so on)
    // 0-based indexes of the grid on screen, in every mode.
    int32_t LevelNumber = 0;
    int32_t ChabakaNumber = 0;
    // 0 = sound effects on, 1 = off.
    int32_t Sound = 0;
    // The next clue touched is revealed (a hint was paid for).
    bool PlayerWhantHelp = false;
    // The next clue touched opens the error report.
    bool PlayerWhantSendError = false;
    // The current entry fills a whole answer / a single letter cell.
    bool Player_Want_Fill_All_Question = false;
    bool Player_Want_Fill_One_Char = false;
    // The grid on screen is fully built and play has begun.
    bool Isbegin = false;

    // ---- room play's figures (read as Persistent::Score() and so on)
    int32_t Score = 0;
    int32_t Total = 0;
    std::string Winer_Name;
    bool Reset_Ready = false;

    // ---- the one live object of each kind (Persistent::instance() and so on)
    Persistent* persistent = nullptr;
    social::GoogleAds* googleAds = nullptr;
    UIManager* uiManager = nullptr; // the first one set up
    LogManager* logManager = nullptr;
};

namespace detail {
extern PlayContext* g_currentPlay; // null: the process's own
PlayContext& processPlay();
} // namespace detail

// The current context.
inline PlayContext& currentPlay() {
    PlayContext* current = detail::g_currentPlay;
    return current ? *current : detail::processPlay();
}
// Makes `context` current (nullptr: the process's own) and returns the one
// that was. The caller keeps `context` alive while it is current.
PlayContext* setCurrentPlay(PlayContext* context);

// Makes a context current for a scope, then puts the previous one back.
class CurrentPlayScope {
public:
    explicit CurrentPlayScope(PlayContext& context) : m_previous(setCurrentPlay(&context)) {}
    ~CurrentPlayScope() { setCurrentPlay(m_previous); }
    CurrentPlayScope(const CurrentPlayScope&) = delete;
    CurrentPlayScope& operator=(const CurrentPlayScope&) = delete;

private:
    PlayContext* m_previous;
};

} // namespace chabaka
