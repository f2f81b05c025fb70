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
    int rareAnswers = 0;    // answers of difficulty 5
    // Answers of difficulty 1 and three letters or more, picture answers left out.
    int easyAnswers = 0;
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

// Figures of the whole content: what a player meets clue by clue.
struct ContentFigures {
    int grids = 0;
    int clues = 0; // clues with a text (picture clues left out)
    // Clues not drawn whole in their cell at their grid's width in the
    // default window (content/ClueFit.h).
    int cluesCut = 0;
    // Clues that hold another answer of their grid (content/ClueWords.h),
    // and of them the pairs of clues that hold each other's answers.
    int giveaways = 0;
    int mirroredPairs = 0;
    int distinctPairs = 0; // distinct clue/answer pairs
    std::string mostRepeatedClue, mostRepeatedAnswer;
    int mostRepeatedPairGrids = 0;
    // Answers in more than `oftenShare` of the grids, and of them those shown
    // with one clue only.
    double oftenShare = 0.02;
    int oftenAnswers = 0;
    int oftenWithOneClue = 0;
    // A few examples of each fault, for the operator to look up.
    std::vector<std::string> examples;
};

ContentFigures contentFigures(const ChabakaData& data);

// One line per figure.
std::string formatContentFigures(const ContentFigures& f);

} // namespace chabaka::content
