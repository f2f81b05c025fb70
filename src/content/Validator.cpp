/*
 * Checks grids against the rules for their cells, pictures, clues and answers, and collects a text
 * for each fault instead of stopping at the first. findContentFaults checks the level sizes and
 * calls findGridFaults for each grid, which runs its own checks and then merges in those of
 * findLayoutFaults. Both grid checks begin with sizeFault and give up if it fails, because later
 * steps index the cells by width and height. validateGrid and validateContent pass the lists to
 * toStatus, which logs them and makes one Status.
 */
#include "content/Validator.h"

#include "content/ClueWords.h"

#include "content/Dictionary.h"
#include "core/CellKinds.h"
#include "platform/device/Log.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace chabaka::content {

namespace {

// The sum over a grid's cells is the number of entries its clue arrays should have: cells A, B and
// C together call for 1 + 2 + 3 = 6. Any other code holds no clue.
int cluesOfCode(std::string_view code) {
    if (code == "A" || code == "QNA" || code == "QNAA" || code == "QNB" || code == "QNBB")
        return 1;
    if (code == "B")
        return 2;
    if (code == "C")
        return 3;
    return 0;
}

// Keeps empty pieces, so a doubled, leading or trailing space shows up as an empty token: "12  13"
// gives "12", "" and "13". An empty string gives one empty token, not an empty list.
std::vector<std::string> splitSingleSpaces(std::string_view s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(' ', start);
        out.emplace_back(s.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos)
            return out;
        start = at + 1;
    }
}

// Nine digits at most keep the value at or below 999999999, so the later std::stoul cannot
// overflow. Signs and empty tokens are refused; leading zeros pass.
bool isDecimal(std::string_view t) {
    if (t.empty() || t.size() > 9)
        return false;
    for (char c : t) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Logs each fault on its own line and joins them with newlines into one failure. An empty list
// gives a default Status and logs nothing.
Status toStatus(const std::vector<std::string>& faults) {
    if (faults.empty())
        return Status();
    std::string all;
    for (const auto& f : faults) {
        log::error("content: " + f);
        all += (all.empty() ? "" : "\n") + f;
    }
    return Status::failure(all);
}

} // namespace

// The empty test comes first because two empty strings would otherwise compare equal and count as
// a match. contentFigures uses this same test, so its giveaways follow the rule applied here.
bool clueNamesAnswer(std::string_view clue, std::string_view answer) {
    if (clue.empty() || answer.empty())
        return false;
    return clue == answer || clueHoldsAnswer(clue, answer);
}

namespace {

// The size and the cell count, which every other rule relies on.
std::optional<std::string> sizeFault(const Chabaka& g) {
    const int W = g.HorizontalCareaux, H = g.VerticalCareaux;
    if (W <= 0 || H <= 0)
        return "size " + std::to_string(W) + " x " + std::to_string(H) + " is not positive";
    // Both sides are known to be positive here, so the casts cannot turn a negative size into a
    // huge one.
    const size_t cells = static_cast<size_t>(W) * static_cast<size_t>(H);
    if (g.TypeCareau.size() != cells)
        return "TypeCareau has " + std::to_string(g.TypeCareau.size()) + " cells, expected " +
               std::to_string(W) + " x " + std::to_string(H) + " = " + std::to_string(cells);
    return std::nullopt;
}

} // namespace

// The looser of the two grid checks: it reads no answers, accepts fewer url entries than pictures
// and does not look at the other cells of a picture's block. Its fault texts must stay word for
// word those of findGridFaults, which drops duplicates by comparing strings.
std::vector<std::string> findLayoutFaults(const Chabaka& g, std::string_view gridName) {
    std::vector<std::string> faults;
    const std::string name(gridName);
    auto fault = [&](const std::string& text) { faults.push_back(name + ": " + text); };
    if (auto bad = sizeFault(g)) {
        fault(*bad);
        return faults;
    }
    const int W = g.HorizontalCareaux, H = g.VerticalCareaux;
    const size_t cells = static_cast<size_t>(W) * static_cast<size_t>(H);
    size_t clues = 0, pictures = 0;
    for (size_t i = 0; i < cells; ++i) {
        clues += static_cast<size_t>(cluesOfCode(g.TypeCareau[i]));
        if (g.TypeCareau[i] != "S")
            continue;
        ++pictures;
        // Cells are numbered row by row from 0. On an 8 x 6 grid, cell 15 is row 1, column 7, the
        // last column, so a picture there has no room for its right half.
        const size_t row = i / static_cast<size_t>(W), col = i % static_cast<size_t>(W);
        if (row + 1 >= static_cast<size_t>(H) || col + 1 >= static_cast<size_t>(W))
            fault("picture " + std::to_string(pictures) + " at cell " + std::to_string(i) +
                  ": its 2x2 block leaves the grid");
    }
    // Walks the clues that the cell codes call for, so entries beyond that number are not looked
    // at here.
    for (size_t j = 0; j < clues; ++j) {
        const std::string question = j < g.Question.size() ? g.Question[j] : std::string();
        std::string where = "clue " + std::to_string(j);
        if (!question.empty())
            where += " \"" + question + "\"";
        if (j >= g.Question.size()) {
            fault(where + ": no question");
            continue;
        }
        if (j >= g.CareauxToUse.size()) {
            fault(where + ": no CareauxToUse entry");
            continue;
        }
        // The tokens only have to be numbers at this point; whether they name letter cells is left
        // to findGridFaults.
        const auto tokens = splitSingleSpaces(g.CareauxToUse[j]);
        for (size_t t = 0; t < tokens.size(); ++t)
            if (!isDecimal(tokens[t]))
                fault(where + ": CareauxToUse \"" + g.CareauxToUse[j] + "\": token " +
                      std::to_string(t + 1) + " \"" + tokens[t] + "\" is not a number");
    }
    // PhotosNames is compared with the url entries, not with the picture cells: 3 pictures with 1
    // url and 1 name pass here but not in findGridFaults.
    if (g.url.size() > pictures)
        fault(std::to_string(pictures) + " picture cells but " + std::to_string(g.url.size()) +
              " url entries");
    else if (g.PhotosNames.size() < g.url.size())
        fault(std::to_string(pictures) + " picture cells but " +
              std::to_string(g.PhotosNames.size()) + " PhotosNames entries");
    for (size_t k = 0; k < g.url.size() && k < g.PhotosNames.size(); ++k)
        if (g.PhotosNames[k].find('-') == std::string::npos)
            fault("picture " + std::to_string(k + 1) + ": PhotosNames \"" + g.PhotosNames[k] +
                  "\" has no \"-\"");
    return faults;
}

// Adds the rules on answers, crossings and exact counts. The steps build on each other: cell kinds
// first, then picture blocks, then the path of each clue, and last the checks that need all paths,
// such as letter cells without an answer.
std::vector<std::string> findGridFaults(const Chabaka& g, std::string_view gridName) {
    std::vector<std::string> faults;
    const std::string name(gridName);
    auto fault = [&](const std::string& text) { faults.push_back(name + ": " + text); };
    if (auto bad = sizeFault(g)) {
        fault(*bad);
        return faults;
    }
    const int W = g.HorizontalCareaux, H = g.VerticalCareaux;
    const size_t cells = static_cast<size_t>(W) * static_cast<size_t>(H);

    // Cell kinds: clue count, letter cells, picture blocks.
    int clueCount = 0;
    std::vector<bool> isLetter(cells, false);
    std::vector<int> pictureCells;
    // Index into pictureCells of the picture that claimed each cell, or -1. Messages add 1 because
    // pictures are numbered from 1 there.
    std::vector<int> blockOwner(cells, -1);
    for (size_t i = 0; i < cells; ++i) {
        const auto& code = g.TypeCareau[i];
        clueCount += cluesOfCode(code);
        isLetter[i] = cellKindOf(code).category == CellCategory::Reponce;
        if (code == "s" || code == "s2")
            fault("cell " + std::to_string(i) + ": lower-case picture code \"" + code +
                  "\" is a letter cell to the builder but not to a new progress record");
        if (code == "S")
            pictureCells.push_back(static_cast<int>(i));
    }
    for (size_t k = 0; k < pictureCells.size(); ++k) {
        const int i = pictureCells[k];
        const int row = i / W, col = i % W;
        const std::string where =
            "picture " + std::to_string(k + 1) + " at cell " + std::to_string(i);
        if (row + 1 >= H || col + 1 >= W) {
            fault(where + ": its 2x2 block leaves the grid");
            continue;
        }
        // An "S" cell is the top left of its block. With W = 10 and the picture at cell 23, the
        // other three are 24, 33 and 34.
        for (int other : {i + 1, i + W, i + W + 1}) {
            if (g.TypeCareau[other] != "S2")
                fault(where + ": cell " + std::to_string(other) + " of its block is \"" +
                      g.TypeCareau[other] + "\", expected \"S2\"");
            else if (blockOwner[other] >= 0)
                fault(where + ": cell " + std::to_string(other) + " already belongs to picture " +
                      std::to_string(blockOwner[other] + 1));
            else
                blockOwner[other] = static_cast<int>(k);
        }
    }
    // Must follow the loop above, which has by now claimed the cells of each block that fits. A
    // picture rejected at the edge claims nothing, so any "S2" cells meant for it are reported
    // here as well.
    for (size_t i = 0; i < cells; ++i) {
        if (g.TypeCareau[i] == "S2" && blockOwner[i] < 0)
            fault("cell " + std::to_string(i) + ": \"S2\" outside any picture block");
    }
    const size_t pictures = pictureCells.size();
    if (pictures > 5)
        fault(std::to_string(pictures) + " pictures, at most 5 can be linked to clues");
    if (g.url.size() != pictures)
        fault(std::to_string(pictures) + " picture cells but " + std::to_string(g.url.size()) +
              " url entries");
    if (g.PhotosNames.size() != pictures)
        fault(std::to_string(pictures) + " picture cells but " +
              std::to_string(g.PhotosNames.size()) + " PhotosNames entries");
    for (size_t k = 0; k < g.url.size(); ++k) {
        if (g.url[k].empty())
            fault("picture " + std::to_string(k + 1) + ": empty url");
    }
    for (size_t k = 0; k < g.PhotosNames.size(); ++k) {
        const auto& pn = g.PhotosNames[k];
        // The separator and dot tests apply to the cache name, not to the whole PhotosNames entry,
        // since a separator or ".." in a file name can lead out of its folder.
        const auto cache = pictureCacheName(pn);
        const std::string where =
            "picture " + std::to_string(k + 1) + ": PhotosNames \"" + pn + "\"";
        if (pn.find('-') == std::string::npos)
            fault(where + " has no \"-\"");
        else if (cache.empty())
            fault(where + " names no cache file");
        else if (cache.find('/') != std::string::npos || cache.find('\\') != std::string::npos ||
                 cache == "." || cache == "..")
            fault(where + " names a cache file outside the data folder");
    }

    // Clue arrays.
    const size_t n = static_cast<size_t>(clueCount);
    if (g.Question.size() != n || g.Answer.size() != n || g.CareauxToUse.size() != n)
        fault("clue cells hold " + std::to_string(n) + " clues but there are " +
              std::to_string(g.Question.size()) + " Question, " + std::to_string(g.Answer.size()) +
              " Answer and " + std::to_string(g.CareauxToUse.size()) + " CareauxToUse entries");
    // Takes the longest of the four counts so that surplus entries are checked too. Any of the
    // arrays may therefore be shorter than j, which is why each access below tests its size first.
    const size_t clues = std::max({n, g.Question.size(), g.Answer.size(), g.CareauxToUse.size()});

    // State shared by all clues: the letter placed in each cell, the last clue that placed it, and
    // whether any clue did. It makes crossings comparable and leaves unused letter cells visible
    // at the end.
    std::vector<char32_t> letterAt(cells, 0);
    std::vector<int> letterFrom(cells, -1);
    std::vector<bool> used(cells, false);
    std::map<std::string, size_t> answers;
    std::map<int, size_t> pictureClue;
    for (size_t j = 0; j < clues; ++j) {
        const std::string question = j < g.Question.size() ? g.Question[j] : std::string();
        std::string where = "clue " + std::to_string(j);
        if (!question.empty())
            where += " \"" + question + "\"";
        auto clueFault = [&](const std::string& text) { fault(where + ": " + text); };
        if (j >= g.Question.size() || question.empty())
            clueFault("no question");
        if (j >= g.Answer.size() || g.Answer[j].empty()) {
            clueFault("no answer");
            continue;
        }
        if (j >= g.CareauxToUse.size()) {
            clueFault("no CareauxToUse entry");
            continue;
        }
        // Goes on to 9, past the 5 pictures that can be linked, so that a clue naming picture 7 in
        // a grid of 2 is reported. The map keeps the first clue of each picture, and a later one
        // is the fault.
        for (int k = 1; k <= 9; ++k) {
            if (question == pictureClueText(k)) {
                if (k > static_cast<int>(pictures))
                    clueFault("names picture " + std::to_string(k) + " of " +
                              std::to_string(pictures));
                else if (!pictureClue.emplace(k, j).second)
                    clueFault("picture " + std::to_string(k) + " already has clue " +
                              std::to_string(pictureClue[k]));
            }
        }
        // Spaces take no cell, so they are dropped before letters are matched with cells. The key
        // is built from the same letters, which makes "AB C" and "ABC" the same answer.
        std::u32string letters;
        for (char32_t cp : utf8::decode(g.Answer[j])) {
            if (cp != U' ')
                letters.push_back(cp);
        }
        std::string key = utf8::encode(letters);
        if (auto [it, fresh] = answers.emplace(key, j); !fresh)
            clueFault("answer \"" + g.Answer[j] + "\" already answers clue " +
                      std::to_string(it->second));

        auto tokens = splitSingleSpaces(g.CareauxToUse[j]);
        std::vector<int> path;
        bool tokensOk = true;
        for (size_t t = 0; t < tokens.size(); ++t) {
            if (!isDecimal(tokens[t])) {
                clueFault("CareauxToUse \"" + g.CareauxToUse[j] + "\": token " +
                          std::to_string(t + 1) + " \"" + tokens[t] + "\" is not a number");
                tokensOk = false;
                continue;
            }
            // The bound is tested before isLetter is indexed. A bad token does not end the loop,
            // so one pass reports all bad tokens of the clue.
            const size_t cell = std::stoul(tokens[t]);
            if (cell >= cells || !isLetter[cell]) {
                clueFault("CareauxToUse \"" + g.CareauxToUse[j] + "\": cell " + tokens[t] +
                          " is not a letter cell");
                tokensOk = false;
                continue;
            }
            path.push_back(static_cast<int>(cell));
        }
        // Leaving here, or on the length mismatch below, marks no cell as used, so the clue's
        // cells may also be reported at the end as belonging to no answer.
        if (!tokensOk)
            continue;
        if (path.size() != letters.size()) {
            clueFault("CareauxToUse names " + std::to_string(path.size()) + " cells for the " +
                      std::to_string(letters.size()) + " letters of \"" + g.Answer[j] + "\"");
            continue;
        }
        // Holds the cells of this answer only. Sharing a cell with another answer is a crossing,
        // but an answer may not pass through the same cell twice.
        std::set<int> named;
        for (size_t p = 0; p < path.size(); ++p) {
            const int cell = path[p];
            if (!named.insert(cell).second) {
                clueFault("cell " + std::to_string(cell) + " is named twice");
                continue;
            }
            // On a clash the earlier letter stays, so later clues are still compared with it. If
            // clue 0 put "A" in cell 12 and clue 3 brings "E", the fault names clue 0 and "A"
            // remains.
            if (used[cell] && letterAt[cell] != letters[p]) {
                clueFault("letter \"" + utf8::encode(letters[p]) + "\" at cell " +
                          std::to_string(cell) + " crosses \"" + utf8::encode(letterAt[cell]) +
                          "\" of clue " + std::to_string(letterFrom[cell]));
                continue;
            }
            used[cell] = true;
            letterAt[cell] = letters[p];
            letterFrom[cell] = static_cast<int>(j);
        }
    }
    // A clue that holds another answer of the grid gives that answer away;
    // two clues that hold each other's answers are one fault.
    const size_t answered = std::min(g.Question.size(), g.Answer.size());
    auto isPicture = [](const std::string& q) {
        for (int k = 1; k <= 5; ++k) {
            if (q == pictureClueText(k))
                return true;
        }
        return false;
    };
    // Compares each text clue with each answer of the grid, so the work grows with the square of
    // the clue count. Picture clues are skipped as q, but their answers are still looked for in
    // the other clues.
    for (size_t j = 0; j < answered; ++j) {
        const std::string& q = g.Question[j];
        if (isPicture(q))
            continue;
        if (clueHoldsOwnAnswer(q, g.Answer[j]))
            fault("clue " + std::to_string(j) + " \"" + q + "\": holds its own answer \"" +
                  g.Answer[j] + "\"");
        for (size_t k = 0; k < answered; ++k) {
            if (k == j || !clueNamesAnswer(q, g.Answer[k]))
                continue;
            // Both directions get here, once as (j, k) and once as (k, j). Only the one with j < k
            // reports, and the continue keeps the other from adding a one-sided fault.
            if (clueNamesAnswer(g.Question[k], g.Answer[j])) {
                if (j < k)
                    fault("clues " + std::to_string(j) + " \"" + q + "\" and " + std::to_string(k) +
                          " \"" + g.Question[k] + "\": name each other's answers \"" + g.Answer[k] +
                          "\" and \"" + g.Answer[j] + "\"");
                continue;
            }
            fault("clue " + std::to_string(j) + " \"" + q + "\": holds the answer \"" +
                  g.Answer[k] + "\" of clue " + std::to_string(k));
        }
    }
    // Stops at 5 because a larger number of pictures already has a fault of its own; the extra
    // ones would only repeat it.
    for (size_t k = 1; k <= std::min<size_t>(pictures, 5); ++k) {
        if (!pictureClue.count(static_cast<int>(k)))
            fault("picture " + std::to_string(k) + " has no clue \"" +
                  pictureClueText(static_cast<int>(k)) + "\"");
    }
    // Counts from isLetter, so the two counting functions are held to the same cells the paths
    // were checked against.
    int letterCells = 0;
    for (size_t i = 0; i < cells; ++i) {
        if (!isLetter[i])
            continue;
        ++letterCells;
        if (!used[i])
            fault("letter cell " + std::to_string(i) + " belongs to no answer");
    }
    if (countLetterCells(g) != letterCells || countSetupLetterCells(g) != letterCells)
        fault("letter count " + std::to_string(countLetterCells(g)) + " (progress set-up " +
              std::to_string(countSetupLetterCells(g)) + ") differs from the " +
              std::to_string(letterCells) + " letter cells");
    // The builder's faults first, each once: both checks word them alike.
    std::vector<std::string> all = findLayoutFaults(g, gridName);
    // Compares whole texts, grid name included, so a fault found by both checks appears once, in
    // its findLayoutFaults place. The texts are moved out, and faults is not used afterwards.
    for (std::string& f : faults)
        if (std::find(all.begin(), all.end(), f) == all.end())
            all.push_back(std::move(f));
    return all;
}

// Grids are named by their positions from 0, as in "level 2 grid 17", and not by their Number
// field.
std::vector<std::string> findContentFaults(const ChabakaData& data, ContentRules rules) {
    std::vector<std::string> faults;
    if (data.level.empty())
        faults.push_back("content has no level");
    for (size_t l = 0; l < data.level.size(); ++l) {
        const auto& grids = data.level[l].chabaka;
        const bool last = l + 1 == data.level.size();
        if (rules.requireFullLevels) {
            // The last level needs 3 grids and each level before it 101. Content with a single
            // level counts as its own last level and needs only 3.
            const size_t need = last ? 3 : 101;
            if (grids.size() < need)
                faults.push_back("level " + std::to_string(l) + ": " +
                                 std::to_string(grids.size()) + " grids, at least " +
                                 std::to_string(need) + " needed");
        }
        for (size_t c = 0; c < grids.size(); ++c) {
            auto more = findGridFaults(grids[c],
                                       "level " + std::to_string(l) + " grid " + std::to_string(c));
            faults.insert(faults.end(), more.begin(), more.end());
        }
    }
    return faults;
}

Status validateGrid(const Chabaka& grid, std::string_view gridName) {
    return toStatus(findGridFaults(grid, gridName));
}

Status validateContent(const ChabakaData& data, ContentRules rules) {
    return toStatus(findContentFaults(data, rules));
}

} // namespace chabaka::content
