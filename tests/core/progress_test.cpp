/*
 * Checks the rules for player progress: when a grid counts as complete, how its score is worked
 * out, how records are looked up and how progress grows to match content. The first three tests
 * work on small trees in memory, built by makeProgressTemplate and contentOfShape. The last two go
 * through loadProgressTemplate, which hands back either a value or an error. The tests share no
 * state, so they can run in any order.
 */
#include "core/Json.h"
#include "core/LocalFiles.h"
#include "core/Progress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace chabaka {
namespace {

// Each entry is the number of grids in one level, so {4, 3} gives two levels of four and three
// default grids. Only the shape matters to the callers.
ChabakaData contentOfShape(std::vector<int> gridsPerLevel) {
    ChabakaData content;
    for (int n : gridsPerLevel)
        content.level.push_back(Levels{std::vector<Chabaka>(static_cast<size_t>(n))});
    return content;
}

TEST(Progress, CompleteAndScore) {
    struct Case {
        bool present;
        int total, correct;
        bool complete;
        int score;
    };
    // The score drops its fraction: 50 of 51 is 5000 / 51 = 98, and 1 of 3 is 33. A total of zero
    // must give 0 rather than divide.
    const Case cases[] = {
        {true, 0, 0, false, 0},                                 // never opened
        {true, 51, 50, false, 98},                              // integer arithmetic
        {true, 51, 51, true, 100}, {false, 51, 51, false, 100}, // no letter array: not finished
        {true, 3, 1, false, 33},
    };
    for (const auto& c : cases) {
        ChabakaInfo info;
        if (c.present)
            info.CharactersSaved = std::vector<std::string>(static_cast<size_t>(c.total));
        info.TotalCharacters = c.total;
        info.TotalCorrectCharacters = c.correct;
        EXPECT_EQ(isComplete(info), c.complete) << c.total << "/" << c.correct;
        EXPECT_EQ(scorePercent(info), c.score) << c.total << "/" << c.correct;
    }
}

TEST(Progress, LookupsNeverIndexOutOfRange) {
    PlayerData progress = makeProgressTemplate(2, 3);
    EXPECT_NE(findChabakaInfo(progress, 1, 2), nullptr);
    // With two levels of three grids, level 2 and grid 3 are each one past the end.
    for (auto [l, g] : {std::pair{2, 0}, {0, 3}, {-1, 0}, {0, -1}})
        EXPECT_EQ(findChabakaInfo(progress, l, g), nullptr) << l << "," << g;
    const ChabakaData content = contentOfShape({1});
    EXPECT_NE(findChabaka(content, 0, 0), nullptr);
    EXPECT_EQ(findChabaka(content, 0, 1), nullptr);
    EXPECT_EQ(findChabaka(content, 1, 0), nullptr);
}

TEST(Progress, GrowsToNewContentAndKeepsWhatIsThere) {
    PlayerData progress = makeProgressTemplate(1, 2);
    auto& played = *findChabakaInfo(progress, 0, 1);
    played.CharactersSaved = std::vector<std::string>{"ب", ""};
    played.TotalCharacters = 2;
    played.TotalCorrectCharacters = 1;
    // A copy, not a reference: growing the tree may move its records, so `played` must not be used
    // after the fit and the record is looked up again.
    const ChabakaInfo before = played;

    EXPECT_TRUE(fitProgressToContent(progress, contentOfShape({4, 3})));
    ASSERT_EQ(progress.levelInfos.size(), 2u);
    EXPECT_EQ(progress.levelInfos[0].chabakaInfos.size(), 4u);
    EXPECT_EQ(progress.levelInfos[1].chabakaInfos.size(), 3u);
    EXPECT_EQ(*findChabakaInfo(progress, 0, 1), before);
    const ChabakaInfo* added = findChabakaInfo(progress, 1, 2);
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->CharactersSaved.present()); // like the template's records
    EXPECT_TRUE(added->CharactersSaved.empty());
    EXPECT_EQ(added->TotalCharacters, 0);

    // Smaller content shrinks nothing.
    EXPECT_FALSE(fitProgressToContent(progress, contentOfShape({1})));
    EXPECT_EQ(progress.levelInfos[0].chabakaInfos.size(), 4u);

    // Progress not loaded yet stays "not loaded" (no levels).
    PlayerData notLoaded;
    // The false result means nothing was changed, even though the content has a level that this
    // progress lacks.
    EXPECT_FALSE(fitProgressToContent(notLoaded, contentOfShape({3})));
    EXPECT_TRUE(notLoaded.levelInfos.empty());
}

// The shipped template is what makeProgressTemplate writes; regenerate it with
// CHABAKA_WRITE_TEMPLATE=1 after changing its shape.
TEST(Progress, ShippedTemplateIsSevenLevelsOf150UnopenedGrids) {
    const std::filesystem::path file =
        std::filesystem::path(CHABAKA_ASSET_DIR) / "progress" / "template.json";
    const std::string expected = toJsonText(makeProgressTemplate(7, 150));
    // Only the presence of the variable counts, whatever its value. The file is written first, so
    // the checks below then read back the new one.
    if (std::getenv("CHABAKA_WRITE_TEMPLATE")) {
        ASSERT_TRUE(writeLocalFile(file, expected));
    }
    EXPECT_EQ(progressTemplateFile(builtInAssetDir()), file);
    auto loaded = loadProgressTemplate(builtInAssetDir());
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(toJsonText(*loaded), expected);
    ASSERT_EQ(loaded->levelInfos.size(), 7u);
    for (const auto& level : loaded->levelInfos) {
        ASSERT_EQ(level.chabakaInfos.size(), 150u);
        for (const auto& info : level.chabakaInfos) {
            // An array that is present but empty marks an unopened grid, which differs from an
            // absent array.
            EXPECT_TRUE(info.CharactersSaved.present() && info.CharactersSaved.empty());
            EXPECT_EQ(info.TotalCharacters, 0);
            EXPECT_EQ(info.TotalCorrectCharacters, 0);
        }
    }
}

TEST(Progress, BrokenTemplateIsAnErrorValue) {
    EXPECT_FALSE(loadProgressTemplate("/nonexistent"));
}

} // namespace
} // namespace chabaka
