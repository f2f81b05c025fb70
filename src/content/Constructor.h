// The arrow-word grid constructor: lays out clue cells and answer runs for a
// right-to-left grid, fills the runs with dictionary words by a backtracking
// search, and writes the `Chabaka` record with its cell codes. The same
// dictionary, options and seed always give the same grid.
#pragma once

#include "content/Dictionary.h"
#include "core/Records.h"
#include "platform/device/Status.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace chabaka::content {

struct BuildOptions {
    int columns = 7;
    int rows = 9;
    int difficulty = 1; // 1 to 5: the hardest words taken, and which clues are shown
    // The mean difficulty the words are drawn towards; 0 = `difficulty`.
    double targetDifficulty = 0;
    // Easier words of three letters or more are left out.
    int minDifficulty = 1;
    // Shares of the grid's answers, in percent: two-letter answers at most,
    // answers of six letters or more at least.
    int maxTwoLetterPercent = 15;
    int minLongPercent = 0;
    uint64_t seed = 1;
    int number = 0;       // the grid's `Number`
    bool picture = false; // one answer gets a picture clue
    // `url` of a picture is this prefix followed by its file name.
    std::string pictureUrlPrefix = "pictures/";
    int attempts = 80;      // layouts tried before giving up
    long fillBudget = 4000; // search steps of one fill of a layout
    // In content builds, words far from the target difficulty fill only
    // half as many grids of the level as the others.
    bool limitFarWords = true;
    // The most columns of any grid of the content: a narrower grid leaves
    // the clues short enough for those cells to them where it can (0 = none).
    int narrowestColumns = 0;
};

// Builds one grid; the result passes validateGrid. Fails when no layout could
// be filled within the attempts.
Expected<Chabaka> buildGrid(const Dictionary& dict, const BuildOptions& options);

// One level of content: `grids` grids growing from the first size to the last.
struct LevelPlan {
    int grids = 101;
    int columnsFrom = 7, rowsFrom = 9;
    int columnsTo = 7, rowsTo = 9;
    int difficulty = 1;
    double targetDifficulty = 0; // 0 = `difficulty`
    int minDifficulty = 1;       // see BuildOptions
    int minLongPercent = 0;      // answers of six letters or more
    int maxTwoLetterPercent = 15;
    // No answer in more than this share of the level's grids, and no easy
    // answer (difficulty 1, three letters or more) in more than the second.
    int maxAnswerPercent = 10;
    int maxEasyPercent = 10;
    int pictureEvery = 0; // every n-th grid has a picture clue; 0 = none
};

struct ContentOptions {
    std::vector<LevelPlan> levels;
    // No clue shown for its answer in more than this share of all grids.
    int maxPairPercent = 2;
    // Called after each grid built, for a progress line: a whole build takes
    // minutes.
    std::function<void(int level, int gridsDone, int grids)> progress;
    uint64_t seed = 2026;
    std::string pictureUrlPrefix = "pictures/";
};

// The game's sample content: seven levels, 101 grids in levels 0 to 5 and 40
// in level 6, from 7 x 9 up to 10 x 13, difficulty rising with the level.
ContentOptions sampleContentOptions();

// The most grids of the content one clue is shown in for its answer.
int maxPairGrids(const ContentOptions& options);

// The options buildContent builds grid `grid` of level `level` with.
BuildOptions contentGridOptions(const ContentOptions& options, int level, int grid);

// Builds one level: its grids draw on the words the level's earlier grids used
// least, so that no answer fills more than the plan's share of them.
// `firstGrids` >= 0 builds only that many of its first grids, as the whole
// level would have them; `earlier` holds the levels before it as built, whose
// clues count towards the content's limit on each clue (none when null).
Expected<Levels> buildLevel(const Dictionary& dict, const ContentOptions& options, int level,
                            int firstGrids = -1, const ChabakaData* earlier = nullptr);

// Builds every level; the result passes validateContent.
Expected<ChabakaData> buildContent(const Dictionary& dict, const ContentOptions& options);

// Share of letter cells crossed by two answers, and share of filler cells, of
// a grid built by the constructor (answers run in straight lines).
struct GridStats {
    int letterCells = 0;
    int crossedCells = 0;
    int fillerCells = 0;
    int cells = 0;
};
GridStats gridStats(const Chabaka& grid);

} // namespace chabaka::content
