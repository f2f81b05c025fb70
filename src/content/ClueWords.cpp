#include "content/ClueWords.h"

#include "content/Dictionary.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <set>

namespace chabaka::content {

namespace {

std::u32string u32(std::string_view s) {
    return utf8::decode(s);
}

bool startsWith(const std::u32string& s, const std::u32string& p) {
    return s.size() >= p.size() && s.compare(0, p.size(), p) == 0;
}

bool endsWith(const std::u32string& s, const std::u32string& p) {
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

bool isWordLetter(char32_t c) {
    return (c >= 0x0621 && c <= 0x064A) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
           (c >= U'0' && c <= U'9') || (c >= 0x0660 && c <= 0x0669) || (c >= U'a' && c <= U'z') ||
           (c >= U'A' && c <= U'Z');
}

// The word without diacritics and tatweel.
std::u32string plain(std::u32string w) {
    std::erase_if(
        w, [](char32_t c) { return (c >= 0x064B && c <= 0x065F) || c == 0x0670 || c == 0x0640; });
    return w;
}

const std::u32string kArticle = U"\u0627\u0644"; // ال

// The word and what is left of it without a joined conjunction, preposition
// and article; every part stripped leaves three letters or more.
std::vector<std::u32string> withoutClitics(const std::u32string& w) {
    std::vector<std::u32string> out{w};
    auto strip = [&](const std::u32string& from, const std::u32string& prefix) {
        if (startsWith(from, prefix) && from.size() >= prefix.size() + 2)
            out.push_back(from.substr(prefix.size()));
    };
    for (std::size_t i = 0; i < out.size() && i < 16; ++i) {
        const std::u32string cur = out[i];
        const bool first = i == 0;
        if (first) {
            strip(cur, U"\u0648"); // و
            strip(cur, U"\u0641"); // ف
        }
        if (cur.size() < w.size() || first) {
            strip(cur, U"\u0628"); // ب
            strip(cur, U"\u0643"); // ك
            strip(cur, U"\u0644"); // ل
            strip(cur, kArticle);
            if (startsWith(cur, U"\u0644\u0644") && cur.size() >= 4) // لل: ل + ال
                out.push_back(kArticle + cur.substr(2));
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The answer's forms as a clue word may hold them, before clitics.
std::set<std::u32string> answerForms(const std::u32string& answer) {
    std::set<std::u32string> forms;
    std::u32string bare = answer;
    if (startsWith(bare, kArticle) && bare.size() >= 4 && bare != U"\u0627\u0644\u0644\u0647")
        bare = bare.substr(2);
    forms.insert(bare);
    forms.insert(kArticle + bare);
    if (bare.size() < 3)
        return forms;
    static const std::u32string kEndings[] = {U"\u0629",       U"\u0627\u062A",  // ة ات
                                              U"\u0627\u0646", U"\u064A\u0646",  // ان ين
                                              U"\u0648\u0646", U"\u0647",        // ون ه
                                              U"\u0647\u0627", U"\u0647\u0645",  // ها هم
                                              U"\u064A",       U"\u064A\u0629",  // ي ية
                                              U"\u0643",       U"\u0646\u0627"}; // ك نا
    if (endsWith(bare, U"\u0629")) { // ة becomes ت before an ending
        const std::u32string stem = bare.substr(0, bare.size() - 1);
        forms.insert(stem + U"\u0627\u062A");
        for (const auto& e : kEndings)
            forms.insert(stem + U"\u062A" + e);
    } else if (!endsWith(bare, U"\u0627") && !endsWith(bare, U"\u0649")) {
        for (const auto& e : kEndings)
            forms.insert(bare + e);
    }
    std::set<std::u32string> all = forms;
    for (const auto& f : forms)
        all.insert(kArticle + f);
    return all;
}

bool isFormOf(const std::u32string& word, const std::u32string& answer) {
    const auto forms = answerForms(answer);
    if (answer.size() < 3)
        return forms.count(word) != 0;
    for (const auto& w : withoutClitics(word)) {
        if (forms.count(w))
            return true;
    }
    return false;
}

// ---- roots

char32_t rootLetter(char32_t c) {
    switch (c) {
    case 0x0623:
    case 0x0625:
    case 0x0622:
    case 0x0624:
    case 0x0626:
        return 0x0621; // hamza
    case 0x0649:
        return U'W'; // ى
    case 0x0648:
    case 0x064A:
        return U'W'; // و ي
    default:
        return c;
    }
}

// What may stand for the word's root: each way of stripping its prefixes and
// suffixes, the long alif left out, weak letters alike; three or four letters,
// two of them strong.
std::set<std::u32string> rootCandidates(const std::u32string& word) {
    static const std::u32string kPrefixes[] = {U"",
                                               U"\u0645",
                                               U"\u062A",
                                               U"\u064A",
                                               U"\u0646", // م ت ي ن
                                               U"\u0623",
                                               U"\u0627",
                                               U"\u0645\u062A",
                                               U"\u0645\u0633\u062A", // أ ا مت مست
                                               U"\u0627\u0633\u062A",
                                               U"\u0627\u0646",
                                               U"\u0645\u0646",
                                               U"\u0633\u064A"}; // است ان من سي
    static const std::u32string kSuffixes[] = {
        U"",
        U"\u0629",
        U"\u0627\u062A",
        U"\u0627\u0646",
        U"\u064A\u0646",
        U"\u0648\u0646",
        U"\u0648\u0627",
        U"\u064A\u0629",
        U"\u0647\u0627",
        U"\u0647\u0645",
        U"\u0646\u0627",
        U"\u0647",
        U"\u064A",
        U"\u0643",
        U"\u062A",
        U"\u0627\u0621"}; // ة ات ان ين ون وا ية ها هم نا ه ي ك ت اء
    std::set<std::u32string> out;
    for (const auto& base : withoutClitics(word)) {
        for (const auto& p : kPrefixes) {
            if (!startsWith(base, p))
                continue;
            for (const auto& s : kSuffixes) {
                if (base.size() < p.size() + s.size() + 2 || !endsWith(base, s))
                    continue;
                std::u32string stem = base.substr(p.size(), base.size() - p.size() - s.size());
                std::u32string root;
                for (char32_t c : stem) {
                    if (c == 0x0627 && !root.empty()) // ا inside the word is a long vowel
                        continue;
                    root.push_back(rootLetter(c == 0x0627 ? 0x0621 : c));
                }
                // A doubled last letter is one radical written twice (مد, مدد).
                const auto strong =
                    std::count_if(root.begin(), root.end(), [](char32_t c) { return c != U'W'; });
                if (root.size() >= 3 && root.size() <= 4 && strong >= 2)
                    out.insert(root);
            }
        }
    }
    return out;
}

} // namespace

std::vector<std::string> textWords(std::string_view text) {
    std::vector<std::string> out;
    std::u32string cur;
    for (char32_t c : u32(text)) {
        if (isWordLetter(c)) {
            cur.push_back(c);
        } else if (!cur.empty()) {
            out.push_back(utf8::encode(cur));
            cur.clear();
        }
    }
    if (!cur.empty())
        out.push_back(utf8::encode(cur));
    return out;
}

bool clueHoldsAnswer(std::string_view clue, std::string_view answer) {
    const auto words = textWords(clue);
    const auto parts = textWords(answer);
    if (parts.empty() || words.size() < parts.size())
        return false;
    for (std::size_t i = 0; i + parts.size() <= words.size(); ++i) {
        bool all = true;
        for (std::size_t k = 0; k < parts.size() && all; ++k) {
            const auto w = plain(u32(words[i + k]));
            // The first word may carry clitics, the last the inflections.
            if (parts.size() == 1)
                all = isFormOf(w, u32(parts[0]));
            else if (k == 0)
                all = std::ranges::any_of(withoutClitics(w), [&](const std::u32string& v) {
                    return v == u32(parts[0]) || v == kArticle + u32(parts[0]);
                });
            else
                all = w == u32(parts[k]) || isFormOf(w, u32(parts[k]));
        }
        if (all)
            return true;
    }
    return false;
}

bool clueHoldsOwnAnswer(std::string_view clue, std::string_view answer) {
    if (!isGrammaticalClue(clue))
        return clueHoldsAnswer(clue, answer);
    const auto words = textWords(clue);
    return std::find(words.begin(), words.end(), std::string(answer)) != words.end();
}

std::vector<std::string> answerKeys(std::string_view answer) {
    const auto parts = textWords(answer);
    std::vector<std::string> out;
    if (parts.empty())
        return out;
    for (const auto& f : answerForms(plain(u32(parts[0]))))
        out.push_back(utf8::encode(f));
    return out;
}

std::vector<std::string> wordKeys(std::string_view word) {
    std::vector<std::string> out;
    for (const auto& w : withoutClitics(plain(u32(word))))
        out.push_back(utf8::encode(w));
    return out;
}

std::string sharedRootWord(std::string_view clue, std::string_view answer) {
    std::set<std::u32string> roots;
    for (const auto& a : textWords(answer)) {
        const auto w = plain(u32(a));
        if (w.size() < 3)
            continue;
        const auto r = rootCandidates(w);
        roots.insert(r.begin(), r.end());
    }
    if (roots.empty())
        return {};
    for (const auto& word : textWords(clue)) {
        const auto w = plain(u32(word));
        if (w.size() < 3)
            continue;
        for (const auto& r : rootCandidates(w)) {
            if (roots.count(r))
                return word;
        }
    }
    return {};
}

} // namespace chabaka::content
