// Figures of a content tree, level by level: what a content author checks
// before shipping (variety, difficulty, density). The admin tool prints them
// as a table; the content tests hold the sample content to them.
#pragma once

#include "content/Dictionary.h"
#include "core/Records.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace chabaka::content {

struct LevelStats {
    int grids = 0;
    int minColumns = 0, minRows = 0, maxColumns = 0, maxRows = 0;
    int answers = 0;
    int unknownAnswers = 0; // answers the dictionary does not hold (no difficulty)
    double meanDifficulty = 0;
    std::map<int, int> lengths; // answer letters -> answers
    // The answers in the most grids, most first, with the number of grids.
    std::vector<std::pair<std::string, int>> mostRepeated;
    int cells = 0, fillerCells = 0, letterCells = 0, crossedCells = 0;

    double shareOfAnswers(int fromLetters, int toLetters) const;
    // Grids holding the most repeated answer, as a share of the level's grids.
    double topAnswerShare() const;
    double fillerShare() const;
    double crossedShare() const;
};

std::vector<LevelStats> contentLevelStats(const ChabakaData& data, const Dictionary& dict);

// A Markdown table, one row per level.
std::string formatStatsTable(const std::vector<LevelStats>& levels);

} // namespace chabaka::content
