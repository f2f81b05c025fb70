/*
 * Pins down the JSON form of the stored records, both as written and as read. Records go out
 * through a text writer and a tree writer, which must give the same bytes, and come back through a
 * text reader and a tree reader, which must agree on values and on error texts. The tests go from
 * hand-written golden texts to the difference between absent and empty, then to tolerated and
 * refused input, and last to escaping, buffer reuse and the indented form. Failures arrive as
 * values, so a result is checked before it is dereferenced.
 */
#include "core/Json.h"
#include "core/Records.h"

#include <gtest/gtest.h>

namespace chabaka {
namespace {

// Every record kind: write a small one, compare with the text by hand, read it
// back and write it again. Key order is the order the records list them in.
template <class T> void expectGolden(const T& record, const std::string& golden) {
    SCOPED_TRACE(golden);
    EXPECT_EQ(toJsonText(record), golden);
    // The tree has to keep its keys in insertion order to match: sorted keys would put "Answer"
    // before "HorizontalCareaux".
    EXPECT_EQ(toJson(record).dump(), golden);
    auto back = fromJsonText<T>(golden);
    // An ASSERT leaves just this helper, not the calling test, so the record kinds after a failing
    // one are still tried.
    ASSERT_TRUE(back) << back.error();
    // Compares texts, not records, so it cannot tell an absent list from an empty one; both are
    // written as []. AbsentAndEmptyStayApart covers that.
    EXPECT_EQ(toJsonText(*back), golden);
}

TEST(JsonForm, GoldenTextOfEveryRecordKind) {
    Chabaka grid;
    grid.HorizontalCareaux = 2;
    grid.VerticalCareaux = 1;
    grid.Number = 7;
    grid.TypeCareau = {"A", "D"};
    grid.CareauxToUse = {"1"};
    grid.Question = {"سؤال"};
    grid.Answer = {"ب"};
    // Used again inside the text of the whole content below, as infoText is for progress and
    // history, so a changed field needs its golden text edited in one place.
    const std::string gridText =
        R"({"HorizontalCareaux":2,"VerticalCareaux":1,"Number":7,"TypeCareau":["A","D"],)"
        R"("CareauxToUse":["1"],"Question":["سؤال"],"Answer":["ب"],"PhotosNames":[],)"
        R"("Phota":[],"url":[]})";
    expectGolden(grid, gridText);

    ChabakaData content;
    content.level.push_back(Levels{{grid}});
    expectGolden(content, R"({"level":[{"chabaka":[)" + gridText + "]}]}");

    ChabakaInfo info;
    info.CharactersSaved = std::vector<std::string>{"ب", ""};
    info.TotalCharacters = 2;
    info.TotalCorrectCharacters = 1;
    const std::string infoText =
        R"({"CharactersSaved":["ب",""],"TotalCharacters":2,"TotalCorrectCharacters":1})";
    expectGolden(info, infoText);
    expectGolden(PlayerData{std::vector<LevelInfo>{LevelInfo{std::vector<ChabakaInfo>{info}}}},
                 R"({"levelInfos":[{"chabakaInfos":[)" + infoText + "]}]}");

    // The two {} fields are absent texts; they still get their keys, with "" as value.
    expectGolden(Account{"User:0123456789", {}, "0123456789abcdef", {}},
                 R"({"UserName":"User:0123456789","UserEmail":"","UserID":"0123456789abcdef",)"
                 R"("UserImageUrl":""})");

    Rooms_Historic history;
    history.room_Played.push_back(Room_Played{"Salle_2_3", "05", info});
    expectGolden(history, R"({"room_Played":[{"Name":"Salle_2_3","Time":"05","chabakaInfo":)" +
                              infoText + "}]}");

    // Nested records are filled by position, so reordering the members of a record would shift
    // values here as well as change the key order in the text.
    Room room;
    room.roomInfo = {"Salle", "Ali", 30, 1};
    room.chabaka_Proposed = {2, 57, 51};
    room.players = {{"Ali", "05/01/2025/09:07", 51, 3, "0a1b"}};
    room.player_Winer = {true, "Ali", 51, "05/01/2025/09:30"};
    expectGolden(room,
                 R"({"roomInfo":{"Name":"Salle","Admin":"Ali","MaxPlayers":30,"playersCount":1},)"
                 R"("chabaka_Proposed":{"Level_Number":2,"Chabaka_Number":57,"Total":51},)"
                 R"("players":[{"Name":"Ali","Time":"05/01/2025/09:07","TotalCharacters":51,)"
                 R"("TotalCorrectCharacters":3,"Device":"0a1b"}],)"
                 R"("player_Winer":{"onbe_player_finished":true,)"
                 R"("WinerName":"Ali","WinerScore":51,"Time":"05/01/2025/09:30"}})");

    expectGolden(Chat{std::vector<std::string>{"Ali_salam_3"}}, R"({"Messages":["Ali_salam_3"]})");
    expectGolden(Firebase_Controller{3, 60, 1440, true},
                 R"({"Version":3,"Time_To_Delete_winning_Rooms":60,)"
                 R"("Time_To_Delete_abandoned_Rooms":1440,"Delete_Room_if_One_Player":true})");
    expectGolden(Error{"", "2_57_14", "x// Question: q / Answer: a"},
                 R"({"Email":"","Erreur":"2_57_14","text":"x// Question: q / Answer: a"})");
}

TEST(JsonForm, AbsentAndEmptyStayApart) {
    // Written: both as []. Read: a missing key stays absent, [] is present.
    ChabakaInfo absent;
    ChabakaInfo empty;
    empty.CharactersSaved = std::vector<std::string>{};
    // Since both give the same text, absence does not survive a save: what was absent reads back
    // as present and empty.
    EXPECT_EQ(toJsonText(absent), toJsonText(empty));

    auto missing = fromJsonText<ChabakaInfo>(R"({"TotalCharacters":0})");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->CharactersSaved.absent());
    // An explicit null counts as absent, just like a missing key.
    auto nulled = fromJsonText<ChabakaInfo>(R"({"CharactersSaved":null})");
    ASSERT_TRUE(nulled);
    EXPECT_TRUE(nulled->CharactersSaved.absent());
    auto present = fromJsonText<ChabakaInfo>(R"({"CharactersSaved":[]})");
    ASSERT_TRUE(present);
    EXPECT_TRUE(present->CharactersSaved.present());
    EXPECT_TRUE(present->CharactersSaved.empty());

    auto chat = fromJsonText<Chat>("{}");
    ASSERT_TRUE(chat);
    EXPECT_TRUE(chat->Messages.absent());
    // Plain (unordered) trees read the same way.
    auto plain = fromJson<Chat>(nlohmann::json::parse(R"({"Messages":[]})"));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->Messages.present());

    auto account = fromJsonText<Account>(R"({"UserName":"","UserID":"d"})");
    ASSERT_TRUE(account);
    EXPECT_TRUE(account->UserName.present());
    EXPECT_TRUE(account->UserEmail.absent());
    EXPECT_EQ(account->UserEmail, ""); // absent reads as empty
    EXPECT_EQ(account->UserID, "d");

    // A whole round trip through the tree form keeps every presence.
    Rooms_Historic history;
    // The name is left absent on purpose, to show what the tree form makes of it.
    history.room_Played.push_back(Room_Played{{}, "09", empty});
    auto back = fromJson<Rooms_Historic>(toJson(history));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->room_Played.size(), 1u);
    EXPECT_TRUE(back->room_Played.begin()->Name.present()); // written as "", read as ""
    EXPECT_TRUE(back->room_Played.begin()->chabakaInfo.CharactersSaved.present());
}

TEST(JsonForm, ReadingIgnoresUnknownKeysAndDefaultsMissingOnes) {
    // An unknown key is skipped whatever its value, here a nested object and a null; numbers
    // without a key come out as 0 and lists as empty.
    auto grid = fromJsonText<Chabaka>(
        R"({"Extra":{"deep":[1,2]},"VerticalCareaux":3,"TypeCareau":["A"],"zz":null})");
    ASSERT_TRUE(grid) << grid.error();
    EXPECT_EQ(grid->HorizontalCareaux, 0);
    EXPECT_EQ(grid->VerticalCareaux, 3);
    EXPECT_EQ(grid->Number, 0);
    EXPECT_EQ(grid->TypeCareau, std::vector<std::string>{"A"});
    EXPECT_TRUE(grid->url.empty());

    auto room = fromJsonText<Room>(R"({"players":[{"Name":"a"}],"unknown":1})");
    ASSERT_TRUE(room);
    // A player given with a name alone is a full record, its other fields at their defaults.
    EXPECT_EQ(room->players.at(0).TotalCorrectCharacters, 0);
    EXPECT_FALSE(room->player_Winer.onbe_player_finished);
    EXPECT_EQ(room->player_Winer.Time, "");

    // The database hands back arrays with holes as nulls: they read as empty.
    auto chat = fromJsonText<Chat>(R"({"Messages":["a",null,"b"]})");
    ASSERT_TRUE(chat);
    // A hole keeps its place as an empty text, so "b" stays at index 2 instead of moving up to 1.
    EXPECT_EQ(chat->Messages.get(), (std::vector<std::string>{"a", "", "b"}));

    // Pictures are run-time only: whatever is stored is ignored, and each
    // held picture is written as an empty object.
    auto pics = fromJsonText<Chabaka>(R"({"Phota":[{"instanceID":5},7]})");
    // The 7 shows that the entries are not even checked for type, unlike those of TypeCareau,
    // where a number is an error.
    ASSERT_TRUE(pics);
    EXPECT_TRUE(pics->Phota.empty());
    Chabaka withPictures;
    withPictures.Phota = {std::any(1), std::any(2)};
    EXPECT_NE(toJsonText(withPictures).find(R"("Phota":[{},{}])"), std::string::npos);
}

// The content file is read straight from text and database replies from a
// tree: both readers must agree on every input.
template <class T> Expected<T> readBothWays(const std::string& text) {
    // The text reader's result is the one returned; the tree is there to compare with.
    auto direct = fromJsonText<T>(text);
    auto tree = json_detail::parse(text);
    // Text that is not JSON leaves no tree to read a record from, so the text reader must refuse
    // it too and call it malformed.
    if (!tree) {
        EXPECT_FALSE(direct) << "tree reader refuses, text reader accepts: " << text;
        EXPECT_NE(direct.error().find("malformed JSON"), std::string::npos) << direct.error();
        return direct;
    }
    auto viaTree = fromJson<T>(*tree);
    EXPECT_EQ(direct.ok(), viaTree.ok()) << text << "\n"
                                         << direct.error() << "\n"
                                         << viaTree.error();
    // Two successes are compared by writing both records again, two refusals by their error texts,
    // word for word. A split result has already failed the check above, so it needs no branch.
    if (direct && viaTree) {
        EXPECT_EQ(toJsonText(*direct), toJsonText(*viaTree)) << text;
    } else if (!direct && !viaTree) {
        EXPECT_EQ(direct.error(), viaTree.error()) << text;
    }
    return direct;
}

TEST(JsonForm, WrongTypesAndMalformedTextAreErrorValues) {
    struct Case {
        const char* text;
        const char* where; // a fragment the error must name
    };
    // The first group is valid JSON with a value that does not fit its field, so the error must
    // name the field and, in a list, the index. The integers tried lie one step outside the 32-bit
    // range: 2147483648 and -2147483649. From the syntax group on, the text itself is broken and
    // no field has to be named.
    const Case cases[] = {
        {R"({"VerticalCareaux":"3"})", "VerticalCareaux: expected a 32-bit integer, found string"},
        {R"({"VerticalCareaux":2.5})", "VerticalCareaux"},
        {R"({"VerticalCareaux":2147483648})", "VerticalCareaux"},
        {R"({"VerticalCareaux":-2147483649})", "VerticalCareaux"},
        {R"({"VerticalCareaux":1e300})", "VerticalCareaux"},
        {R"({"VerticalCareaux":true})", "VerticalCareaux"},
        {R"({"TypeCareau":"A"})", "TypeCareau: expected an array, found string"},
        {R"({"TypeCareau":["A",3]})", "TypeCareau[1]: expected a string, found number"},
        {R"({"TypeCareau":{"0":"A"}})", "TypeCareau"},
        {R"([1,2])", "the top level: expected an object, found array"},
        {R"("x")", "top level"},
        // Syntax, including the unknown keys the reader skips over.
        {R"({"HorizontalCareaux":1,)", "malformed"},
        {"", "malformed"},
        {"{} {}", "malformed"},
        {R"({"Number":01})", "malformed"},
        {R"({"Number":1.})", "malformed"},
        {R"({"Number":-})", "malformed"},
        {R"({"TypeCareau":["A",]})", "malformed"},
        {R"({"x":[1,2,]})", "malformed"},
        {R"({"x":"open)", "malformed"},
        {"{\"x\":\"a\tb\"}", "malformed"},     // raw control character
        {"{\"x\":\"\xff\"}", "malformed"},     // invalid UTF-8
        {"{\"x\":\"\xd8(\"}", "malformed"},    // a lead byte without its follower
        {"{\"x\":\"\xc0\xaf\"}", "malformed"}, // overlong "/"
        {R"({"x":"\ud800"})", "malformed"},    // lone surrogate
        {R"({"x":"\q"})", "malformed"},
        {R"({"x":nul})", "malformed"},
        {R"({"x":tru})", "malformed"},
        {R"({"x" 1})", "malformed"},
        {R"({x:1})", "malformed"},
    };
    for (const auto& c : cases) {
        auto grid = readBothWays<Chabaka>(c.text);
        ASSERT_FALSE(grid) << c.text;
        EXPECT_NE(grid.error().find(c.where), std::string::npos)
            << c.text << " -> " << grid.error();
    }
    auto nested = readBothWays<ChabakaData>(R"({"level":[{"chabaka":[{},{"Number":"x"}]}]})");
    // One bad number refuses the whole content, although the grid before it is fine; the path
    // leads to the second grid of the first level.
    ASSERT_FALSE(nested);
    EXPECT_NE(nested.error().find("level[0].chabaka[1].Number"), std::string::npos)
        << nested.error();
    // A 1 does not pass for true.
    EXPECT_FALSE(readBothWays<Firebase_Controller>(R"({"Delete_Room_if_One_Player":1})"));

    // Deep unknown values are skipped, but not without bound.
    EXPECT_TRUE(readBothWays<Chat>(R"({"x":[[[{"a":[]}]]],"Messages":[]})"));
    // The 100000 brackets are balanced and the key is unknown, so the depth alone is what gets
    // this refused.
    auto deep =
        fromJsonText<Chat>("{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}");
    ASSERT_FALSE(deep);
    EXPECT_NE(deep.error().find("nested too deeply"), std::string::npos) << deep.error();

    // Extremes of the 32-bit range, whole numbers written as floats, escapes,
    // a byte-order mark and white space read fine.
    auto edge = readBothWays<Chabaka>(
        "\xEF\xBB\xBF {\"HorizontalCareaux\" : -2147483648,\n\"VerticalCareaux\":2147483647,"
        "\"Number\":4.0e0, \"Question\":[\"\\u00e9\\ud83d\\ude00\\/\\\"\"]}\r\n");
    ASSERT_TRUE(edge) << edge.error();
    EXPECT_EQ(edge->HorizontalCareaux, INT32_MIN);
    EXPECT_EQ(edge->VerticalCareaux, INT32_MAX);
    // 4.0e0 is accepted because its value is whole; 2.5 was refused above.
    EXPECT_EQ(edge->Number, 4);
    EXPECT_EQ(edge->Question.at(0), "\xC3\xA9\xF0\x9F\x98\x80/\"");
}

TEST(JsonForm, TextsAreEscapedAndAlwaysReadBack) {
    Error report;
    report.Email = "a\"b\\c\n\t\x01/";
    report.Erreur = "bad \xFF byte \xC3";   // invalid UTF-8: replaced, not thrown
    report.text = "\xED\xA0\x80 surrogate"; // an encoded surrogate is invalid too
    std::string text = toJsonText(report);
    // dump() with its default settings throws on invalid UTF-8, so the bad bytes must already be
    // replaced when the tree is built.
    EXPECT_EQ(text, toJson(report).dump());
    EXPECT_NE(text.find(R"("a\"b\\c\n\t\u0001/")"), std::string::npos) << text;
    auto back = fromJsonText<Error>(text);
    // The reader refuses invalid UTF-8 as malformed, so without the replacement a report like this
    // could be written but not read again.
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->Email, report.Email);
    EXPECT_EQ(back->Erreur, "bad \xEF\xBF\xBD byte \xEF\xBF\xBD");
    // The replacement goes byte by byte: the three bytes of the surrogate give three U+FFFD, not
    // one.
    EXPECT_EQ(back->text, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD surrogate");
}

TEST(JsonForm, ReusedBufferHoldsExactlyTheNewText) {
    PlayerData big;
    // A long text first, so that the short one after it would show any leftover tail or an append
    // in place of a fresh start.
    big.levelInfos.emplace_back().chabakaInfos.emplace_back().CharactersSaved =
        std::vector<std::string>(500, "ب");
    std::string buffer;
    toJsonText(big, buffer);
    EXPECT_EQ(buffer, toJsonText(big));
    const PlayerData small;
    toJsonText(small, buffer);
    EXPECT_EQ(buffer, R"({"levelInfos":[]})");
}

TEST(JsonForm, IndentedFormReadsTheSame) {
    Rooms_Historic history;
    history.room_Played.push_back(Room_Played{"R_0_1", "31", {}});
    std::string pretty = toJsonTextIndented(history);
    // Four spaces for the first level of indent.
    EXPECT_NE(pretty.find("\n    \"room_Played\""), std::string::npos) << pretty;
    auto back = fromJsonText<Rooms_Historic>(pretty);
    ASSERT_TRUE(back);
    // Compared in the compact form, where white space no longer counts.
    EXPECT_EQ(toJsonText(*back), toJsonText(history));
}

} // namespace
} // namespace chabaka
