// The clue dictionary content authors build grids from: answers with one or
// more clues and a difficulty, read from the TSV files of assets/dictionary/,
// and the keyboard letter set every answer must be typed with.
//
// A dictionary line is `answer<TAB>difficulty<TAB>clue1|clue2|...`; empty lines
// and lines starting with '#' are skipped.
#pragma once

#include "platform/device/Status.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace chabaka::content {

inline constexpr int kMinAnswerLetters = 2;
inline constexpr int kMaxAnswerLetters = 10;
inline constexpr int kMinDifficulty = 1;
inline constexpr int kMaxDifficulty = 5;
// Longest clue, in characters, that still fits a third of a clue cell.
inline constexpr int kMaxClueChars = 30;

// The letters of the on-screen keyboard (assets/dictionary/keyboard.json).
struct Keyboard {
    std::vector<std::string> letters;           // one UTF-8 letter each, in file order
    std::vector<std::vector<std::string>> rows; // the keys as laid out, row by row
    bool hasLetter(char32_t cp) const { return m_set.count(cp) != 0; }

    friend Expected<Keyboard> parseKeyboard(std::string_view jsonText);

private:
    std::unordered_set<char32_t> m_set;
};

Expected<Keyboard> parseKeyboard(std::string_view jsonText);
Expected<Keyboard> loadKeyboard(const std::filesystem::path& file);

struct DictEntry {
    std::string answer;             // logical order, no diacritics; may hold one space
    std::u32string letters;         // the answer's letters, spaces left out
    int difficulty = 1;             // 1 (easy) to 5
    std::vector<std::string> clues; // at least one
    std::string source;             // "file.tsv:line", for messages
};

struct Dictionary {
    std::vector<DictEntry> entries;
};

// Parses one file's text. Malformed lines are faults (with their place); the
// well-formed lines are still returned in `dict` so that one check lists every
// fault at once.
Status parseDictionaryText(std::string_view text, std::string_view sourceName, Dictionary& dict);

// A clue that names a grammatical form of another word ("جمع كتاب",
// "مؤنث أحمر"): the learned kind, shown only once the levels get harder.
bool isGrammaticalClue(std::string_view clue);

// The answer without its article, and with it: the forms a clue of the same
// grid must not be.
std::string withoutArticle(std::string_view answer);

// Reads every *.tsv file of the folder, in name order.
Expected<Dictionary> loadDictionary(const std::filesystem::path& folder);

// Every fault of the dictionary against the keyboard: duplicate answers,
// letters outside the keyboard, diacritics, lengths, empty or over-long clues,
// difficulties out of range, a clue that is a bare grammar word ("عكس"), a
// clue that holds its own answer and a clue that another answer also has (but
// a grammatical one). Empty when the dictionary is sound.
std::vector<std::string> findDictionaryFaults(const Dictionary& dict, const Keyboard& keyboard);

// Loads the folder's keyboard.json and *.tsv files and checks them; every
// fault is logged. Used by the content tools before building.
Expected<Dictionary> loadCheckedDictionary(const std::filesystem::path& folder);

// The shipped dictionary folder of the repository.
std::filesystem::path defaultDictionaryFolder();

} // namespace chabaka::content
