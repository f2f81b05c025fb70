// The content and progress files are read by a fast pass that hands anything
// it refuses to the strict reader: on every input the two together must give
// exactly what the strict reader alone gives, errors word for word.
#include "core/Json.h"
#include "core/LocalFiles.h"
#include "core/Records.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace chabaka {
namespace {

template <class T> void expectSameAsStrict(const std::string& text) {
    SCOPED_TRACE(text.substr(0, 200));
    auto both = fromJsonText<T>(text);
    auto strict = json_detail::readStrict<T>(text);
    ASSERT_EQ(both.ok(), strict.ok()) << (both ? strict.error() : both.error());
    if (both)
        EXPECT_EQ(toJsonText(*both), toJsonText(*strict));
    else
        EXPECT_EQ(both.error(), strict.error());
}

std::string levels(const std::string& grid, int count, int gridsEach = 1) {
    std::string out = R"({"level":[)";
    for (int i = 0; i < count; ++i) {
        out += std::string(i ? "," : "") + R"({"chabaka":[)";
        for (int g = 0; g < gridsEach; ++g)
            out += (g ? "," : "") + grid;
        out += "]}";
    }
    return out + "]}";
}

TEST(JsonFastPass, AgreesWithTheStrictReaderOnContent) {
    const std::string grid =
        R"({"HorizontalCareaux":2,"VerticalCareaux":1,"Number":4.0,"TypeCareau":["A","D"],)"
        R"("CareauxToUse":["1 2"],"Question":["سؤال \"طويل\" \u00e9"],"Answer":["ب"],)"
        R"("PhotosNames":[],"Phota":[{},{"x":1}],"url":[]})";
    const std::string cases[] = {
        levels(grid, 1),
        levels(grid, 9),
        levels(grid, 8, 130), // large enough for its levels to be read side by side
        "\xEF\xBB\xBF" + levels(grid, 2),
        R"({"level":[null,{"chabaka":[null,{"Number":-0}]}],"other":{"a":[1,2]}})",
        R"({"level":[{"chabaka":[{"Number":1}]}],"level":[{"chabaka":[]}]})", // last one wins
        R"({"\u006cevel":[{"chabaka":[{"Number":2147483647}]}]})",            // escaped key
        R"({"level":[{"chabaka":[{"Number":-2147483648,"Answer":null}]}]})",
        // Accepted by the strict reader, refused by the fast one.
        R"({"x":1e400,"level":[{"chabaka":[{}]}]})",
        // Errors: their places, including inside a level read on a helper thread.
        levels(grid, 5).replace(levels(grid, 5).rfind(R"("Number":4.0)"), 12, R"("Number":"4")"),
        levels(grid, 8, 130)
            .replace(levels(grid, 8, 130).rfind(R"("Number":4.0)"), 12, R"("Number":"4")"),
        R"({"level":[{"chabaka":[{}]},{"chabaka":[{}]},{"chabaka":[{}]},{"chabaka":"x"}]})",
        R"({"level":[{"chabaka":[{"Number":2147483648}]}]})",
        R"({"level":[{"chabaka":[{"Number":1.5}]}]})",
        R"({"level":[{"chabaka":[{"TypeCareau":["A",]}]}]})",
        R"({"level":[{"chabaka":[{"Question":["a	b"]}]}]})",
        "{\"level\":[{\"chabaka\":[{\"Answer\":[\"\xc0\xaf\"]}]}]}",
        R"({"level":[{"chabaka":[{"Answer":["\ud800"]}]}]})",
        R"({"level":[]} {})",
        R"([{"level":[]}])",
        "",
        R"({"x":)" + std::string(600, '[') + std::string(600, ']') + "}",
    };
    for (const auto& text : cases)
        expectSameAsStrict<ChabakaData>(text);
    // The fast pass really reads what it should, not only hands it on.
    for (int i = 0; i < 8; ++i) {
        ChabakaData read;
        EXPECT_TRUE(json_detail::readFast(cases[i], read)) << cases[i];
    }
}

TEST(JsonFastPass, AgreesWithTheStrictReaderOnProgressAndTheSample) {
    const std::string progress[] = {
        R"({"levelInfos":[{"chabakaInfos":[{"CharactersSaved":["ب","",null],"TotalCharacters":3}]}]})",
        R"({"levelInfos":[{"chabakaInfos":[{"CharactersSaved":[]}]},{}]})",
        R"({"levelInfos":[{"chabakaInfos":[{"TotalCharacters":true}]}]})",
        R"({"levelInfos":null})",
    };
    for (const auto& text : progress)
        expectSameAsStrict<PlayerData>(text);

    auto sample =
        readLocalFile(std::filesystem::path(CHABAKA_ASSET_DIR) / "sample" / "chabakaData.json");
    ASSERT_TRUE(sample && sample->has_value());
    expectSameAsStrict<ChabakaData>(**sample);
    ChabakaData read;
    EXPECT_TRUE(json_detail::readFast(**sample, read));
    EXPECT_FALSE(read.level.empty());
}

} // namespace
} // namespace chabaka
