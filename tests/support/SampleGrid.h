// Shared by the grid and game-scene tests: the shared play state set back to
// its start, and one small grid that holds every kind of clue cell.
#pragma once

#include "core/PlayState.h"
#include "core/Records.h"

namespace chabaka::test {

inline void resetPlayState(int sound) {
    PlayState::LevelNumber() = 0;
    PlayState::ChabakaNumber() = 0;
    PlayState::Sound() = sound;
    PlayState::PlayerWhantHelp() = false;
    PlayState::PlayerWhantSendError() = false;
    PlayState::Player_Want_Fill_All_Question() = false;
    PlayState::Player_Want_Fill_One_Char() = false;
    PlayState::Isbegin() = false;
}

// 5 x 3: clue 0 (A) across 1-4; clue 1 (B, upper) across 6-9 with a space;
// clue 2 (B, lower) down 1, 6; clues 3-5 (C) 11-12, 2-7, 3-8.
inline Chabaka smallSampleGrid() {
    Chabaka c;
    c.HorizontalCareaux = 5;
    c.VerticalCareaux = 3;
    c.TypeCareau = {"A",  "R1", "R1", "R1", "R1", "B",  "R1", "R1",
                    "R1", "R1", "C",  "R1", "R1", "KK", "kk"};
    c.CareauxToUse = {"1 2 3 4", "6 7 8 9", "1 6", "11 12", "2 7", "3 8"};
    c.Question = {"وعاء الكتب", "حرفان", "سؤال عن العدد", "عضو", "كلمة", "كلمة ثانية"};
    c.Answer = {"كتاب", "من هل", "كم", "يد", "تن", "اه"};
    return c;
}

} // namespace chabaka::test
