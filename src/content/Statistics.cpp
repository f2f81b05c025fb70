/*
 * Measures finished content in two passes and turns each result into text. contentLevelStats fills
 * one LevelStats per level, looking difficulties up in the dictionary and taking cell counts from
 * gridStats; formatStatsTable prints them as Markdown rows and calls the share methods for its
 * percentages. contentFigures walks the same grids clue by clue, without a dictionary, for cut
 * clues, giveaways and repeats, and formatContentFigures prints those. Both passes collect a
 * grid's answers in a set before adding to their totals, so an answer repeated inside one grid
 * counts once in the repeat figures.
 */
#include "content/Statistics.h"

#include "content/ClueFit.h"
#include "content/Constructor.h"
#include "content/Validator.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <unordered_map>

namespace chabaka::content {

namespace {

// An empty question counts as a picture too, so it stays out of the text-clue figures and its
// answer is not counted as easy.
bool isPictureClue(const std::string& question) {
    bool picture = question.empty();
    for (int k = 1; k <= 5 && !picture; ++k)
        picture = question == pictureClueText(k);
    return picture;
}

// Counts code points, not bytes, and skips spaces: "AB CD" has 4 letters.
int lettersOf(const std::string& answer) {
    int n = 0;
    for (char32_t cp : utf8::decode(answer))
        n += cp != U' ';
    return n;
}

// snprintf stops at the end of buf, so an over-long number would be cut short instead of
// overrunning it.
std::string fixed(double value, int decimals) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

// Takes a share from 0 to 1: 0.1234 gives "12.3 %".
std::string percent(double share) {
    return fixed(share * 100, 1) + " %";
}

} // namespace

// Both bounds are included. With lengths {2: 3, 3: 5, 4: 2} and 10 answers, the range 3 to 4 gives
// 7 / 10 = 0.7. A level without answers gives 0 instead of dividing by zero.
double LevelStats::shareOfAnswers(int fromLetters, int toLetters) const {
    int n = 0;
    for (const auto& [len, count] : lengths)
        n += len >= fromLetters && len <= toLetters ? count : 0;
    return answers ? static_cast<double>(n) / answers : 0;
}

// Relies on mostRepeated having the largest count first, as contentLevelStats leaves it.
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
    // Keyed by the answer exactly as the dictionary spells it, spaces included. If two entries
    // share an answer, the later one's difficulty stands.
    std::unordered_map<std::string, int> difficulty;
    for (const auto& e : dict.entries)
        difficulty[e.answer] = e.difficulty;
    std::vector<LevelStats> out;
    for (const auto& level : data.level) {
        LevelStats s;
        double sum = 0;
        // The mean is divided by this count and not by s.answers, since answers without a
        // difficulty add nothing to the sum.
        int known = 0;
        std::map<std::string, int> gridsWith;
        for (const auto& g : level.chabaka) {
            // The bounds start at 0, which std::min would keep for good, so the first grid seeds
            // them. The test must come before the grid is counted.
            if (s.grids == 0) {
                s.minColumns = s.maxColumns = g.HorizontalCareaux;
                s.minRows = s.maxRows = g.VerticalCareaux;
            }
            ++s.grids;
            s.minColumns = std::min(s.minColumns, g.HorizontalCareaux);
            s.maxColumns = std::max(s.maxColumns, g.HorizontalCareaux);
            s.minRows = std::min(s.minRows, g.VerticalCareaux);
            s.maxRows = std::max(s.maxRows, g.VerticalCareaux);
            std::set<std::string> inGrid;
            for (size_t j = 0; j < g.Answer.size(); ++j) {
                const std::string& a = g.Answer[j];
                // A picture is its own clue: its answer is the thing drawn.
                const bool picture = j < g.Question.size() && isPictureClue(g.Question[j]);
                ++s.answers;
                ++s.lengths[lettersOf(a)];
                inGrid.insert(a);
                // The comparisons add 1 or 0. A two-letter answer of difficulty 1 enters the mean
                // but is not counted as easy.
                if (auto it = difficulty.find(a); it != difficulty.end())
                    sum += it->second, ++known, s.rareAnswers += it->second >= 5,
                        s.easyAnswers += it->second <= 1 && lettersOf(a) > 2 && !picture;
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
        s.meanDifficulty = known ? sum / known : 0;
        // gridsWith is ordered by answer and the sort is stable, so ties stay in that order and
        // the three kept do not vary between runs.
        s.mostRepeated.assign(gridsWith.begin(), gridsWith.end());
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
        "| level | grids | size | mean difficulty | easy / rare answers "
        "| answers: 2 / 3 / 4 / 5 / 6+ letters | most repeated (grids) | filler | crossed |\n"
        "|---|---|---|---|---|---|---|---|---|\n";
    for (size_t l = 0; l < levels.size(); ++l) {
        const auto& s = levels[l];
        // Columns and rows have separate bounds: grids of 9 x 12 and 11 x 8 show as "9 x 8 to 11 x
        // 12", a size neither of them has.
        std::string size = std::to_string(s.minColumns) + " x " + std::to_string(s.minRows);
        if (s.minColumns != s.maxColumns || s.minRows != s.maxRows)
            size += " to " + std::to_string(s.maxColumns) + " x " + std::to_string(s.maxRows);
        std::string lengths;
        // The first pair spells out its type so that the list's type can be deduced. One-letter
        // answers fall in no range yet count in the divisor, and each share is rounded by itself,
        // so a row need not add up to 100.
        for (auto [from, to] : {std::pair{2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, kMaxAnswerLetters}})
            lengths += (lengths.empty() ? "" : " / ") + fixed(s.shareOfAnswers(from, to) * 100, 0);
        lengths += " %";
        std::string repeated;
        for (const auto& [answer, grids] : s.mostRepeated)
            repeated += (repeated.empty() ? "" : ", ") + answer + " " + std::to_string(grids);
        // These cells must keep the order of the header columns above. The level shown is the
        // index in the vector, from 0.
        t += "| " + std::to_string(l) + " | " + std::to_string(s.grids) + " | " + size + " | " +
             fixed(s.meanDifficulty, 2) + " | " + std::to_string(s.easyAnswers) + " / " +
             std::to_string(s.rareAnswers) + " | " + lengths + " | " + repeated + " | " +
             percent(s.fillerShare()) + " | " + percent(s.crossedShare()) + " |\n";
    }
    return t;
}

ContentFigures contentFigures(const ChabakaData& data) {
    ContentFigures f;
    ClueFitter fitter;
    std::map<std::pair<std::string, std::string>, int> pairGrids;
    std::map<std::string, std::set<std::string>> cluesOf;
    std::map<std::string, int> answerGrids;
    // Cut clues and giveaways share these 12 places in the order they are met; the counters go on
    // once the list is full.
    auto example = [&f](std::string text) {
        if (f.examples.size() < 12)
            f.examples.push_back(std::move(text));
    };
    for (size_t l = 0; l < data.level.size(); ++l) {
        for (const auto& g : data.level[l].chabaka) {
            ++f.grids;
            const std::string where =
                "level " + std::to_string(l) + " grid " + std::to_string(g.Number);
            // Parts of each clue's cell, in clue order.
            std::vector<int> parts;
            // Each clue gets the number of clues in its cell: the codes A, C give 1, 3, 3, 3.
            for (const auto& code : g.TypeCareau) {
                const int n = code == "A" ? 1 : code == "B" ? 2 : code == "C" ? 3 : 0;
                parts.insert(parts.end(), static_cast<size_t>(n), n);
            }
            std::set<std::pair<std::string, std::string>> inGrid;
            std::set<std::string> answersInGrid;
            const size_t n = std::min(g.Question.size(), g.Answer.size());
            for (size_t j = 0; j < n; ++j) {
                const std::string& q = g.Question[j];
                answersInGrid.insert(g.Answer[j]);
                // A picture is a clue of its own for its answer, not a text
                // that can be cut or give an answer away.
                if (isPictureClue(q)) {
                    cluesOf[g.Answer[j]].insert(q);
                    continue;
                }
                ++f.clues;
                inGrid.emplace(q, g.Answer[j]);
                cluesOf[g.Answer[j]].insert(q);
                // A clue past the end of parts is not tested, and none is while the fitter is not
                // ready, which leaves cluesCut at 0.
                if (j < parts.size() && fitter.ready() &&
                    !fitter.fits(q, g.HorizontalCareaux, parts[j])) {
                    ++f.cluesCut;
                    example(where + ": cut: " + q);
                }
                bool given = false;
                // Stops at the first answer given away, so a clue holding two of them adds one
                // giveaway, not two.
                for (size_t k = 0; k < n && !given; ++k) {
                    if (k == j || !clueNamesAnswer(q, g.Answer[k]))
                        continue;
                    given = true;
                    // Looked at from the lower-numbered clue only, so the same pair is not counted
                    // again when the outer loop reaches clue k.
                    if (k > j && clueNamesAnswer(g.Question[k], g.Answer[j]))
                        ++f.mirroredPairs;
                    example(where + ": gives " + g.Answer[k] + " away: " + q);
                }
                f.giveaways += given;
            }
            for (const auto& p : inGrid)
                ++pairGrids[p];
            for (const auto& a : answersInGrid)
                ++answerGrids[a];
        }
    }
    f.distinctPairs = static_cast<int>(pairGrids.size());
    // The strict comparison keeps the first of equally repeated pairs in map order, which is by
    // clue text and then by answer.
    for (const auto& [pair, grids] : pairGrids) {
        if (grids > f.mostRepeatedPairGrids) {
            f.mostRepeatedPairGrids = grids;
            f.mostRepeatedClue = pair.first;
            f.mostRepeatedAnswer = pair.second;
        }
    }
    // With 500 grids and a share of 0.02 the limit is 10, so an answer needs 11 grids to count.
    // Its clues are gathered over all levels, picture clues included.
    for (const auto& [answer, grids] : answerGrids) {
        if (grids <= f.oftenShare * f.grids)
            continue;
        ++f.oftenAnswers;
        f.oftenWithOneClue += cluesOf[answer].size() <= 1;
    }
    return f;
}

std::string formatContentFigures(const ContentFigures& f) {
    // Without text clues there is nothing to divide by, and the percentage is left out.
    const auto share = [&f](int n) {
        return f.clues ? " (" + percent(static_cast<double>(n) / f.clues) + ")" : std::string();
    };
    std::string t;
    t += "grids: " + std::to_string(f.grids) + ", clues: " + std::to_string(f.clues) + "\n";
    t +=
        "clues cut at the default window: " + std::to_string(f.cluesCut) + share(f.cluesCut) + "\n";
    t += "giveaways (a clue holding another answer of its grid): " + std::to_string(f.giveaways) +
         ", of them pairs naming each other: " + std::to_string(f.mirroredPairs) + "\n";
    t += "distinct clue/answer pairs: " + std::to_string(f.distinctPairs) + "\n";
    t += "most repeated pair: " +
         (f.mostRepeatedPairGrids
              ? f.mostRepeatedAnswer + " \"" + f.mostRepeatedClue + "\" in " +
                    std::to_string(f.mostRepeatedPairGrids) + " grids (" +
                    percent(f.grids ? static_cast<double>(f.mostRepeatedPairGrids) / f.grids : 0) +
                    ")"
              : std::string("none")) +
         "\n";
    t += "answers in more than " + fixed(f.oftenShare * 100, 0) +
         " % of the grids: " + std::to_string(f.oftenAnswers) +
         ", shown with one clue only: " + std::to_string(f.oftenWithOneClue) + "\n";
    for (const auto& e : f.examples)
        t += "  " + e + "\n";
    return t;
}

} // namespace chabaka::content
