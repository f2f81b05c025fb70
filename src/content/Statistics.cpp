/*
 * Measures finished content level by level and prints the figures as a Markdown table. One pass
 * over a level's grids gathers raw counts, and the share methods divide them only when asked,
 * returning 0 when there is nothing to divide by. Difficulties come from the dictionary, matched
 * by the exact answer text.
 */
#include "content/Statistics.h"

#include "content/Constructor.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <unordered_map>

namespace chabaka::content {

namespace {

// Counts decoded code points rather than bytes, since an Arabic letter takes more than one byte in
// UTF-8.
int lettersOf(const std::string& answer) {
    int n = 0;
    for (char32_t cp : utf8::decode(answer))
        n += cp != U' ';
    return n;
}

std::string fixed(double value, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

std::string percent(double share) {
    return fixed(share * 100, 1) + " %";
}

} // namespace

double LevelStats::shareOfAnswers(int fromLetters, int toLetters) const {
    int n = 0;
    for (const auto& [len, count] : lengths)
        n += len >= fromLetters && len <= toLetters ? count : 0;
    return answers ? static_cast<double>(n) / answers : 0;
}

// Relies on mostRepeated being sorted by falling count, as contentLevelStats leaves it.
double LevelStats::topAnswerShare() const {
    return grids && !mostRepeated.empty() ? static_cast<double>(mostRepeated.front().second) / grids
                                          : 0;
}

double LevelStats::fillerShare() const {
    return cells ? static_cast<double>(fillerCells) / cells : 0;
}

double LevelStats::crossedShare() const {
    return letterCells ? static_cast<double>(crossedCells) / letterCells : 0;
}

std::vector<LevelStats> contentLevelStats(const ChabakaData& data, const Dictionary& dict) {
    std::unordered_map<std::string, int> difficulty;
    for (const auto& e : dict.entries)
        difficulty[e.answer] = e.difficulty;
    std::vector<LevelStats> out;
    for (const auto& level : data.level) {
        LevelStats s;
        double sum = 0;
        int known = 0;
        std::map<std::string, int> gridsWith;
        for (const auto& g : level.chabaka) {
            // The first grid seeds the ranges, so this test must come before the count is raised.
            if (s.grids == 0) {
                s.minColumns = s.maxColumns = g.HorizontalCareaux;
                s.minRows = s.maxRows = g.VerticalCareaux;
            }
            ++s.grids;
            s.minColumns = std::min(s.minColumns, g.HorizontalCareaux);
            s.maxColumns = std::max(s.maxColumns, g.HorizontalCareaux);
            s.minRows = std::min(s.minRows, g.VerticalCareaux);
            s.maxRows = std::max(s.maxRows, g.VerticalCareaux);
            // The set makes an answer used twice in one grid count once, because gridsWith counts
            // grids, not uses.
            std::set<std::string> inGrid;
            for (const auto& a : g.Answer) {
                ++s.answers;
                ++s.lengths[lettersOf(a)];
                inGrid.insert(a);
                if (auto it = difficulty.find(a); it != difficulty.end())
                    sum += it->second, ++known;
                else
                    ++s.unknownAnswers;
            }
            for (const auto& a : inGrid)
                ++gridsWith[a];
            const GridStats gs = gridStats(g);
            s.cells += gs.cells;
            s.fillerCells += gs.fillerCells;
            s.letterCells += gs.letterCells;
            s.crossedCells += gs.crossedCells;
        }
        // Only answers found in the dictionary enter the mean: difficulties 2 and 4 beside an
        // unknown answer give 3, not 2.
        s.meanDifficulty = known ? sum / known : 0;
        s.mostRepeated.assign(gridsWith.begin(), gridsWith.end());
        // The map yields answers in byte order and the stable sort keeps that order among equal
        // counts, so ties come out the same on each run.
        std::stable_sort(s.mostRepeated.begin(), s.mostRepeated.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        if (s.mostRepeated.size() > 3)
            s.mostRepeated.resize(3);
        out.push_back(std::move(s));
    }
    return out;
}

std::string formatStatsTable(const std::vector<LevelStats>& levels) {
    std::string t =
        "| level | grids | size | mean difficulty | answers: 2 / 3 / 4 / 5 / 6+ letters "
        "| most repeated (grids) | filler | crossed |\n"
        "|---|---|---|---|---|---|---|---|\n";
    for (size_t l = 0; l < levels.size(); ++l) {
        const auto& s = levels[l];
        std::string size = std::to_string(s.minColumns) + " x " + std::to_string(s.minRows);
        // Columns and rows are ranged separately, so grids of 5 x 8 and 7 x 6 show as "5 x 6 to 7
        // x 8", sizes that neither grid has.
        if (s.minColumns != s.maxColumns || s.minRows != s.maxRows)
            size += " to " + std::to_string(s.maxColumns) + " x " + std::to_string(s.maxRows);
        std::string lengths;
        // Both ends of a band are included. Bands are rounded one by one, so the printed figures
        // may not add up to 100: three equal thirds show as 33 / 33 / 33.
        for (auto [from, to] : {std::pair{2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, kMaxAnswerLetters}})
            lengths += (lengths.empty() ? "" : " / ") + fixed(s.shareOfAnswers(from, to) * 100, 0);
        lengths += " %";
        std::string repeated;
        for (const auto& [answer, grids] : s.mostRepeated)
            repeated += (repeated.empty() ? "" : ", ") + answer + " " + std::to_string(grids);
        t += "| " + std::to_string(l) + " | " + std::to_string(s.grids) + " | " + size + " | " +
             fixed(s.meanDifficulty, 2) + " | " + lengths + " | " + repeated + " | " +
             percent(s.fillerShare()) + " | " + percent(s.crossedShare()) + " |\n";
    }
    return t;
}

} // namespace chabaka::content
