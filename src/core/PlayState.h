// What the player is doing at the moment: the current level and grid, the
// sound switch, and what the next touch on a clue or letter cell does.
//
// Plain shared values, one copy per process, read and written on the main
// thread. They start as 0 / false and survive scene reloads. The main game
// controller `Demarage` derives from this holder, so the values read as
// `Demarage::LevelNumber` wherever the controller is known.
#pragma once

#include <cstdint>

namespace chabaka {

struct PlayState {
    // 0-based indexes of the grid on screen, in every mode.
    static inline int32_t LevelNumber = 0;
    static inline int32_t ChabakaNumber = 0;
    // 0 = sound effects on, 1 = off.
    static inline int32_t Sound = 0;
    // The next clue touched is revealed (a hint was paid for).
    static inline bool PlayerWhantHelp = false;
    // The next clue touched opens the error report.
    static inline bool PlayerWhantSendError = false;
    // The current entry fills a whole answer / a single letter cell.
    static inline bool Player_Want_Fill_All_Question = false;
    static inline bool Player_Want_Fill_One_Char = false;
    // The grid on screen is fully built and play has begun.
    static inline bool Isbegin = false;
};

} // namespace chabaka
