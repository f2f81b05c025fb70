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

// The ت of form VIII after its first radical, and what it turns into after
// the emphatic and the voiced dental letters.
bool isFormEightInfix(char32_t first, char32_t second) {
    if (second == 0x062A) // ت
        return true;
    if (second == 0x0637) // ط after ص ض ط ظ
        return first == 0x0635 || first == 0x0636 || first == 0x0637 || first == 0x0638;
    if (second == 0x062F) // د after د ذ ز
        return first == 0x062F || first == 0x0630 || first == 0x0632;
    return false;
}

// The stem's root letters: the long alif inside left out, weak letters and
// hamza seats alike; empty unless three or four letters, two of them strong.
std::u32string rootOf(const std::u32string& stem) {
    std::u32string root;
    for (char32_t c : stem) {
        if (c == 0x0627 && !root.empty()) // ا inside the word is a long vowel
            continue;
        root.push_back(rootLetter(c == 0x0627 ? 0x0621 : c));
    }
    const auto strong =
        std::count_if(root.begin(), root.end(), [](char32_t c) { return c != U'W'; });
    if (root.size() < 3 || root.size() > 4 || strong < 2)
        return {};
    return root;
}

// The stem and what its pattern may have made of the root's letters: the ت
// form VIII puts after the first radical (اجتماع, مجتمع; ط and د after
// ص ض ط ظ and د ذ ز), a long ي or و inside (تعليم, مكتوب), the hamza a hollow
// root takes after the participle's alif (قائد, يقود) and the ي a first
// hamza becomes after form IV's إ (إيمان, مؤمن).
std::vector<std::u32string> stemVariants(const std::u32string& stem, const std::u32string& prefix) {
    std::vector<std::u32string> out{stem};
    if (!prefix.empty() && stem.size() >= 4 && isFormEightInfix(stem[0], stem[1]))
        out.push_back(stem.substr(0, 1) + stem.substr(2));
    if (prefix == U"\u0625" && stem.size() >= 3 && stem[0] == 0x064A)
        out.push_back(U"\u0621" + stem.substr(1));
    for (std::size_t i = 1; i + 1 < stem.size(); ++i) {
        if (stem[i] == 0x0626 && stem[i - 1] == 0x0627) // ائ
            out.push_back(stem.substr(0, i) + U"\u0648" + stem.substr(i + 1));
        if ((stem[i] == 0x064A || stem[i] == 0x0648) && stem.size() >= 4)
            out.push_back(stem.substr(0, i) + stem.substr(i + 1));
    }
    return out;
}

// The word's endings, longest first: an inflection (feminine, sound plural,
// dual, relative adjective) and a possessive pronoun after it, each optional.
const std::vector<std::u32string>& suffixes() {
    static const std::vector<std::u32string> all = [] {
        const std::u32string inflections[] = {
            U"",
            U"\u0629",             // ة
            U"\u062A",             // ت (ة before a pronoun, a verb's ending)
            U"\u0627\u062A",       // ات
            U"\u0627\u0646",       // ان
            U"\u064A\u0646",       // ين
            U"\u0648\u0646",       // ون
            U"\u0648\u0627",       // وا
            U"\u0648",             // و (a plural before a pronoun)
            U"\u0627",             // ا (a dual before a pronoun, a verb's ending)
            U"\u062A\u0627\u0646", // تان
            U"\u062A\u064A\u0646", // تين
            U"\u064A",             // ي
            U"\u064A\u0629",       // ية
            U"\u064A\u0627\u062A", // يات
            U"\u064A\u0648\u0646", // يون
            U"\u064A\u064A\u0646", // يين
            U"\u0627\u0621",       // اء
        };
        const std::u32string pronouns[] = {
            U"",
            U"\u0647",             // ه
            U"\u0647\u0627",       // ها
            U"\u0647\u0645",       // هم
            U"\u0647\u0646",       // هن
            U"\u0647\u0645\u0627", // هما
            U"\u0643",             // ك
            U"\u0643\u0645",       // كم
            U"\u0646\u0627",       // نا
        };
        std::set<std::u32string> set;
        for (const auto& i : inflections)
            for (const auto& p : pronouns)
                set.insert(i + p);
        std::vector<std::u32string> out(set.begin(), set.end());
        std::sort(out.begin(), out.end(),
                  [](const auto& a, const auto& b) { return a.size() > b.size(); });
        return out;
    }();
    return all;
}

// What may stand for the word's root: each way of stripping its clitics
// (و ف ب ك ل ال), a pattern's or a tense's prefix and its endings, then the
// long alif, weak letters alike; the ت that form VIII puts after the first
// radical (اجتماع, مجتمع; ط and د after ص ض ط ظ and د ذ ز) is left out too.
std::set<std::u32string> rootCandidates(const std::u32string& word) {
    static const std::u32string kPrefixes[] = {U"",
                                               U"\u0645",
                                               U"\u062A",
                                               U"\u064A",
                                               U"\u0646", // م ت ي ن
                                               U"\u0623",
                                               U"\u0625",
                                               U"\u0627", // أ إ ا
                                               U"\u0645\u062A",
                                               U"\u0645\u0633\u062A", // مت مست
                                               U"\u0627\u0633\u062A",
                                               U"\u0627\u0646",
                                               U"\u0645\u0646", // است ان من
                                               U"\u064A\u062A",
                                               U"\u064A\u0646",
                                               U"\u062A\u0646", // يت ين تن
                                               U"\u064A\u0633\u062A",
                                               U"\u062A\u0633\u062A",
                                               U"\u0646\u0633\u062A",
                                               U"\u0623\u0633\u062A", // يست تست نست أست
                                               U"\u0633\u064A"};      // سي
    std::set<std::u32string> out;
    for (const auto& base : withoutClitics(word)) {
        for (const auto& p : kPrefixes) {
            if (!startsWith(base, p))
                continue;
            for (const auto& s : suffixes()) {
                if (base.size() < p.size() + s.size() + 2 || !endsWith(base, s))
                    continue;
                const std::u32string stem =
                    base.substr(p.size(), base.size() - p.size() - s.size());
                for (const auto& v : stemVariants(stem, p)) {
                    if (auto r = rootOf(v); !r.empty())
                        out.insert(r);
                }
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
