// The disk under a game in play: a data folder that fills up mid-stage, then
// gets its space back; one that turns read-only. The folder is a small real
// file system of its own (a tmpfs in a private mount namespace), so the
// writes fail as they do on a player's full or read-only disk.
#include "GameFixture.h"

#include "core/LocalFiles.h"
#include "support/Watchdog.h"
#include "ui/StatusLine.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace chabaka::menus::test {
namespace {

namespace fs = std::filesystem;

// A tmpfs of `kilobytes` over `folder` for the fixture's life; its mounts are
// seen by this process only.
class SmallDisk {
public:
    bool mount(const fs::path& folder, int kilobytes) {
        if (::unshare(CLONE_NEWNS) != 0) {
            m_error = std::string("no mount namespace: ") + std::strerror(errno);
            return false;
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0,
                    ("size=" + std::to_string(kilobytes) + "k").c_str()) != 0) {
            m_error = std::string("no tmpfs: ") + std::strerror(errno);
            return false;
        }
        m_folder = folder;
        return true;
    }
    // Takes every byte left.
    void fill() {
        const fs::path filler = m_folder / "filler";
        int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ASSERT_GE(fd, 0);
        std::vector<char> block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    void free() { fs::remove(m_folder / "filler"); }
    bool remount(bool readOnly) {
        return ::mount(nullptr, m_folder.c_str(), nullptr, MS_REMOUNT | (readOnly ? MS_RDONLY : 0),
                       nullptr) == 0;
    }
    ~SmallDisk() {
        if (!m_folder.empty())
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    const std::string& error() const { return m_error; }

private:
    fs::path m_folder;
    std::string m_error;
};

class DiskFaults : public GameFixture {
protected:
    void SetUp() override {
        if (!disk.mount(dir.path(), 1024))
            GTEST_SKIP() << disk.error() << " (needs CAP_SYS_ADMIN)";
    }
    Node* statusLine() { return engine.find("Game/StatusLine"); }
    // Frames (and real time, for the saver's pauses) until `done` holds.
    bool waitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 1500 && !done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            engine.step(kFrame);
        }
        return done();
    }
    const ChabakaInfo* onDisk(int level, int grid) {
        state->flushSaves();
        m_read = loadPlayerDataFile(dir / "CharactersSaved.json");
        return m_read ? findChabakaInfo(*m_read, level, grid) : nullptr;
    }

    SmallDisk disk;
    chabaka::test::Watchdog dog{120};

private:
    std::optional<PlayerData> m_read;
};

// The disk fills up while a stage is played: the win still shows, the status
// line says the progress is not being saved, and once space is back the
// solved stage reaches the file with no further key press; the next run reads it.
TEST_F(DiskFaults, ADiskThatFillsMidStageLosesNothingOnceSpaceIsBack) {
    start();
    openStage(1);
    const int level = PlayState::LevelNumber(), grid = PlayState::ChabakaNumber();
    ASSERT_NE(onDisk(level, grid), nullptr);
    disk.fill();
    solveOnScreen();
    ASSERT_TRUE(waitFor([&] { return shown(scene->winPanel); }));
    ASSERT_TRUE(waitFor([&] { return shown(statusLine()); }));
    EXPECT_EQ(scene->statusLine->shown(), anim::StatusLine::kSavesFailing);
    EXPECT_TRUE(log::contains("No space left on device"));
    EXPECT_NE(state->saveFailure().value_or("").find("No space left on device"), std::string::npos);
    EXPECT_EQ(onDisk(level, grid)->TotalCorrectCharacters, 0); // the file is whole, and old

    disk.free();
    ASSERT_TRUE(waitFor([&] { return !shown(statusLine()); }));
    const ChabakaInfo* saved = onDisk(level, grid);
    ASSERT_NE(saved, nullptr);
    EXPECT_GT(saved->TotalCharacters, 0);
    EXPECT_EQ(saved->TotalCorrectCharacters, saved->TotalCharacters);

    // The next run finds the stage solved.
    restart();
    const auto again = loadPlayerDataFile(dir / "CharactersSaved.json");
    ASSERT_TRUE(again);
    EXPECT_TRUE(isComplete(*findChabakaInfo(*again, level, grid)));
}

// A folder that cannot be written: the player is told, and the letters
// land once it can be written again.
TEST_F(DiskFaults, AReadOnlyFolderSaysSoAndKeepsTheLettersForLater) {
    start();
    openStage(1);
    const int level = PlayState::LevelNumber(), grid = PlayState::ChabakaNumber();
    ASSERT_NE(onDisk(level, grid), nullptr);
    ASSERT_TRUE(disk.remount(true));
    solveOnScreen();
    ASSERT_TRUE(waitFor([&] { return shown(statusLine()); }));
    EXPECT_EQ(scene->statusLine->shown(), anim::StatusLine::kSavesFailing);
    EXPECT_TRUE(log::contains("Read-only file system"));
    EXPECT_NE(state->saveFailure().value_or("").find("Read-only file system"), std::string::npos);
    ASSERT_TRUE(disk.remount(false));
    ASSERT_TRUE(waitFor([&] { return !shown(statusLine()); }));
    const ChabakaInfo* saved = onDisk(level, grid);
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(isComplete(*saved));
}

} // namespace
} // namespace chabaka::menus::test
