#include "content/Constructor.h"

#include "content/ClueFit.h"
#include "content/ClueWords.h"
#include "content/Pictures.h"
#include "content/Validator.h"
#include "core/CellKinds.h"
#include "platform/device/Log.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <tuple>
#include <unordered_map>

namespace chabaka::content {

namespace {

// ---- Arrows ----------------------------------------------------------------
//
// How a clue reaches the first letter of its answer, as the letter-cell codes
// the constructor writes say it (cells fill rows from the left; answers run
// right to left or downwards):
//
//   arrow  clue cell            answer runs   first-letter code
//   L      to the right         left          "L1" "L2" "L3" (part of the clue cell)
//   LD     to the right         down          "LD1" "LD2" "LD3"
//   RD     to the left          down          "RD1" "RD2" "RD3"
//   D      above                down          "D"
//   DL     above                left          "DL"
//
// A first letter of two answers joins both codes: "D-L1" "D-L2" "D-L3",
// "L1-LD2" "L1-LD3" "LD1-L2" "LD1-L3", "DL-LD2". Other pairs have no cell art,
// so layouts that need them are rejected. The part is the clue's place in its
// cell: 2 for a one-clue cell, 1 and 3 for a two-clue cell, 1 2 3 for three.
enum class Arrow { L, LD, RD, D, DL };

// Order of the clues inside one clue cell, top to bottom: arrows that leave
// its left side, then its right side, then its bottom.
int arrowRank(Arrow a) {
    switch (a) {
    case Arrow::L:
        return 0;
    case Arrow::LD:
        return 1;
    case Arrow::RD:
        return 2;
    case Arrow::DL:
        return 3;
    case Arrow::D:
        return 4;
    }
    return 5;
}

std::string singleCode(Arrow a, int part) {
    const std::string p = std::to_string(part);
    switch (a) {
    case Arrow::L:
        return "L" + p;
    case Arrow::LD:
        return "LD" + p;
    case Arrow::RD:
        return "RD" + p;
    case Arrow::D:
        return "D";
    case Arrow::DL:
        return "DL";
    }
    return {};
}

// The code of a cell that starts one horizontal and one vertical answer, or
// empty when no template shows that pair.
std::string pairCode(Arrow h, int hp, Arrow v, int vp) {
    if (h == Arrow::L && v == Arrow::D)
        return "D-L" + std::to_string(hp);
    if (h == Arrow::L && v == Arrow::LD) {
        if (hp == 1 && (vp == 2 || vp == 3))
            return "L1-LD" + std::to_string(vp);
        if (vp == 1 && (hp == 2 || hp == 3))
            return "LD1-L" + std::to_string(hp);
    }
    if (h == Arrow::DL && v == Arrow::LD && vp == 2)
        return "DL-LD2";
    return {};
}

// ---- Layout ----------------------------------------------------------------

enum Kind : uint8_t { Letter, Block, Pict };

struct Slot {
    int start = 0, step = 0, len = 0; // cells start + k * step, in answer order
    int clueCell = -1;
    Arrow arrow = Arrow::L;
    int part = 2;
    int forcedWord = -1; // picture answer: index into the word list
    int cell(int k) const { return start + k * step; }
};

// A block pattern and what follows from it. The buffers are kept between
// derivations: the layout search derives thousands of patterns per grid.
struct Layout {
    int W = 0, H = 0;
    std::vector<Kind> kind;
    std::vector<Slot> slots;
    std::vector<std::string> codes;            // only after a full derivation
    std::vector<std::array<int, 4>> clueSlots; // per cell: slots clued there, in clue order
    std::vector<int> clueCount;
    std::vector<uint8_t> inH, inV;
    std::vector<int> hStart, vStart;
    int failures = 0; // answers with no clue place or no template
    int fillers = 0;
    int singles = 0; // letter cells in only one answer
    int uncovered = 0;
    int blocks = 0;
    double shape = 0; // penalty for run lengths
    int twoSlots = 0, longSlots = 0;
    // What the grid asks of its runs: the share of answers of two letters at
    // most and of six or more at least, in percent.
    int maxTwoPercent = 100, minLongPercent = 0;
};

constexpr int kLongAnswer = 6;

void derive(Layout& L, bool withCodes) {
    const int W = L.W, H = L.H, N = W * H;
    L.slots.clear();
    L.failures = L.fillers = L.singles = L.uncovered = L.blocks = 0;
    L.shape = 0;
    L.twoSlots = L.longSlots = 0;
    L.inH.assign(N, 0);
    L.inV.assign(N, 0);
    L.clueCount.assign(N, 0);
    L.clueSlots.resize(N);
    L.hStart.assign(N, -1);
    L.vStart.assign(N, -1);
    auto addSlot = [&](int start, int step, int len, std::vector<uint8_t>& in) {
        if (len < 2)
            return;
        if (len > kMaxAnswerLetters)
            L.failures += 1;
        // Three- and four-letter runs cross best; two-letter ones make a grid
        // of particles. The long answers a level asks for are weighed by the
        // shortfall (score): cheaper long runs fill a grid with them, and
        // such grids seldom fill.
        L.shape += len == 2   ? 1.2
                   : len == 3 ? 0.0
                   : len == 4 ? 0.1
                   : len == 5 ? 0.6
                              : 2.0 * (len - 4);
        L.twoSlots += len == 2;
        L.longSlots += len >= kLongAnswer;
        for (int k = 0; k < len; ++k)
            in[start + k * step] = 1;
        Slot s;
        s.start = start, s.step = step, s.len = len;
        L.slots.push_back(s);
    };
    for (int r = 0; r < H; ++r) {
        int len = 0;
        for (int c = W - 1; c >= -1; --c) {
            if (c >= 0 && L.kind[r * W + c] == Letter) {
                ++len;
                continue;
            }
            addSlot(r * W + c + len, -1, len, L.inH);
            len = 0;
        }
    }
    for (int c = 0; c < W; ++c) {
        int len = 0;
        for (int r = 0; r <= H; ++r) {
            if (r < H && L.kind[r * W + c] == Letter) {
                ++len;
                continue;
            }
            addSlot((r - len) * W + c, W, len, L.inV);
            len = 0;
        }
    }
    // Where each answer's clue sits.
    auto isBlock = [&](int i) { return L.kind[i] == Block; };
    for (size_t k = 0; k < L.slots.size(); ++k) {
        auto& s = L.slots[k];
        const int first = s.start, r = first / W, c = first % W;
        int clue = -1;
        if (s.step == -1) {
            if (c + 1 < W && isBlock(first + 1))
                clue = first + 1, s.arrow = Arrow::L;
            else if (r > 0 && isBlock(first - W))
                clue = first - W, s.arrow = Arrow::DL;
        } else {
            if (r > 0 && isBlock(first - W))
                clue = first - W, s.arrow = Arrow::D;
            else if (c + 1 < W && isBlock(first + 1))
                clue = first + 1, s.arrow = Arrow::LD;
            else if (c > 0 && isBlock(first - 1))
                clue = first - 1, s.arrow = Arrow::RD;
        }
        s.clueCell = clue;
        if (clue < 0) {
            ++L.failures;
        } else if (L.clueCount[clue] == 4) {
            ++L.failures;
        } else {
            L.clueSlots[clue][L.clueCount[clue]++] = static_cast<int>(k);
        }
        (s.step == -1 ? L.hStart : L.vStart)[first] = static_cast<int>(k);
    }
    // Clue order and parts inside each clue cell.
    if (withCodes)
        L.codes.assign(N, "");
    static constexpr int kParts[4][3] = {{0, 0, 0}, {2, 0, 0}, {1, 3, 0}, {1, 2, 3}};
    static constexpr const char* kClueCodes[] = {"KK", "A", "B", "C"};
    for (int i = 0; i < N; ++i) {
        if (L.kind[i] != Block)
            continue;
        ++L.blocks;
        int& n = L.clueCount[i];
        auto& list = L.clueSlots[i];
        if (n > 3) {
            L.failures += n - 3;
            n = 3;
        }
        std::sort(list.begin(), list.begin() + n, [&](int a, int b) {
            return arrowRank(L.slots[a].arrow) < arrowRank(L.slots[b].arrow);
        });
        for (int p = 0; p < n; ++p)
            L.slots[list[p]].part = kParts[n][p];
        if (n == 0)
            ++L.fillers;
        if (withCodes)
            L.codes[i] = kClueCodes[n];
    }
    // Crossings and first-letter codes.
    for (int i = 0; i < N; ++i) {
        if (L.kind[i] == Pict) {
            if (withCodes) {
                const bool topLeft =
                    (i < W || L.kind[i - W] != Pict) && (i % W == 0 || L.kind[i - 1] != Pict);
                L.codes[i] = topLeft ? "S" : "S2";
            }
            continue;
        }
        if (L.kind[i] != Letter)
            continue;
        if (!L.inH[i] && !L.inV[i])
            ++L.uncovered;
        else if (!L.inH[i] || !L.inV[i])
            ++L.singles;
        int h = L.hStart[i], v = L.vStart[i];
        if (h >= 0 && L.slots[h].clueCell < 0)
            h = -1;
        if (v >= 0 && L.slots[v].clueCell < 0)
            v = -1;
        if (h >= 0 && v >= 0) {
            auto code =
                pairCode(L.slots[h].arrow, L.slots[h].part, L.slots[v].arrow, L.slots[v].part);
            if (code.empty())
                ++L.failures;
            if (withCodes)
                L.codes[i] = code;
        } else if (withCodes && (h >= 0 || v >= 0)) {
            const auto& s = L.slots[h >= 0 ? h : v];
            L.codes[i] = singleCode(s.arrow, s.part);
        }
    }
}

// Answers past the two-letter share, or missing from the long share.
int lengthShortfall(const Layout& L) {
    const int n = static_cast<int>(L.slots.size());
    const int twoOver = std::max(0, L.twoSlots * 100 - L.maxTwoPercent * n);
    const int longUnder = std::max(0, L.minLongPercent * n - L.longSlots * 100);
    return (twoOver + 99) / 100 + (longUnder + 99) / 100;
}

double score(const Layout& L) {
    const int blocks = L.blocks;
    return L.failures * 1000.0 + L.uncovered * 50.0 + L.fillers * 8.0 + L.singles * 4.0 + L.shape +
           blocks * 0.35 + lengthShortfall(L) * 6.0;
}

using Rng = std::mt19937_64;

// A block pattern with every answer clued, few fillers and short runs, found
// by a local search over which cells are clue cells.
Layout makeLayout(int W, int H, bool picture, int maxTwoPercent, int minLongPercent, Rng& rng) {
    Layout L;
    L.W = W, L.H = H;
    L.maxTwoPercent = maxTwoPercent, L.minLongPercent = minLongPercent;
    L.kind.assign(W * H, Letter);
    std::vector<int> free;
    for (int r = 0; r < H; ++r) {
        for (int c = 0; c < W; ++c) {
            const int i = r * W + c;
            if (r == 0 || c == W - 1) {
                L.kind[i] = Block;
                if (c != W - 1 && r == 0)
                    free.push_back(i);
            } else if (picture && r >= H - 2 && c <= 1) {
                L.kind[i] = Pict; // bottom left: nothing runs into it
            } else {
                free.push_back(i);
                if (std::uniform_real_distribution<double>(0, 1)(rng) < 0.18)
                    L.kind[i] = Block;
            }
        }
    }
    derive(L, false);
    double current = score(L);
    Layout best = L;
    double bestScore = current;
    const int steps = 40 * W * H;
    std::uniform_int_distribution<size_t> pick(0, free.size() - 1);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int step = 0; step < steps; ++step) {
        const int i = free[pick(rng)];
        L.kind[i] = L.kind[i] == Block ? Letter : Block;
        derive(L, false);
        double s = score(L);
        const double temperature = 2.0 * (1.0 - static_cast<double>(step) / steps);
        if (s <= current || unit(rng) < std::exp((current - s) / std::max(temperature, 1e-3))) {
            current = s;
            if (s < bestScore) {
                bestScore = s;
                best = L;
            }
        } else {
            L.kind[i] = L.kind[i] == Block ? Letter : Block;
        }
    }
    derive(best, true);
    return best;
}

// ---- Words -----------------------------------------------------------------

struct Word {
    const DictEntry* entry;
    std::vector<int> letters; // letter indexes
    // A word easier than the pool, there only for the picture it names.
    bool pictureOnly = false;
};

bool isPictureAnswer(std::string_view answer) {
    for (const auto& p : pictureSubjects()) {
        if (p.answer == answer)
            return true;
    }
    return false;
}

// Candidate sets by length, position and letter, as bit sets over the words
// of that length.
struct WordIndex {
    std::unordered_map<char32_t, int> letterIndex;
    std::vector<char32_t> letters;
    std::array<std::vector<Word>, kMaxAnswerLetters + 1> words;
    // bits[len][pos * letterCount + letter] -> bit set over words[len]
    std::array<std::vector<std::vector<uint64_t>>, kMaxAnswerLetters + 1> bits;

    // For each entry, per clue, the entries whose answer that clue holds
    // (clueNamesAnswer); and for each entry, the (entry, clue) pairs that name
    // it. Almost all lists are empty.
    std::unordered_map<const DictEntry*, std::vector<std::vector<const DictEntry*>>> clueTargets;
    std::unordered_map<const DictEntry*, std::vector<std::pair<const DictEntry*, int>>> namedBy;
    // Whether each clue is drawn whole in a cell part, measured once per
    // entry, grid width and clues of the cell.
    mutable ClueFitter fitter;
    mutable std::map<std::tuple<const DictEntry*, int, int>, uint64_t> fitting;

    // Bit c set when clue c of e is drawn whole in a cell of `parts` clues
    // of a grid `columns` wide.
    uint64_t fitBits(const DictEntry* e, int columns, int parts) const {
        auto [it, fresh] = fitting.try_emplace({e, columns, parts}, 0);
        if (fresh) {
            for (size_t c = 0; c < e->clues.size() && c < 64; ++c)
                it->second |= fitter.fits(e->clues[c], columns, parts) ? uint64_t{1} << c : 0;
        }
        return it->second;
    }

    // Words up to maxDifficulty; below minDifficulty only two-letter ones,
    // which every grid needs a few of, and the pictures' words.
    WordIndex(const Dictionary& dict, int minDifficulty, int maxDifficulty) {
        // Clues are matched to answers through the words they come down to,
        // then confirmed by the full rule.
        std::unordered_map<std::string, std::vector<const DictEntry*>> byKey;
        for (const auto& e : dict.entries) {
            for (std::string& key : answerKeys(e.answer))
                byKey[std::move(key)].push_back(&e);
        }
        for (const auto& e : dict.entries) {
            for (size_t c = 0; c < e.clues.size(); ++c) {
                std::set<const DictEntry*> held;
                for (const std::string& word : textWords(e.clues[c])) {
                    for (const std::string& key : wordKeys(word)) {
                        auto it = byKey.find(key);
                        if (it == byKey.end())
                            continue;
                        for (const DictEntry* t : it->second) {
                            if (t != &e && clueNamesAnswer(e.clues[c], t->answer))
                                held.insert(t);
                        }
                    }
                }
                if (held.empty())
                    continue;
                auto& targets = clueTargets[&e];
                targets.resize(e.clues.size());
                for (const DictEntry* t : held) {
                    targets[c].push_back(t);
                    namedBy[t].emplace_back(&e, static_cast<int>(c));
                }
            }
        }
        for (const auto& e : dict.entries) {
            const size_t len = e.letters.size();
            if (e.difficulty > maxDifficulty || len < 2 || len > kMaxAnswerLetters ||
                (e.difficulty < minDifficulty && len > 2 && !isPictureAnswer(e.answer)))
                continue;
            Word w{&e, {}, e.difficulty < minDifficulty && len > 2};
            for (char32_t cp : e.letters) {
                auto [it, fresh] = letterIndex.emplace(cp, static_cast<int>(letters.size()));
                if (fresh)
                    letters.push_back(cp);
                w.letters.push_back(it->second);
            }
            words[len].push_back(std::move(w));
        }
        const size_t n = letters.size();
        for (size_t len = 2; len <= kMaxAnswerLetters; ++len) {
            const size_t blocks = (words[len].size() + 63) / 64;
            bits[len].assign(len * n, std::vector<uint64_t>(blocks, 0));
            for (size_t w = 0; w < words[len].size(); ++w) {
                for (size_t p = 0; p < len; ++p)
                    bits[len][p * n + words[len][w].letters[p]][w / 64] |= uint64_t{1} << (w % 64);
            }
        }
    }
};

using Uses = std::unordered_map<const DictEntry*, int>;

// How many grids of the content show each clue of the dictionary (keyed by
// the clue's text in its entry), and the most one clue may be shown in: a
// player who meets the same clue for the same answer grid after grid learns
// the pair, not the word.
struct PairUses {
    std::unordered_map<const std::string*, int> grids;
    int most = 1 << 30;

    bool full(const std::string* clue) const {
        auto it = grids.find(clue);
        return it != grids.end() && it->second >= most;
    }
};

// The plainest words of three letters or more: the ones a later level holds
// to fewer grids so that its answers grow harder.
bool isEasy(const DictEntry& e) {
    return e.difficulty <= 1 && e.letters.size() > 2;
}

class Filler {
public:
    // `uses` counts the grids of the level each entry is in already; entries
    // at `maxUses` are left out, easy ones (see LevelPlan) at `maxEasyUses`.
    Filler(const WordIndex& index, Layout& layout, double difficulty, const Uses* uses, int maxUses,
           int maxEasyUses, const PairUses* pairs, Rng& rng, long budget)
        : m_index(index), m_layout(layout), m_difficulty(difficulty), m_uses(uses),
          m_maxUses(maxUses), m_maxEasyUses(maxEasyUses), m_pairs(pairs), m_rng(rng),
          m_budget(budget) {
        m_cell.assign(layout.W * layout.H, -1);
        m_assigned.assign(layout.slots.size(), -1);
        m_cellSlots.assign(layout.W * layout.H, {});
        m_slotCells.resize(layout.slots.size());
        for (size_t k = 0; k < layout.slots.size(); ++k) {
            const auto& s = layout.slots[k];
            for (int p = 0; p < s.len; ++p) {
                m_slotCells[k].push_back(s.cell(p));
                m_cellSlots[s.cell(p)].push_back(static_cast<int>(k));
            }
        }
    }

    bool run() { return solve(0); }
    void limitFarWords(bool on) { m_limitFar = on; }
    int wordOf(size_t slot) const { return m_assigned[slot]; }
    // The clues the entry in `slot` can show: they name no answer of the
    // finished grid and, in a shared clue cell, fit their part.
    std::vector<const std::string*> freeClues(int slot) const {
        const DictEntry* e = m_index.words[lengthOf(slot)][m_assigned[slot]].entry;
        std::vector<const std::string*> out;
        for (size_t c = 0; c < e->clues.size(); ++c) {
            if (clueUsable(e, c, nullptr, partsOf(slot)))
                out.push_back(&e->clues[c]);
        }
        return out;
    }

private:
    size_t lengthOf(int slot) const { return m_layout.slots[slot].len; }

    // The candidate set of a slot under the letters placed so far.
    void candidates(int slot, std::vector<uint64_t>& out) const {
        const size_t len = lengthOf(slot);
        const auto& all = m_index.words[len];
        const size_t blocks = (all.size() + 63) / 64;
        out.assign(blocks, ~uint64_t{0});
        if (all.size() % 64)
            out.back() = (uint64_t{1} << (all.size() % 64)) - 1;
        const size_t n = m_index.letters.size();
        const auto& cells = m_slotCells[slot];
        for (size_t p = 0; p < len; ++p) {
            const int l = m_cell[cells[p]];
            if (l < 0)
                continue;
            const auto& b = m_index.bits[len][p * n + l];
            for (size_t i = 0; i < blocks; ++i)
                out[i] &= b[i];
        }
        const int forced = m_layout.slots[slot].forcedWord;
        if (forced >= 0) {
            const bool ok = (out[forced / 64] >> (forced % 64)) & 1;
            std::fill(out.begin(), out.end(), 0);
            if (ok)
                out[forced / 64] |= uint64_t{1} << (forced % 64);
        }
    }

    int count(int slot, std::vector<uint64_t>& scratch) const {
        candidates(slot, scratch);
        int n = 0;
        for (auto b : scratch)
            n += std::popcount(b);
        return n;
    }

    bool used(int slot, int w) const {
        const DictEntry* e = m_index.words[lengthOf(slot)][w].entry;
        return m_usedEntries.count(e) != 0;
    }

    // Clue c of e can be shown beside the placed answers and `extra`.
    bool clueFree(const DictEntry* e, size_t c, const DictEntry* extra) const {
        auto it = m_index.clueTargets.find(e);
        if (it == m_index.clueTargets.end())
            return true;
        for (const DictEntry* t : it->second[c]) {
            if (t == extra || m_usedEntries.count(t))
                return false;
        }
        return true;
    }

    // The clues sharing the slot's clue cell, its own included.
    int partsOf(int slot) const { return m_layout.clueCount[m_layout.slots[slot].clueCell]; }

    // A clue must be drawn whole in its part of the cell.
    bool clueUsable(const DictEntry* e, size_t c, const DictEntry* extra, int parts) const {
        if (c >= 64 || !((m_index.fitBits(e, m_layout.W, parts) >> c) & 1))
            return false;
        if (m_pairs && m_pairs->full(&e->clues[c]))
            return false;
        return clueFree(e, c, extra);
    }

    bool hasFreeClue(const DictEntry* e, const DictEntry* extra, int parts) const {
        for (size_t c = 0; c < e->clues.size(); ++c) {
            if (clueUsable(e, c, extra, parts))
                return true;
        }
        return false;
    }

    // Placing e leaves e and every placed entry a clue that names no answer of
    // the grid. A picture answer shows no dictionary clue of its own.
    bool cluesStayFree(int slot, const DictEntry* e) const {
        if (m_layout.slots[slot].forcedWord < 0 && !hasFreeClue(e, nullptr, partsOf(slot)))
            return false;
        auto it = m_index.namedBy.find(e);
        if (it == m_index.namedBy.end())
            return true;
        for (const auto& [other, clue] : it->second) {
            auto placed = m_slotOf.find(other);
            if (placed != m_slotOf.end() && !m_pictureEntries.count(other) &&
                !hasFreeClue(other, e, partsOf(placed->second)))
                return false;
        }
        return true;
    }

    bool solve(int depth) {
        if (--m_budget < 0)
            return false;
        // Most constrained open slot first.
        int best = -1, bestCount = 1 << 30;
        std::vector<uint64_t> scratch;
        for (size_t k = 0; k < m_layout.slots.size(); ++k) {
            if (m_assigned[k] >= 0)
                continue;
            int n = count(static_cast<int>(k), scratch);
            if (n < bestCount) {
                bestCount = n, best = static_cast<int>(k);
                if (n == 0)
                    return false;
            }
        }
        if (best < 0)
            return true;
        std::vector<uint64_t> set;
        candidates(best, set);
        std::vector<std::pair<double, int>> order;
        std::uniform_real_distribution<double> jitter(0, 1.6);
        const auto& words = m_index.words[lengthOf(best)];
        for (size_t i = 0; i < set.size(); ++i) {
            for (uint64_t b = set[i]; b; b &= b - 1) {
                const int w = static_cast<int>(i * 64 + std::countr_zero(b));
                const DictEntry* e = words[w].entry;
                if (used(best, w) || !cluesStayFree(best, e) ||
                    (words[w].pictureOnly && m_layout.slots[best].forcedWord != w))
                    continue;
                if (m_uses) {
                    // Words far from the level's difficulty fill only a
                    // few of its grids.
                    const bool far = m_limitFar && std::abs(e->difficulty - m_difficulty) > 1.5;
                    int most = far ? std::max(1, m_maxUses / 2) : m_maxUses;
                    if (isEasy(*e))
                        most = std::min(most, m_maxEasyUses);
                    auto it = m_uses->find(e);
                    if (it != m_uses->end() && it->second >= most)
                        continue;
                }
                order.emplace_back(2.0 * std::abs(e->difficulty - m_difficulty) + jitter(m_rng), w);
            }
        }
        std::sort(order.begin(), order.end());
        if (order.size() > kBranching)
            order.resize(kBranching);
        const auto& cells = m_slotCells[best];
        for (const auto& [key, w] : order) {
            std::vector<int> placed;
            for (size_t p = 0; p < cells.size(); ++p) {
                if (m_cell[cells[p]] < 0) {
                    m_cell[cells[p]] = words[w].letters[p];
                    placed.push_back(cells[p]);
                }
            }
            m_assigned[best] = w;
            m_usedEntries.insert(words[w].entry);
            m_slotOf[words[w].entry] = best;
            if (m_layout.slots[best].forcedWord >= 0)
                m_pictureEntries.insert(words[w].entry);
            // Forward check: every crossing slot must keep a candidate.
            bool alive = true;
            for (int c : placed) {
                for (int other : m_cellSlots[c]) {
                    if (other != best && m_assigned[other] < 0 && count(other, scratch) == 0) {
                        alive = false;
                        break;
                    }
                }
                if (!alive)
                    break;
            }
            if (alive && solve(depth + 1))
                return true;
            m_usedEntries.erase(words[w].entry);
            m_slotOf.erase(words[w].entry);
            m_pictureEntries.erase(words[w].entry);
            m_assigned[best] = -1;
            for (int c : placed)
                m_cell[c] = -1;
            if (m_budget < 0)
                return false;
        }
        return false;
    }

    static constexpr size_t kBranching = 40;
    const WordIndex& m_index;
    Layout& m_layout;
    double m_difficulty;
    const Uses* m_uses;
    int m_maxUses;
    int m_maxEasyUses;
    const PairUses* m_pairs;
    Rng& m_rng;
    long m_budget;
    bool m_limitFar = true;
    std::vector<int> m_cell;
    std::vector<int> m_assigned;
    std::vector<std::vector<int>> m_cellSlots;
    std::vector<std::vector<int>> m_slotCells;
    std::set<const DictEntry*> m_usedEntries;
    std::set<const DictEntry*> m_pictureEntries;
    std::unordered_map<const DictEntry*, int> m_slotOf;
};

int poolDifficulty(int difficulty) {
    return std::clamp(std::max(difficulty, 2), 2, 5);
}

// The clue shown for an entry, among those that name no other answer of the
// grid: easy grids take the first plain one (a grammatical clue only when
// there is no other), harder grids any. Both leave the clues `scarce` holds
// to the grids that need them while another one of the same kind is free.
const std::string& chooseClue(const std::vector<const std::string*>& clues, double difficulty,
                              const std::function<bool(const std::string&)>& scarce, Rng& rng) {
    std::vector<const std::string*> from;
    if (difficulty <= 2) {
        for (const std::string* c : clues) {
            if (!isGrammaticalClue(*c))
                from.push_back(c);
        }
        if (from.empty())
            return *clues.front();
        for (const std::string* c : from) {
            if (!scarce(*c))
                return *c;
        }
        return *from.front();
    }
    for (const std::string* c : clues) {
        if (!scarce(*c))
            from.push_back(c);
    }
    if (from.empty())
        from = clues;
    std::uniform_int_distribution<size_t> pick(0, from.size() - 1);
    return *from[pick(rng)];
}

Expected<Chabaka> buildWith(const WordIndex& index, const BuildOptions& o, const Uses* uses,
                            int maxUses, int maxEasyUses, const PairUses* pairs = nullptr) {
    const int W = o.columns, H = o.rows;
    if (W < 4 || H < 4 || W > 20 || H > 20)
        return Expected<Chabaka>::failure("grid size " + std::to_string(W) + " x " +
                                          std::to_string(H) + " is outside 4 to 20");
    Rng rng(o.seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(W * 131 + H));
    const PictureSubject* subject = nullptr;
    const double target = o.targetDifficulty > 0 ? o.targetDifficulty : o.difficulty;
    // Each clue is shown in a limited number of grids, and the narrow cells
    // of the widest grids take only the short ones: a wider cell shows a
    // longer clue where it can.
    auto scarce = [&](const std::string& clue) {
        return o.narrowestColumns > W && index.fitter.fits(clue, o.narrowestColumns, 2);
    };
    for (int attempt = 0; attempt < o.attempts; ++attempt) {
        if (o.picture) {
            // A new subject each attempt: some words fit a layout better than others.
            auto subjects = pictureSubjects();
            subject = &subjects[std::uniform_int_distribution<size_t>(0, subjects.size() - 1)(rng)];
        }
        Layout layout =
            makeLayout(W, H, subject != nullptr, o.maxTwoLetterPercent, o.minLongPercent, rng);
        if (layout.failures || layout.uncovered || layout.fillers * 20 > W * H ||
            lengthShortfall(layout))
            continue;
        int letterCells = 0;
        for (auto k : layout.kind)
            letterCells += k == Letter;
        if (layout.singles * 100 > letterCells * 12)
            continue;
        if (subject) {
            // The picture's word goes into one run of its length.
            const auto target = utf8::decode(subject->answer);
            const auto& words = index.words[target.size()];
            int wordIdx = -1;
            for (size_t w = 0; w < words.size(); ++w) {
                if (words[w].entry->letters == target)
                    wordIdx = static_cast<int>(w);
            }
            std::vector<int> fitting;
            for (size_t k = 0; k < layout.slots.size(); ++k) {
                if (layout.slots[k].len == static_cast<int>(target.size()))
                    fitting.push_back(static_cast<int>(k));
            }
            if (wordIdx < 0 || fitting.empty())
                continue;
            layout.slots[fitting[std::uniform_int_distribution<size_t>(0, fitting.size() - 1)(rng)]]
                .forcedWord = wordIdx;
        }
        // A layout that one fill could not complete often takes another order
        // of words; only then is a new layout drawn.
        std::unique_ptr<Filler> filler;
        bool filled = false;
        for (int tryFill = 0; tryFill < 3 && !filled; ++tryFill) {
            filler = std::make_unique<Filler>(index, layout, target, uses, maxUses, maxEasyUses,
                                              pairs, rng, o.fillBudget);
            filler->limitFarWords(o.limitFarWords);
            filled = filler->run();
        }
        if (!filled)
            continue;

        Chabaka g;
        g.HorizontalCareaux = W;
        g.VerticalCareaux = H;
        g.Number = o.number;
        g.TypeCareau = layout.codes;
        for (int cell = 0; cell < W * H; ++cell) {
            for (int n = 0; n < layout.clueCount[cell]; ++n) {
                const int k = layout.clueSlots[cell][n];
                const auto& slot = layout.slots[k];
                const auto& word = index.words[slot.len][filler->wordOf(k)];
                std::string cells;
                for (int p = 0; p < slot.len; ++p)
                    cells += (cells.empty() ? "" : " ") + std::to_string(slot.cell(p));
                g.CareauxToUse.push_back(cells);
                g.Answer.push_back(word.entry->answer);
                g.Question.push_back(slot.forcedWord >= 0
                                         ? pictureClueText(1)
                                         : chooseClue(filler->freeClues(k), target, scarce, rng));
            }
        }
        if (subject) {
            g.PhotosNames.push_back("Soura-" + std::string(subject->fileName));
            g.url.push_back(o.pictureUrlPrefix + std::string(subject->fileName));
        }
        auto st = validateGrid(g, "built grid " + std::to_string(o.number));
        if (!st)
            return Expected<Chabaka>::failure(st.error());
        return g;
    }
    return Expected<Chabaka>::failure("no " + std::to_string(W) + " x " + std::to_string(H) +
                                      " layout could be filled in " + std::to_string(o.attempts) +
                                      " attempts");
}

} // namespace

Expected<Chabaka> buildGrid(const Dictionary& dict, const BuildOptions& options) {
    WordIndex index(dict, options.minDifficulty, poolDifficulty(options.difficulty));
    return buildWith(index, options, nullptr, 0, 0);
}

ContentOptions sampleContentOptions() {
    ContentOptions o;
    // Sizes grow from 7 x 9 to 10 x 13 across the levels and within each.
    const int sizes[8][2] = {{7, 9},  {7, 10}, {8, 10},  {8, 11},
                             {9, 11}, {9, 12}, {10, 12}, {10, 13}};
    for (int l = 0; l < 7; ++l) {
        LevelPlan p;
        p.grids = l < 6 ? 101 : 40;
        p.columnsFrom = sizes[l][0], p.rowsFrom = sizes[l][1];
        p.columnsTo = sizes[l + 1][0], p.rowsTo = sizes[l + 1][1];
        if (l == 6)
            p.columnsFrom = 10, p.rowsFrom = 13;
        // Each level's answers are harder on average than the one before's
        // by 0.15 or more. The first level takes only the plainest words,
        // the second none of the hard ones, and the rarest (difficulty 5)
        // wait for level 4. The fill needs short words, and most short words
        // are easy, so from level 2 on each easy word fills fewer grids and
        // the last two levels leave them out. From level 1 on a tenth of the
        // answers are long.
        struct Ramp {
            double target;
            int hardest, easiest, maxEasyPercent;
        };
        static constexpr Ramp kRamp[7] = {{1.0, 2, 1, 10}, {1.2, 3, 1, 10}, {1.85, 4, 1, 6},
                                          {2.75, 4, 1, 5}, {3.1, 5, 1, 3},  {2.65, 5, 2, 10},
                                          {3.6, 5, 2, 10}};
        p.targetDifficulty = kRamp[l].target;
        p.difficulty = kRamp[l].hardest;
        p.minDifficulty = kRamp[l].easiest;
        p.maxEasyPercent = kRamp[l].maxEasyPercent;
        p.minLongPercent = l >= 1 ? 10 : 0;
        p.maxTwoLetterPercent = 14;
        p.pictureEvery = 9;
        o.levels.push_back(p);
    }
    return o;
}

BuildOptions contentGridOptions(const ContentOptions& options, int level, int grid) {
    const auto& plan = options.levels.at(level);
    int number = grid + 1;
    for (int l = 0; l < level; ++l)
        number += options.levels[l].grids;
    // The first half of a level keeps its first size, the second half its last.
    const bool grown = plan.grids > 1 && grid * 2 >= plan.grids;
    BuildOptions b;
    b.columns = grown ? plan.columnsTo : plan.columnsFrom;
    b.rows = grown ? plan.rowsTo : plan.rowsFrom;
    b.difficulty = plan.difficulty;
    b.targetDifficulty = plan.targetDifficulty;
    b.minDifficulty = plan.minDifficulty;
    b.minLongPercent = plan.minLongPercent;
    b.maxTwoLetterPercent = plan.maxTwoLetterPercent;
    b.number = number;
    b.seed = options.seed * 1000003ull + static_cast<uint64_t>(level) * 1009ull +
             static_cast<uint64_t>(grid);
    b.picture = plan.pictureEvery > 0 && grid % plan.pictureEvery == plan.pictureEvery - 1;
    b.pictureUrlPrefix = options.pictureUrlPrefix;
    for (const auto& p : options.levels)
        b.narrowestColumns = std::max({b.narrowestColumns, p.columnsFrom, p.columnsTo});
    return b;
}

namespace {

constexpr int kSeedsPerGrid = 30;

// Counts the clues a grid shows for its dictionary answers.
void countPairs(const Chabaka& g,
                const std::unordered_map<std::string_view, const DictEntry*>& entryOf,
                PairUses& pairs) {
    for (size_t j = 0; j < g.Answer.size() && j < g.Question.size(); ++j) {
        auto it = entryOf.find(g.Answer[j]);
        if (it == entryOf.end())
            continue;
        for (const std::string& c : it->second->clues) {
            if (c == g.Question[j])
                ++pairs.grids[&c];
        }
    }
}

void countPairs(const Levels& level,
                const std::unordered_map<std::string_view, const DictEntry*>& entryOf,
                PairUses& pairs) {
    for (const auto& g : level.chabaka)
        countPairs(g, entryOf, pairs);
}

Expected<Levels> levelWith(const WordIndex& index, const ContentOptions& options, int l,
                           int firstGrids, PairUses& pairs) {
    const auto& plan = options.levels.at(l);
    Levels level;
    Uses uses;
    const int maxUses = std::max(1, plan.maxAnswerPercent * plan.grids / 100);
    const int maxEasyUses = std::max(1, plan.maxEasyPercent * plan.grids / 100);
    std::unordered_map<std::string_view, const DictEntry*> entryOf;
    for (const auto& words : index.words) {
        for (const auto& w : words)
            entryOf.emplace(w.entry->answer, w.entry);
    }
    const int grids = firstGrids >= 0 ? std::min(firstGrids, plan.grids) : plan.grids;
    for (int k = 0; k < grids; ++k) {
        BuildOptions b = contentGridOptions(options, l, k);
        auto g = buildWith(index, b, &uses, maxUses, maxEasyUses, &pairs);
        // A few seeds find no layout that fills; the next seeds are tried,
        // the later ones longer, the last ones with deeper fills and the
        // words far from the level's difficulty in as many grids as any.
        // The words stay the level's own: a level that leaves the easy words
        // out never takes them back to fill a grid.
        for (int retry = 1; !g && retry < kSeedsPerGrid; ++retry) {
            b.seed += 0x51ED27ull;
            if (retry >= kSeedsPerGrid / 3)
                b.attempts = 4 * contentGridOptions(options, l, k).attempts;
            if (retry >= 2 * kSeedsPerGrid / 3) {
                b.fillBudget = 4 * contentGridOptions(options, l, k).fillBudget;
                b.limitFarWords = false;
            }
            g = buildWith(index, b, &uses, maxUses, maxEasyUses, &pairs);
        }
        if (!g)
            return Expected<Levels>::failure("level " + std::to_string(l) + " grid " +
                                             std::to_string(k) + ": " + g.error());
        for (const auto& a : g->Answer)
            ++uses[entryOf.at(a)];
        countPairs(*g, entryOf, pairs);
        level.chabaka.push_back(std::move(*g));
        if (options.progress)
            options.progress(l, k + 1, grids);
    }
    return level;
}

} // namespace

int maxPairGrids(const ContentOptions& options) {
    int grids = 0;
    for (const auto& l : options.levels)
        grids += l.grids;
    return std::max(1, options.maxPairPercent * grids / 100);
}

Expected<Levels> buildLevel(const Dictionary& dict, const ContentOptions& options, int level,
                            int firstGrids, const ChabakaData* earlier) {
    const auto& plan = options.levels.at(level);
    const WordIndex index(dict, plan.minDifficulty, poolDifficulty(plan.difficulty));
    PairUses pairs;
    pairs.most = maxPairGrids(options);
    if (earlier) {
        std::unordered_map<std::string_view, const DictEntry*> entryOf;
        for (const auto& e : dict.entries)
            entryOf.emplace(e.answer, &e);
        for (int l = 0; l < level && l < static_cast<int>(earlier->level.size()); ++l)
            countPairs(earlier->level[static_cast<size_t>(l)], entryOf, pairs);
    }
    return levelWith(index, options, level, firstGrids, pairs);
}

Expected<ChabakaData> buildContent(const Dictionary& dict, const ContentOptions& options) {
    ChabakaData data;
    std::map<std::pair<int, int>, std::unique_ptr<WordIndex>> indexes;
    PairUses pairs;
    pairs.most = maxPairGrids(options);
    for (size_t l = 0; l < options.levels.size(); ++l) {
        const auto& plan = options.levels[l];
        auto indexOf = [&](int minDifficulty) -> const WordIndex& {
            const std::pair pool{minDifficulty, poolDifficulty(plan.difficulty)};
            auto& index = indexes[pool];
            if (!index)
                index = std::make_unique<WordIndex>(dict, pool.first, pool.second);
            return *index;
        };
        auto level =
            levelWith(indexOf(plan.minDifficulty), options, static_cast<int>(l), -1, pairs);
        if (!level)
            return Expected<ChabakaData>::failure(level.error());
        data.level.push_back(std::move(*level));
    }
    auto st = validateContent(data, {.requireFullLevels = false});
    if (!st)
        return Expected<ChabakaData>::failure(st.error());
    return data;
}

GridStats gridStats(const Chabaka& g) {
    GridStats s;
    s.cells = static_cast<int>(g.TypeCareau.size());
    std::vector<int> uses(g.TypeCareau.size(), 0);
    for (const auto& entry : g.CareauxToUse) {
        size_t pos = 0;
        while (pos < entry.size()) {
            size_t end = entry.find(' ', pos);
            if (end == std::string::npos)
                end = entry.size();
            const size_t cell = std::stoul(entry.substr(pos, end - pos));
            if (cell < uses.size())
                ++uses[cell];
            pos = end + 1;
        }
    }
    for (size_t i = 0; i < g.TypeCareau.size(); ++i) {
        const auto& code = g.TypeCareau[i];
        if (code == "KK" || code == "kk")
            ++s.fillerCells;
        if (isLetterCode(code)) {
            ++s.letterCells;
            s.crossedCells += uses[i] >= 2;
        }
    }
    return s;
}

} // namespace chabaka::content
