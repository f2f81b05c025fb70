/*
 * Checks the functions that turn JSON trees into stored documents and back, without opening a
 * database. Keys, paths and values are validated first; toStored then gives the normal form
 * without nulls, arrays or empty nodes, which setAt edits, splitIntoDocuments cuts up and readBack
 * turns into what a reader sees. Many expectations compare dumped text, so they fix the order of
 * keys too.
 */
#include "platform/db/TreeRules.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace chabaka::db {
namespace {

using nlohmann::json;

TEST(TreeRules, KeyValidity) {
    struct Case {
        // A std::string because one case holds a NUL byte; a C string would end there and test
        // plain "a".
        std::string key;
        bool valid;
    };
    const Case cases[] = {
        {"Lobby5", true},
        {"غرفة", true},
        {"a b", true},
        {"it's\"%", true},
        {std::string(768, 'k'), true},
        {std::string(769, 'k'), false},
        {"", false},
        {"a.b", false},
        {"a$", false},
        {"#", false},
        {"[", false},
        {"]", false},
        {"a/b", false},
        {std::string("a\0b", 3), false},
        {"\x1f", false},
        {"\x7f", false},
        {"\xff", false},     // not UTF-8
        {"\xc0\xaf", false}, // overlong "/"
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValidKey(c.key), c.valid) << c.key;
}

TEST(TreeRules, PathsDropEmptySegmentsAndStopAt32) {
    auto p = parsePath("/Lobby5//room/Game/");
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(*p, (Path{"Lobby5", "room", "Game"}));
    // An empty text is a valid path, the root, and not an error.
    EXPECT_TRUE(parsePath("")->empty());
    std::string path;
    // Builds exactly 32 segments, the longest path accepted; one more is refused.
    for (int i = 0; i < 32; ++i)
        path += "/k";
    EXPECT_TRUE(parsePath(path).ok());
    EXPECT_FALSE(parsePath(path + "/k").ok());
    EXPECT_FALSE(parsePath("a/b.c").ok());
}

TEST(TreeRules, ValueDepthCountsFromThePath) {
    // Wraps a scalar in 30 objects. The second argument of checkValue is the depth of the path the
    // value goes to, so starting at 3 gives 33 levels, one too many.
    json v = 1;
    for (int i = 0; i < 30; ++i)
        v = json{{"k", v}};
    EXPECT_TRUE(checkValue(v, 2).ok()); // 2 + 30 keys = 32 levels
    EXPECT_FALSE(checkValue(v, 3).ok());
    EXPECT_FALSE(checkValue(json{{"ok", {{"bad#", 1}}}}, 0).ok());
    EXPECT_FALSE(checkValue(json{{"t", "\xff"}}, 0).ok());
    EXPECT_FALSE(checkValue(json(std::nan("")), 0).ok());
}

TEST(TreeRules, KeyOrder) {
    // Integers in the 32-bit range come first, by value; "007" equals "7" and follows it as the
    // longer text. Numbers outside the range sort as text, so "-2147483649" comes after "10" and
    // before "2147483648".
    std::vector<std::string> keys = {
        "b",          "10", "2",           "-1",          "007",          "7",
        "2147483648", "a",  "-2147483648", "-2147483649", "\xef\xbd\xa1", "\xf0\x9f\x98\x80"};
    std::sort(keys.begin(), keys.end(), keyLess);
    // Surrogate pairs (U+1F600) sort before U+FF61 by UTF-16 code units.
    const std::vector<std::string> expected = {"-2147483648",
                                               "-1",
                                               "2",
                                               "7",
                                               "007",
                                               "10",
                                               "-2147483649",
                                               "2147483648",
                                               "a",
                                               "b",
                                               "\xf0\x9f\x98\x80",
                                               "\xef\xbd\xa1"};
    EXPECT_EQ(keys, expected);
}

TEST(TreeRules, StoredFormAndReadBack) {
    struct Case {
        const char* in;
        const char* stored;
        const char* back;
    };
    // Integer keys read back as an array when enough slots are filled: keys 0 and 3 fill two of
    // four slots and become an array, keys 0 and 4 fill two of five and stay an object. "01" is no
    // index because of its leading zero.
    const Case cases[] = {
        {R"([1,null,3])", R"({"0":1,"2":3})", R"([1,null,3])"},
        {R"({"0":"a","3":"b"})", R"({"0":"a","3":"b"})", R"(["a",null,null,"b"])"},
        {R"({"0":"a","4":"b"})", R"({"0":"a","4":"b"})", R"({"0":"a","4":"b"})"},
        {R"({"1":"x"})", R"({"1":"x"})", R"([null,"x"])"},
        {R"({"01":"x"})", R"({"01":"x"})", R"({"01":"x"})"},
        {R"({"a":[],"b":{"c":null},"d":[null]})", "null", "null"},
        {R"({"z":1,"10":2,"9":3})", R"({"10":2,"9":3,"z":1})", R"({"9":3,"10":2,"z":1})"},
        {R"(false)", "false", "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // Nulls and empty containers vanish, and so do parents left empty by that, which can
        // reduce the whole value to null.
        json stored = toStored(json::parse(c.in));
        EXPECT_EQ(stored.dump(), c.stored);
        EXPECT_EQ(readBack(stored).dump(), c.back);
    }
}

TEST(TreeRules, SetAtPrunesAndReplacesScalars) {
    json doc = toStored(json::parse(R"({"players":{"0":{"Name":"a"}},"x":1})"));
    // The 3 says how many leading segments name the document; the rest is walked inside it.
    // Removing the only Name empties "0" and then "players", so both disappear.
    setAt(doc, {"L", "r", "Game", "players", "0", "Name"}, 3, json());
    EXPECT_EQ(doc.dump(), R"({"x":1})");
    // "x" held the scalar 1, which has to give way to an object before "y" can be set below it.
    setAt(doc, {"L", "r", "Game", "x", "y"}, 3, 2);
    EXPECT_EQ(doc.dump(), R"({"x":{"y":2}})");
    setAt(doc, {"L", "r", "Game", "x", "y"}, 3, json());
    EXPECT_TRUE(doc.is_null());
}

TEST(TreeRules, DocumentsSplitAtDepthThreeAndAssembleBack) {
    json content = toStored(json::parse(
        R"({"Version":1,"level":[{"chabaka":[{"N":1}]},{"chabaka":[{"N":2}]}],"x":{"y":true}})"));
    // Ids are cut at three segments counted from the root, "top" included: "top/level/0" keeps its
    // deeper content in one document, while the scalar Version becomes a document at depth two.
    auto docs = splitIntoDocuments({"top"}, content);
    std::vector<std::string> ids;
    std::vector<Document> asDocs;
    for (const auto& d : docs) {
        ids.push_back(d.id);
        asDocs.push_back({d.id, d.value, "1"});
    }
    // Sorted so that the test does not depend on the order in which the pieces are returned.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids,
              (std::vector<std::string>{"top/Version", "top/level/0", "top/level/1", "top/x/y"}));
    EXPECT_EQ(assembleDocuments({"top"}, asDocs), content);
    // A longer base yields just the subtree below it, from the same documents.
    EXPECT_EQ(assembleDocuments({"top", "level"}, asDocs), content["level"]);
    // A stale scalar beside deeper documents loses to them.
    asDocs.push_back({"top/level", 5, "1"});
    EXPECT_EQ(assembleDocuments({"top"}, asDocs), content);
    EXPECT_EQ(documentIdFor({"a", "b", "c", "d"}), "a/b/c");
    EXPECT_EQ(documentIdFor({"a", "b"}), "a/b");
}

// Text from a store or a peer that nests deeper than any node can is refused
// before a tree is built: the walks over a tree recurse.
TEST(TreeRules, StoredTextNestedTooDeeplyIsRefused) {
    auto nested = [](std::size_t levels, const std::string& inner) {
        return std::string(levels, '[') + inner + std::string(levels, ']');
    };
    struct Case {
        std::string text;
        bool parses;
    };
    // An object counts as a level like an array does, so inside {"a":...} only kMaxTextNesting - 1
    // arrays still fit.
    const Case cases[] = {
        {nested(kMaxTextNesting, "1"), true},
        {nested(kMaxTextNesting + 1, "1"), false},
        {nested(1000000, ""), false},
        // Brackets inside texts, escaped quotes included, do not count.
        {nested(kMaxTextNesting, R"("[[[\"[[")"), true},
        {"{\"a\":" + nested(kMaxTextNesting - 1, "2") + "}", true},
        {"{\"a\":" + nested(kMaxTextNesting, "2") + "}", false},
        {"[1,", false},
    };
    for (const Case& c : cases) {
        // Refusal shows as a discarded value, for excess depth and for broken syntax alike. The
        // message is cut to 80 characters because one text is two million long.
        const json value = parseStoredText(c.text);
        EXPECT_EQ(!value.is_discarded(), c.parses) << c.text.substr(0, 80);
    }
}

} // namespace
} // namespace chabaka::db
