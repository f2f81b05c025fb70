// Small grid content and progress for the sync tests.
#pragma once

#include "core/Json.h"
#include "core/Progress.h"
#include "core/Records.h"

#include <initializer_list>

namespace chabaka::test {

// Levels of tiny 2 x 1 grids: one clue and one letter each.
inline ChabakaData makeContent(std::initializer_list<int> gridsPerLevel) {
    ChabakaData content;
    int number = 0;
    for (int grids : gridsPerLevel) {
        Levels& level = content.level.emplace_back();
        for (int g = 0; g < grids; ++g) {
            Chabaka& c = level.chabaka.emplace_back();
            c.HorizontalCareaux = 2;
            c.VerticalCareaux = 1;
            c.Number = number++;
            c.TypeCareau = {"A", "R"};
            c.CareauxToUse = {"1", "1"};
            c.Question = {"q" + std::to_string(c.Number)};
            c.Answer = {"ب"};
        }
    }
    return content;
}

// Progress for 2 levels of 3 grids with one letter typed (grid 2 of level 1).
inline PlayerData typedProgress() {
    PlayerData p = makeProgressTemplate(2, 3);
    auto& g = p.levelInfos[0].chabakaInfos[1];
    g.CharactersSaved = std::vector<std::string>{"ب"};
    g.TotalCharacters = 1;
    g.TotalCorrectCharacters = 1;
    return p;
}

} // namespace chabaka::test
