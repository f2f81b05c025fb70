/*
 * Exercises whole-file reads and writes, and what is left on disk when a write is refused, made to
 * fail or killed halfway. Writes go to a temporary file that is then renamed over the target, so
 * most checks compare both the content and the full folder listing: a leftover temporary would
 * show up as an extra name. Failures are looked for twice, in the returned error and in the
 * captured log, which is why the log is cleared just before the call being checked.
 */
#include "platform/device/Files.h"

#include "platform/device/Log.h"
#include "support/TempDir.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>
#include <random>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace chabaka {
namespace {
namespace fs = std::filesystem;
using test::TempDir;

std::vector<std::string> folderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no particular order, so the names are sorted before a
    // test compares them with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Files, TextAndBytesRoundTripWholeFiles) {
    TempDir dir;
    // The explicit length is needed to get past the embedded NUL: 9 bytes up to the newline, 6 for
    // the three Arabic letters in UTF-8, the NUL, then one more byte make 17.
    std::string text = std::string("line one\nسطر\0two", 17);
    ASSERT_TRUE(files::writeText(dir / "a.json", text));
    auto read = files::readText(dir / "a.json");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, text);

    // PNG bytes in a file named .json: binary content must survive unchanged.
    std::vector<uint8_t> bytes(300000);
    // Adding i >> 8 shifts the pattern by one per 256 bytes (byte 0 is 0, byte 256 is 1), so a
    // repeated or misplaced block would not compare equal.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    ASSERT_TRUE(files::writeBytes(dir / "sub" / "Logo.json", bytes)); // makes "sub"
    auto back = files::readBytes(dir / "sub" / "Logo.json");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, bytes);

    ASSERT_TRUE(files::writeText(dir / "a.json", ""));
    EXPECT_EQ(*files::readText(dir / "a.json"), "");
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"a.json", "sub"}));
}

TEST(Files, MissingFileIsQuietAndDistinctFromOtherErrors) {
    TempDir dir;
    log::clearCaptured();
    auto missing = files::readText(dir / "nothing.json");
    EXPECT_FALSE(missing);
    EXPECT_TRUE(missing.isMissing());
    EXPECT_TRUE(files::readBytes(dir / "no" / "such" / "file").isMissing());
    EXPECT_TRUE(log::captured().empty());

    // A folder exists but cannot be read as a file, so this error is reported and logged, unlike
    // the quiet missing case above.
    auto folder = files::readText(dir.path());
    EXPECT_FALSE(folder);
    EXPECT_FALSE(folder.isMissing());
    EXPECT_NE(folder.error().find(dir.path().string()), std::string::npos);
    EXPECT_TRUE(log::contains(dir.path().string()));
}

TEST(Files, FailureBeforeRenameKeepsOldContentAndLeavesNoTemporaryFile) {
    TempDir dir;
    fs::path file = dir / "CharactersSaved.json";
    ASSERT_TRUE(files::writeText(file, "old"));
    log::clearCaptured();
    {
        // The fault lasts as long as this object and hits each write in the scope, the overwrite
        // as well as the new file.
        files::FailBeforeRename fault;
        Status s = files::writeText(file, std::string(100000, 'n'));
        EXPECT_FALSE(s);
        EXPECT_NE(s.error().find(file.string()), std::string::npos) << s.error();
        EXPECT_FALSE(files::writeText(dir / "fresh.json", "x")); // a new file is not made
    }
    EXPECT_TRUE(log::contains(file.string()));
    EXPECT_EQ(*files::readText(file), "old");
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"CharactersSaved.json"});
    ASSERT_TRUE(files::writeText(file, "new")); // the seam is gone with its scope
    EXPECT_EQ(*files::readText(file), "new");
}

TEST(Files, RefusedWriteNamesPathAndReason) {
    TempDir dir;
    ASSERT_TRUE(files::writeText(dir / "plain", "a file, not a folder"));
    Status s = files::writeText(dir / "plain" / "x.json", "data");
    ASSERT_FALSE(s);
    EXPECT_NE(s.error().find((dir / "plain").string()), std::string::npos) << s.error();
    EXPECT_NE(s.error().find("Not a directory"), std::string::npos) << s.error();
}

// A writer killed at any moment leaves the old or the new content, whole.
TEST(Files, WriteKilledAtRandomMomentsLeavesOldOrNewContent) {
    TempDir dir;
    fs::path file = dir / "Chabakat.json";
    // The two contents differ in both letter and length (3145728 and 2097275 bytes), so a
    // truncated or mixed file equals neither.
    const std::string first(3 << 20, 'a');
    const std::string second((2 << 20) + 123, 'b');
    ASSERT_TRUE(files::writeText(file, first));

    // The fixed seed repeats the same delays on each run, though where the kill lands still
    // depends on scheduling.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> delayUs(0, 30000);
    for (int round = 0; round < 25; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child stays in this loop until it is killed. It must not leave it, or it would run
        // the rest of the test and remove the folder it shares with the parent.
        if (child == 0) {
            log::setEcho(false);
            for (unsigned i = 0;; ++i)
                (void)files::writeText(file, i % 2 ? first : second); // a failed write is fine here
        }
        ::usleep(static_cast<useconds_t>(delayUs(rng)));
        ::kill(child, SIGKILL);
        int status = 0;
        {
            // Reaping matters beyond tidiness: an unreaped child keeps its pid, and the clean-up
            // below has to see these writers as dead.
            test::Watchdog dog(30, "waiting for the killed writer");
            ::waitpid(child, &status, 0);
        }
        auto content = files::readText(file);
        ASSERT_TRUE(content) << content.error();
        ASSERT_TRUE(*content == first || *content == second)
            << "round " << round << ": " << content->size() << " bytes";
    }
    // What the killed writers left behind is cleared, the file itself kept.
    files::removeStaleTemporaries(dir.path());
    EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"Chabakat.json"});
}

TEST(Files, StaleTemporariesOfLiveProcessesAreLeftAlone) {
    TempDir dir;
    // Temporary names carry the target name, the writer's pid and a number. With this process's
    // own pid the file belongs to a live writer and must stay.
    std::string mine = ".a.json.tmp-" + std::to_string(::getpid()) + "-0";
    ASSERT_TRUE(files::writeText(dir / mine, "being written"));
    // This pid lies above the largest one Linux hands out, so no running process can own the file.
    // The next name has "x" where the pid belongs and is therefore not treated as a temporary at
    // all.
    ASSERT_TRUE(files::writeText(dir / ".b.json.tmp-999999999-0", "dead writer"));
    ASSERT_TRUE(files::writeText(dir / ".notes.tmp-x-1", "not ours"));
    EXPECT_EQ(files::removeStaleTemporaries(dir.path()), 1);
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{mine, ".notes.tmp-x-1"}));
}

TEST(Files, KeepAsideNeverOverwritesAKeptFile) {
    TempDir dir;
    fs::path file = dir / "settings.json";
    // The first kept file gets the plain .bad suffix and later ones a counter, so three rounds end
    // with .bad, .bad.1 and .bad.2, each holding its own round's text.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(files::writeText(file, "bad " + std::to_string(i)));
        log::clearCaptured();
        auto kept = files::keepAside(file);
        ASSERT_TRUE(kept) << kept.error();
        EXPECT_TRUE(log::contains(file.string()));
        EXPECT_FALSE(fs::exists(file));
    }
    EXPECT_EQ(*files::readText(dir / "settings.json.bad"), "bad 0");
    EXPECT_EQ(*files::readText(dir / "settings.json.bad.1"), "bad 1");
    EXPECT_EQ(*files::readText(dir / "settings.json.bad.2"), "bad 2");

    auto gone = files::keepAside(dir / "absent.json");
    EXPECT_FALSE(gone);
}

} // namespace
} // namespace chabaka
