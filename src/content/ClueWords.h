// How a clue can give an answer away: by holding the answer as a word (with
// or without ال, joined to و ف ب ك ل, in its common inflections) or, for a
// clue of its own answer, by a word of the answer's root.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace chabaka::content {

// The words of a text, split at spaces and punctuation.
std::vector<std::string> textWords(std::string_view text);

// A word of the clue is a form of the answer (a two-word answer: its words
// in a row): the answer or one of its common inflections (the feminine and
// sound plurals, the dual, a possessive ending, a relative adjective), with or
// without ال, with a joined conjunction or preposition. Two-letter answers
// only match whole (or with ال), so that no word's first letters count.
bool clueHoldsAnswer(std::string_view clue, std::string_view answer);

// clueHoldsAnswer for the clue's own answer: a grammatical clue names the
// answer's form ("جمع نخلة" for نخل), so only the answer itself counts there.
bool clueHoldsOwnAnswer(std::string_view clue, std::string_view answer);

// For looking clues up by their words: the texts a word of a clue holding
// the answer may come down to (answerKeys), and what a word comes down to
// (wordKeys). A clue holds the answer only if the two meet; clueHoldsAnswer
// has the last word.
std::vector<std::string> answerKeys(std::string_view answer);
std::vector<std::string> wordKeys(std::string_view word);

// A word of the clue that shares a root with a word of the answer, or empty.
// The root is found by stripping, from both words, the clitics (و ف ب ك ل
// ال), a pattern's or a tense's prefix, the inflections (feminine, sound
// plurals, duals, ي/ية) with a possessive after them, and the long vowels,
// form VIII's ت and the hamza of a hollow root's participle, then comparing
// what is left, weak letters counted alike.
std::string sharedRootWord(std::string_view clue, std::string_view answer);

} // namespace chabaka::content
