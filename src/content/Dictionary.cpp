/*
 * Reads the keyboard's letters and the tab-separated word lists, and checks one against the other
 * before grids are built. parseDictionaryText drops lines it cannot split into fields, while
 * findDictionaryFaults judges the content of the entries that did parse. loadCheckedDictionary
 * runs the whole chain, keyboard first, and hands out a dictionary only when no fault was found;
 * the steps below it return failures as text and leave the logging to it. Parsing appends, so one
 * Dictionary collects the entries of all files.
 */
#include "content/Dictionary.h"

#include "content/ClueWords.h"

#include "platform/device/Log.h"
#include "platform/text/Utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace chabaka::content {

namespace {

// Binary mode keeps the bytes as they are on disk, so a Windows line ending still has its '\r',
// which trim takes off later. An empty file gives an empty string, not a failure.
Expected<std::string> readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return Expected<std::string>::failure("cannot open " + file.string());
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad())
        return Expected<std::string>::failure("cannot read " + file.string());
    return s.str();
}

// Leaves tabs alone, since they separate the fields: a line ending in a tab keeps its empty last
// field and still splits into three. The result is a view into the caller's text.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Gives one piece more than there are separators, empty ones included: "a||b" gives "a", "", "b",
// and an empty text gives one empty piece. The pieces are views into `s`, which must outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos)
            return out;
        start = at + 1;
    }
}

bool isDiacritic(char32_t cp) {
    return (cp >= 0x064B && cp <= 0x065F) || cp == 0x0670 || cp == 0x0640;
}

// Words that say nothing on their own: "عكس" alone names no opposite.
constexpr std::string_view kBareGrammarWords[] = {"عكس", "ضد", "مؤنث", "مذكر", "مفرد", "مثنى"};

// Words that open a clue naming a form of another word.
constexpr std::string_view kGrammarOpeners[] = {"جمع",  "مؤنث", "مذكر",  "مفرد",
                                                "مثنى", "مصدر", "واحدة", "تصغير"};

constexpr std::string_view kArticle = "ال";

} // namespace

bool isGrammaticalClue(std::string_view clue) {
    for (auto w : kGrammarOpeners) {
        // The size test comes first so that reading the byte after the opener stays inside the
        // clue. That byte must be a space: a longer word that merely begins with an opener does
        // not count, nor does an opener on its own.
        if (clue.size() > w.size() && clue.substr(0, w.size()) == w && clue[w.size()] == ' ')
            return true;
    }
    return false;
}

// Sizes are in bytes: Arabic letters take two each in UTF-8, so the article is 4 and the shortest
// answer that is cut has 8. "البيت" (10 bytes) gives "بيت", while an answer with a space comes
// back whole.
std::string withoutArticle(std::string_view answer) {
    // An article leaves at least two letters behind; the name of God has none.
    if (answer.size() >= kArticle.size() + 4 && answer.substr(0, kArticle.size()) == kArticle &&
        answer.find(' ') == std::string_view::npos && answer != "الله")
        return std::string(answer.substr(kArticle.size()));
    return std::string(answer);
}

Expected<Keyboard> parseKeyboard(std::string_view jsonText) {
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
    // test turns into a failure.
    auto j = nlohmann::json::parse(jsonText, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("letters") || !j["letters"].is_array())
        return Expected<Keyboard>::failure("keyboard: expected an object with a \"letters\" array");
    Keyboard kb;
    for (const auto& l : j["letters"]) {
        if (!l.is_string())
            return Expected<Keyboard>::failure("keyboard: a letter is not a string");
        const auto& s = l.get_ref<const std::string&>();
        auto cps = utf8::decode(s);
        // A letter must be a single code point, as hasLetter looks up one at a time; a base letter
        // followed by a combining mark makes two and is refused.
        if (cps.size() != 1 || cps[0] == utf8::kReplacement)
            return Expected<Keyboard>::failure("keyboard: \"" + s + "\" is not one letter");
        if (!kb.m_set.insert(cps[0]).second)
            return Expected<Keyboard>::failure("keyboard: \"" + s + "\" is listed twice");
        kb.letters.push_back(s);
    }
    // Rows are optional and are read after the letters, because keys are looked up in the finished
    // set.
    if (j.contains("rows") && j["rows"].is_array()) {
        for (const auto& row : j["rows"]) {
            auto& out = kb.rows.emplace_back();
            if (!row.is_array())
                return Expected<Keyboard>::failure("keyboard: a row is not an array");
            for (const auto& key : row) {
                if (!key.is_string() || !kb.hasLetter(utf8::decode(key.get<std::string>())[0]))
                    return Expected<Keyboard>::failure("keyboard: a key is not one of the letters");
                out.push_back(key.get<std::string>());
            }
        }
    }
    return kb;
}

Expected<Keyboard> loadKeyboard(const std::filesystem::path& file) {
    auto text = readWhole(file);
    if (!text)
        return Expected<Keyboard>::failure(text.error());
    return parseKeyboard(*text);
}

Status parseDictionaryText(std::string_view text, std::string_view sourceName, Dictionary& dict) {
    std::vector<std::string> faults;
    int lineNo = 0;
    for (auto line : split(text, '\n')) {
        // Counted before the skips below, so that blank and comment lines keep the numbers in
        // messages true to the file.
        ++lineNo;
        line = trim(line);
        if (line.empty() || line.front() == '#')
            continue;
        std::string where = std::string(sourceName) + ":" + std::to_string(lineNo);
        auto fields = split(line, '\t');
        if (fields.size() != 3) {
            faults.push_back(where + ": expected answer<TAB>difficulty<TAB>clues");
            continue;
        }
        DictEntry e;
        e.answer = std::string(trim(fields[0]));
        e.source = where;
        auto d = trim(fields[1]);
        auto [ptr, ec] = std::from_chars(d.data(), d.data() + d.size(), e.difficulty);
        // Checking `ptr` makes the whole field count: "3a" reads a 3 but stops early and is
        // refused. The range is not looked at here, so 9 gets through and is reported by
        // findDictionaryFaults.
        if (ec != std::errc() || ptr != d.data() + d.size()) {
            faults.push_back(where + ": difficulty \"" + std::string(d) + "\" is not a number");
            continue;
        }
        // An empty clue field still gives one empty clue, which findDictionaryFaults reports.
        for (auto c : split(fields[2], '|'))
            e.clues.emplace_back(trim(c));
        for (char32_t cp : utf8::decode(e.answer)) {
            if (cp != U' ')
                e.letters.push_back(cp);
        }
        dict.entries.push_back(std::move(e));
    }
    if (faults.empty())
        return Status();
    std::string all;
    for (const auto& f : faults)
        all += (all.empty() ? "" : "\n") + f;
    return Status::failure(all);
}

Expected<Dictionary> loadDictionary(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // A folder that cannot be opened sets `ec` and gives an end iterator, so the loop is passed
    // over and the failure is reported after it.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        if (e.is_regular_file() && e.path().extension() == ".tsv")
            files.push_back(e.path());
    }
    if (ec)
        return Expected<Dictionary>::failure("cannot list " + folder.string() + ": " +
                                             ec.message());
    if (files.empty())
        return Expected<Dictionary>::failure("no .tsv files in " + folder.string());
    // Directory order is unspecified; sorting fixes the order of the entries, and with it which of
    // two duplicates counts as the first.
    std::sort(files.begin(), files.end());
    Dictionary dict;
    for (const auto& f : files) {
        auto text = readWhole(f);
        if (!text)
            return Expected<Dictionary>::failure(text.error());
        auto st = parseDictionaryText(*text, f.filename().string(), dict);
        if (!st)
            return Expected<Dictionary>::failure(st.error());
    }
    return dict;
}

std::vector<std::string> findDictionaryFaults(const Dictionary& dict, const Keyboard& keyboard) {
    std::vector<std::string> faults;
    std::map<std::string, const DictEntry*> seen;
    // A clue on two answers fits both on the board; a grammatical one names a
    // form ("جمع زهرة"), and a word's plurals differ in length.
    std::map<std::string, const DictEntry*> clueOwner;
    for (const auto& e : dict.entries) {
        const std::string head = e.source + ": \"" + e.answer + "\": ";
        // emplace keeps the first entry, so a third copy is also reported against the first. The
        // pointers stay valid because `dict` is not changed here.
        auto [it, fresh] = seen.emplace(e.answer, &e);
        if (!fresh)
            faults.push_back(head + "duplicate of " + it->second->source);
        const auto cps = utf8::decode(e.answer);
        int spaces = 0;
        bool spaceFault = cps.empty() || cps.front() == U' ' || cps.back() == U' ';
        for (size_t i = 0; i < cps.size(); ++i) {
            char32_t cp = cps[i];
            if (cp == U' ') {
                ++spaces;
                if (i > 0 && cps[i - 1] == U' ')
                    spaceFault = true;
            } else if (isDiacritic(cp)) {
                faults.push_back(head + "holds a diacritic");
            } else if (!keyboard.hasLetter(cp)) {
                faults.push_back(head + "letter \"" + utf8::encode(cp) +
                                 "\" is not on the keyboard");
            }
        }
        if (spaceFault || spaces > 1)
            faults.push_back(head + "at most one space, between two words");
        // Spaces are not in `letters`, so two words of five letters each make 10 and pass, though
        // the answer is 11 characters long.
        const int n = static_cast<int>(e.letters.size());
        if (n < kMinAnswerLetters || n > kMaxAnswerLetters)
            faults.push_back(head + std::to_string(n) + " letters, expected " +
                             std::to_string(kMinAnswerLetters) + " to " +
                             std::to_string(kMaxAnswerLetters));
        if (e.difficulty < kMinDifficulty || e.difficulty > kMaxDifficulty)
            faults.push_back(head + "difficulty " + std::to_string(e.difficulty) +
                             " is outside 1 to 5");
        if (e.clues.empty())
            faults.push_back(head + "no clue");
        std::set<std::string> clueSet;
        // A clue gets at most one fault, from the first test it fails, so the order matters.
        // clueOwner is filled inside the chain: empty, over-long and repeated clues do not become
        // owners. A bare grammar word is reported as such on the first answer that has it, and as
        // a shared clue on a different answer later. Grammatical clues may be shared and may hold
        // the answer's root, but not the answer itself.
        for (const auto& c : e.clues) {
            if (c.empty())
                faults.push_back(head + "an empty clue");
            else if (static_cast<int>(utf8::length(c)) > kMaxClueChars)
                faults.push_back(head + "clue \"" + c + "\" is longer than " +
                                 std::to_string(kMaxClueChars) + " characters");
            else if (!clueSet.insert(c).second)
                faults.push_back(head + "clue \"" + c + "\" is given twice");
            else if (auto [owner, first] = clueOwner.emplace(c, &e);
                     !first && !isGrammaticalClue(c) && owner->second->answer != e.answer)
                faults.push_back(head + "clue \"" + c + "\" is also a clue of \"" +
                                 owner->second->answer + "\" (" + owner->second->source + ")");
            else if (std::find(std::begin(kBareGrammarWords), std::end(kBareGrammarWords), c) !=
                     std::end(kBareGrammarWords))
                faults.push_back(head + "clue \"" + c + "\" is a bare grammar word");
            else if (clueHoldsOwnAnswer(c, e.answer))
                faults.push_back(head + "clue \"" + c + "\" holds its own answer");
            else if (const std::string w = sharedRootWord(c, e.answer);
                     !w.empty() && !isGrammaticalClue(c) && c.find("...") == std::string::npos)
                faults.push_back(head + "clue \"" + c + "\" shares the answer's root in \"" + w +
                                 "\"");
        }
    }
    return faults;
}

Expected<Dictionary> loadCheckedDictionary(const std::filesystem::path& folder) {
    auto keyboard = loadKeyboard(folder / "keyboard.json");
    if (!keyboard) {
        log::error("dictionary: " + keyboard.error());
        return Expected<Dictionary>::failure(keyboard.error());
    }
    auto dict = loadDictionary(folder);
    if (!dict) {
        log::error("dictionary: " + dict.error());
        return dict;
    }
    auto faults = findDictionaryFaults(*dict, *keyboard);
    if (!faults.empty()) {
        for (const auto& f : faults)
            log::error("dictionary: " + f);
        return Expected<Dictionary>::failure(std::to_string(faults.size()) +
                                             " dictionary faults, first: " + faults.front());
    }
    return dict;
}

// Builds the path without touching the disk; a missing folder surfaces when loadKeyboard fails to
// open keyboard.json.
std::filesystem::path defaultDictionaryFolder() {
    return std::filesystem::path(CHABAKA_ASSET_DIR) / "dictionary";
}

} // namespace chabaka::content
