// What the player is doing at the moment: the current level and grid, the
// sound switch, and what the next touch on a clue or letter cell does.
//
// The values live in the current play context (core/PlayContext.h): they
// start as 0 / false and survive scene reloads. The main game controller
// `Demarage` derives from this holder, so they read as
// `Demarage::LevelNumber()` wherever the controller is known. Main thread only.
#pragma once

#include "core/PlayContext.h"

#include <cstdint>

namespace chabaka {

struct PlayState {
    static int32_t& LevelNumber() { return currentPlay().LevelNumber; }
    static int32_t& ChabakaNumber() { return currentPlay().ChabakaNumber; }
    static int32_t& Sound() { return currentPlay().Sound; }
    static bool& PlayerWhantHelp() { return currentPlay().PlayerWhantHelp; }
    static bool& PlayerWhantSendError() { return currentPlay().PlayerWhantSendError; }
    static bool& Player_Want_Fill_All_Question() {
        return currentPlay().Player_Want_Fill_All_Question;
    }
    static bool& Player_Want_Fill_One_Char() { return currentPlay().Player_Want_Fill_One_Char; }
    static bool& Isbegin() { return currentPlay().Isbegin; }
};

} // namespace chabaka
