/*
 * Exercises a key-value store through real files in a temporary folder. A test either sets values
 * through a Settings object or writes the file by hand first, and then reads the same path through
 * a newly built Settings, so the values it sees came from disk. Unusable content and failed saves
 * are checked through the captured log, the files left behind and the values still readable in
 * memory.
 */
#include "platform/device/Settings.h"

#include "platform/device/Files.h"
#include "platform/device/Log.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace chabaka {
namespace {
namespace fs = std::filesystem;
using test::TempDir;

TEST(Settings, ValuesSurviveAReloadAndAbsentKeysReadZeroAndEmpty) {
    TempDir dir;
    fs::path file = dir / Settings::kFileName;
    {
        Settings s(file);
        EXPECT_EQ(s.getInt("waxa"), 0);
        EXPECT_EQ(s.getString("Rate"), "");
        EXPECT_FALSE(s.hasKey("waxa"));
        ASSERT_TRUE(s.setInt("waxa", 1));
        ASSERT_TRUE(s.setInt("CurrentQuestionColorNumberr", -7));
        ASSERT_TRUE(s.setString("Rate", "Rated"));
        ASSERT_TRUE(s.setString("name", "لاعب"));
        ASSERT_TRUE(s.setInt("Sounda", 1));
        ASSERT_TRUE(s.deleteKey("Sounda"));
    }
    // The first object is gone by now, so these reads depend on the file alone.
    Settings again(file);
    EXPECT_EQ(again.getInt("waxa"), 1);
    EXPECT_EQ(again.getInt("CurrentQuestionColorNumberr"), -7);
    EXPECT_EQ(again.getString("Rate"), "Rated");
    EXPECT_EQ(again.getString("name"), "لاعب");
    EXPECT_FALSE(again.hasKey("Sounda"));
    EXPECT_EQ(again.getInt("Sounda"), 0);
    // A key of the other kind reads as absent, as the engine's preferences do.
    EXPECT_EQ(again.getInt("Rate"), 0);
    EXPECT_EQ(again.getString("waxa"), "");
}

TEST(Settings, FileThatDoesNotParseIsKeptAsideAndDefaultsAreUsed) {
    // In order: an object cut short, an empty file, two valid JSON texts whose top level is not an
    // object, and bytes that are not JSON.
    const char* cases[] = {"{\"waxa\": 1", "", "[1, 2]", "\"text\"", "\x89PNG\r\n"};
    for (const char* content : cases) {
        SCOPED_TRACE(content);
        TempDir dir;
        fs::path file = dir / Settings::kFileName;
        ASSERT_TRUE(files::writeText(file, content));
        // Cleared just before construction, so the match below must come from the constructor.
        log::clearCaptured();
        Settings s(file);
        EXPECT_TRUE(log::contains(file.string()));
        EXPECT_EQ(s.getInt("waxa"), 0);
        EXPECT_EQ(*files::readText(dir / "settings.json.bad"), content);
        ASSERT_TRUE(s.setInt("waxa", 1)); // a fresh file replaces the bad one
        EXPECT_EQ(Settings(file).getInt("waxa"), 1);
    }
}

TEST(Settings, ValuesOfOtherKindsInTheFileAreDroppedWithTheRestKept) {
    TempDir dir;
    fs::path file = dir / Settings::kFileName;
    ASSERT_TRUE(files::writeText(
        file, R"({"waxa": 1, "f": 1.5, "big": 99999999999, "o": {}, "Rate": "Rated"})"));
    log::clearCaptured();
    Settings s(file);
    EXPECT_EQ(s.getInt("waxa"), 1);
    EXPECT_EQ(s.getString("Rate"), "Rated");
    EXPECT_FALSE(s.hasKey("f"));
    // 99999999999 is above 2147483647, the largest 32-bit int; the key is dropped rather than
    // stored as a wrapped number.
    EXPECT_FALSE(s.hasKey("big"));
    EXPECT_TRUE(log::contains("big"));
}

TEST(Settings, FailedSaveIsReportedAndTheOldFileStays) {
    TempDir dir;
    fs::path file = dir / Settings::kFileName;
    Settings s(file);
    ASSERT_TRUE(s.setInt("waxa", 1));
    {
        // Saving fails while this object is alive; the block limits that to one set.
        files::FailBeforeRename fault;
        EXPECT_FALSE(s.setInt("waxa", 2));
    }
    EXPECT_EQ(s.getInt("waxa"), 2); // the run goes on with the new value
    EXPECT_EQ(Settings(file).getInt("waxa"), 1);
}

} // namespace
} // namespace chabaka
