#include "platform/device/DataFolder.h"

#include "platform/device/Files.h"
#include "platform/device/Log.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

namespace chabaka {
namespace {
namespace fs = std::filesystem;
using test::TempDir;

DataFolderOptions options(std::string profile, fs::path shared = {}, fs::path data = {}) {
    DataFolderOptions o;
    o.profile = std::move(profile);
    o.sharedDir = std::move(shared);
    o.dataDir = std::move(data);
    return o;
}

TEST(DataFolder, DefaultsUnderXdgDataHomeAndIsCreated) {
    TempDir dir;
    const char* old = std::getenv("XDG_DATA_HOME");
    std::string saved = old ? old : "";
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    auto folder = DataFolder::open(options("player2"));
    auto byDefault = DataFolder::open();
    old ? ::setenv("XDG_DATA_HOME", saved.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");

    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(folder->sharedDir(), dir / "chabaka");
    EXPECT_EQ(folder->path(), dir / "chabaka" / "player2");
    EXPECT_TRUE(fs::is_directory(folder->path()));
    EXPECT_EQ(folder->filePath("/CharactersSaved.json"),
              (dir / "chabaka" / "player2" / "CharactersSaved.json").string());
    EXPECT_EQ(folder->file("Logo.json"), folder->file("/Logo.json"));
    ASSERT_TRUE(byDefault);
    EXPECT_EQ(byDefault->path(), dir / "chabaka" / "default");
}

TEST(DataFolder, DataDirOverridesTheDefault) {
    TempDir dir;
    auto folder = DataFolder::open(options("default", dir / "sh", dir / "mine" / "deep"));
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(folder->path(), dir / "mine" / "deep");
    EXPECT_TRUE(fs::is_directory(dir / "mine" / "deep"));
    EXPECT_TRUE(fs::is_directory(dir / "sh"));
}

TEST(DataFolder, ProfileMustBeAPlainName) {
    TempDir dir;
    for (const char* bad : {"", ".", "..", "../x", "a/b", "/abs", "a b", "é"}) {
        auto folder = DataFolder::open(options(bad, dir.path()));
        EXPECT_FALSE(folder) << bad;
    }
    EXPECT_FALSE(DataFolder::isValidProfile(std::string(65, 'a')));
    for (const char* good : {"default", "player-2", "p.l_3"})
        EXPECT_TRUE(DataFolder::isValidProfile(good)) << good;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 0);
}

TEST(DataFolder, LogFileIsWrittenInTheDataFolder) {
    TempDir dir;
    auto folder = DataFolder::open(options("default", dir.path(), dir / "data"));
    ASSERT_TRUE(folder);
    ASSERT_TRUE(openLogFile(*folder));
    log::debug("DataSaved saved in game");
    log::setFile({});
    auto text = files::readText(dir / "data" / "chabaka.log");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("[debug] DataSaved saved in game"), std::string::npos);
}

// A second game on the folder is refused before it touches anything there:
// the unfinished write of a dead process is still in place afterwards.
TEST(DataFolder, LockedFolderRefusesASecondOpenerUntilReleased) {
    TempDir dir;
    DataFolderOptions locked = options("default", dir.path(), dir / "data");
    locked.lock = true;
    auto first = DataFolder::open(locked);
    ASSERT_TRUE(first) << first.error();
    const fs::path leftover = dir / "data" / ".CharactersSaved.json.tmp-999999999-1";
    ASSERT_TRUE(files::writeText(leftover, "half"));

    auto second = DataFolder::open(locked);
    ASSERT_FALSE(second);
    EXPECT_NE(second.error().find("already running"), std::string::npos) << second.error();
    EXPECT_NE(second.error().find((dir / "data").string()), std::string::npos) << second.error();
    EXPECT_TRUE(fs::exists(leftover));

    // Copies share the one lock; it goes with the last of them.
    std::optional<DataFolder> copy(*first);
    first = Expected<DataFolder>::failure("closed");
    EXPECT_FALSE(DataFolder::open(locked));
    copy.reset();
    auto third = DataFolder::open(locked);
    ASSERT_TRUE(third) << third.error();
    EXPECT_FALSE(fs::exists(leftover));

    // Looking without the lock stays possible (the tools do).
    EXPECT_TRUE(DataFolder::open(options("default", dir.path(), dir / "data")));
}

// The folder removed under a running game and made again: the game's lock
// beside it still refuses a second game there.
TEST(DataFolder, ARemovedFolderStaysLockedForItsRunningGame) {
    TempDir dir;
    DataFolderOptions locked = options("default", dir.path(), dir / "data");
    locked.lock = true;
    auto first = DataFolder::open(locked);
    ASSERT_TRUE(first) << first.error();
    fs::remove_all(dir / "data");
    auto second = DataFolder::open(locked);
    ASSERT_FALSE(second);
    EXPECT_NE(second.error().find("already running"), std::string::npos) << second.error();
    first = Expected<DataFolder>::failure("closed");
    EXPECT_TRUE(DataFolder::open(locked));
}

} // namespace
} // namespace chabaka
