// The write-behind saver: nothing handed over is lost on a normal quit, a
// failed write claims nothing, and a kill -9 at any moment leaves whole files
// holding at least every save the saver reported done.
#include "core/Json.h"
#include "core/LocalFiles.h"
#include "core/Persistent.h"
#include "core/Progress.h"
#include "core/WriteBehind.h"
#include "platform/device/Files.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "support/TempDir.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace chabaka {
namespace {

namespace fs = std::filesystem;

const char* const kLetters[] = {"ا", "ب", "ت", "ث", "ج", "ح", "خ", "د", "ذ", "ر"};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A progress of `levels` x `grids` opened grids of `letters` empty cells.
PlayerData openedProgress(int levels, int grids, int letters) {
    PlayerData p = makeProgressTemplate(levels, grids);
    for (auto& level : p.levelInfos.set())
        for (auto& info : level.chabakaInfos.set()) {
            info.CharactersSaved = std::vector<std::string>(static_cast<size_t>(letters));
            info.TotalCharacters = letters;
        }
    return p;
}

int countLines(const std::vector<std::string>& lines, std::string_view text) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), std::string(text)));
}

// ---- the saver on its own -------------------------------------------------

void renderProgress(const PlayerData& d, std::string& out) {
    toJsonText(d, out);
}

TEST(WriteBehind, ChangesApplyInOrderAndTheLastOneIsOnDiskAfterQuit) {
    test::Watchdog watchdog(30);
    test::TempDir dir;
    const fs::path file = dir / "CharactersSaved.json";
    PlayerData live = openedProgress(3, 40, 60);
    {
        WriteBehind saver;
        auto saved = saver.addFile<PlayerData>(file, renderProgress, "saved");
        saved.replace(live);
        // Far faster than the disk: most of these are folded into one write.
        for (int k = 0; k < 3000; ++k) {
            const auto l = static_cast<size_t>(k % 3), g = static_cast<size_t>(k % 40);
            ChabakaInfo& info = live.levelInfos.set()[l].chabakaInfos.set()[g];
            info.CharactersSaved.set()[static_cast<size_t>(k % 60)] = kLetters[k % 10];
            info.TotalCorrectCharacters = k % 61;
            saved.change([l, g, copy = info](PlayerData& d) {
                d.levelInfos.set()[l].chabakaInfos.set()[g] = copy;
            });
        }
    } // the quit: the saver goes, after its last write
    EXPECT_EQ(slurp(file), toJsonText(live));
}

TEST(WriteBehind, FlushWaitsForTheWriteAndTicketsSayWhatIsOnDisk) {
    test::TempDir dir;
    WriteBehind saver;
    auto saved = saver.addFile<PlayerData>(dir / "p.json", renderProgress, "saved");
    EXPECT_EQ(saved.written(), 0u);
    const uint64_t first = saved.replace(openedProgress(1, 1, 3));
    const uint64_t last = saved.change([](PlayerData& d) {
        d.levelInfos.set()[0].chabakaInfos.set()[0].CharactersSaved.set()[2] = "ب";
    });
    EXPECT_GT(last, first);
    saver.flush();
    EXPECT_EQ(saved.written(), last);
    auto back = loadPlayerDataFile(dir / "p.json");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->levelInfos[0].chabakaInfos[0].CharactersSaved[2], "ب");
}

// ---- through the game's state -----------------------------------------------

class SaverQuit : public ::testing::Test {
protected:
    void SetUp() override {
        log::clearCaptured();
        PersistentSetup setup;
        setup.dataFolder = dir.path();
        setup.config.play_Method = Config::kWithoutInternet;
        engine->registerScene("Persistent", persistentScene(setup));
        engine->loadScene("Persistent");
        engine->applyPending();
        engine->step(1.0 / 60);
        ASSERT_NE(Persistent::instance(), nullptr);
        state = Persistent::instance();
    }
    // Every way out of the game ends with the engine going, which ends the state.
    void quit() {
        state->Quit();
        engine.reset();
    }
    // A letter typed into a solo grid: the record changes in place, then the save.
    void type(int32_t level, int32_t grid, int k) {
        ChabakaInfo* info = findChabakaInfo(state->playerData, level, grid);
        ASSERT_NE(info, nullptr);
        info->CharactersSaved.set()[static_cast<size_t>(k) % info->CharactersSaved.size()] =
            kLetters[k % 10];
        info->TotalCorrectCharacters = k % 7;
        state->SaveDataSavedInGame(level, grid);
    }

    test::TempDir dir;
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    Persistent* state = nullptr;
};

TEST_F(SaverQuit, ManyFastSavesThenQuitLeaveTheLastStateInBothFiles) {
    test::Watchdog watchdog(60);
    state->adoptPlayerData(openedProgress(7, 150, 117)); // a full progress, ~500 kB
    state->MyRoomName = "Salle";
    state->chabaka_Proposed = {1, 2, 30};
    for (int k = 0; k < 2000; ++k) {
        type(k % 7, k % 150, k);
        if (k % 100 == 0) {
            state->Find_Current_ChabakaInfo();
            state->Current_ChabakaInfo->CharactersSaved.set()[static_cast<size_t>(k % 30)] = "ت";
            state->Save_Rooms_Played();
        }
    }
    // The last letters go while a whole write is surely in flight.
    state->SaveDataSavedInGame();
    type(3, 4, 7777);
    type(6, 149, 7778);
    const std::string progress = toJsonText(state->playerData);
    const std::string history = toJsonTextIndented(state->rooms_Historic);
    const auto lines = log::captured();
    quit();
    EXPECT_EQ(slurp(dir / "CharactersSaved.json"), progress);
    EXPECT_EQ(slurp(dir / "Hystorica.json"), history);
    // Folded together while the disk was busy: far fewer writes than saves.
    const int writes = countLines(log::captured(), "DataSaved saved in game");
    EXPECT_GE(writes, 1);
    EXPECT_LT(writes, 2000);
    EXPECT_LE(countLines(lines, "DataSaved saved in game"), writes);
}

// A record save after the tree was replaced or reshaped behind the saver's
// back must still write the live tree, not the saver's older copy.
TEST_F(SaverQuit, ARecordSaveAfterTheTreeChangedWritesTheWholeLiveTree) {
    struct Case {
        const char* name;
        void (*change)(Persistent&);
    };
    const Case cases[] = {
        {"adopted", [](Persistent& s) { s.adoptPlayerData(openedProgress(2, 3, 5)); }},
        {"assigned, same shape", [](Persistent& s) { s.playerData = openedProgress(2, 3, 4); }},
        {"grown by new content",
         [](Persistent& s) {
             ChabakaData content;
             content.level.resize(3);
             content.level[2].chabaka.resize(4);
             s.adoptChabakaData(content);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->adoptPlayerData(openedProgress(2, 3, 4));
        type(0, 0, 1);
        state->flushSaves();
        c.change(*state);
        // Another record of the new tree, changed without a save of its own.
        findChabakaInfo(state->playerData, 1, 2)->CharactersSaved.set()[0] = "ث";
        type(0, 1, 2);
        state->flushSaves();
        auto back = loadPlayerDataFile(dir / "CharactersSaved.json");
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, state->playerData);
    }
}

TEST_F(SaverQuit, AFailedWriteClaimsNothingAndTheNextSaveCarriesItsChange) {
    state->adoptPlayerData(openedProgress(2, 3, 4));
    type(0, 0, 1);
    state->flushSaves();
    const std::string before = slurp(dir / "CharactersSaved.json");
    log::clearCaptured();
    {
        files::FailBeforeRename failing;
        type(1, 2, 3);
        state->flushSaves();
    }
    EXPECT_FALSE(log::contains("DataSaved saved in game")); // no success claimed
    EXPECT_TRUE(state->saveFailure().has_value());
    EXPECT_EQ(slurp(dir / "CharactersSaved.json"), before);
    type(0, 1, 4);
    quit();
    auto back = loadPlayerDataFile(dir / "CharactersSaved.json");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->levelInfos[1].chabakaInfos[2].CharactersSaved[3], kLetters[3]);
    EXPECT_EQ(back->levelInfos[0].chabakaInfos[1].CharactersSaved[0], kLetters[4]);
}

// A write that failed waits for no further key press: quitting before its
// next try still makes one, and the letter reaches the file.
TEST_F(SaverQuit, AFailedWriteIsTriedOnceMoreWhenTheGameQuits) {
    state->adoptPlayerData(openedProgress(2, 3, 4));
    {
        files::FailBeforeRename failing;
        type(1, 2, 3);
        state->flushSaves();
        ASSERT_TRUE(state->saveFailure());
    }
    quit();
    auto back = loadPlayerDataFile(dir / "CharactersSaved.json");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->levelInfos[1].chabakaInfos[2].CharactersSaved[3], kLetters[3]);
}

// ---- kill -9 ------------------------------------------------------------------

constexpr int kLevels = 7, kGrids = 150, kCells = 90;

// Save number k types one letter into one grid and stamps that record with k,
// so a file tells which save it holds: the largest stamp.
void applySave(PlayerData& d, int64_t k) {
    const auto cell = static_cast<size_t>(k) % (kLevels * kGrids);
    ChabakaInfo& info = d.levelInfos.set()[cell / kGrids].chabakaInfos.set()[cell % kGrids];
    info.CharactersSaved.set()[static_cast<size_t>(k / (kLevels * kGrids)) % kCells] =
        kLetters[k % 10];
    info.TotalCorrectCharacters = static_cast<int32_t>(k);
}

int64_t stampOf(const PlayerData& d) {
    int64_t stamp = 0;
    for (const auto& level : d.levelInfos)
        for (const auto& info : level.chabakaInfos)
            stamp = std::max<int64_t>(stamp, info.TotalCorrectCharacters);
    return stamp;
}

// The child (a process of its own): the game's restart (read the progress file as the loader does),
// then letters at a quick typist's pace until it is killed. Each save the
// saver reports done is appended to `report` as its stamp.
[[noreturn]] void typeUntilKilled(const fs::path& folder, const fs::path& report) {
    (void)files::removeStaleTemporaries(folder); // what the data folder does at start
    const fs::path file = folder / "CharactersSaved.json";
    PlayerData live = openedProgress(kLevels, kGrids, kCells);
    if (auto loaded = loadPlayerDataFile(file))
        live = std::move(*loaded);
    else if (fs::exists(file))
        _exit(3); // present but unreadable: the check below fails on the exit code
    int64_t k = stampOf(live);
    const int out = ::open(report.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (out < 0)
        _exit(4);
    WriteBehind saver;
    auto saved = saver.addFile<PlayerData>(file, renderProgress, "DataSaved saved in game");
    const uint64_t base = saved.replace(live) - static_cast<uint64_t>(k); // ticket of stamp 0
    uint64_t reported = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < giveUp) {
        ++k;
        applySave(live, k);
        const auto cell = static_cast<size_t>(k) % (kLevels * kGrids);
        saved.change([cell, copy = live.levelInfos[cell / kGrids].chabakaInfos[cell % kGrids]](
                         PlayerData& d) {
            d.levelInfos.set()[cell / kGrids].chabakaInfos.set()[cell % kGrids] = copy;
        });
        if (const uint64_t done = saved.written(); done > reported) {
            reported = done;
            const std::string line = std::to_string(done - base) + "\n";
            if (::write(out, line.data(), line.size()) < 0)
                _exit(5);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(150));
    }
    _exit(6); // never killed: the parent hung
}

// Run by the test below in a process of its own (exec'd, so that no thread of
// the parent is copied into it).
TEST(SaverKillChild, TypesUntilKilled) {
    const char* folder = std::getenv("CHABAKA_SAVER_KILL_FOLDER");
    const char* report = std::getenv("CHABAKA_SAVER_KILL_REPORT");
    if (!folder || !report)
        GTEST_SKIP() << "the child of SaverKill.EveryReportedSaveSurvivesSigkillAtRandomMoments";
    typeUntilKilled(folder, report);
}

pid_t startChild(const fs::path& folder, const fs::path& report) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back("CHABAKA_SAVER_KILL_FOLDER=" + folder.string());
    env.push_back("CHABAKA_SAVER_KILL_REPORT=" + report.string());
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=SaverKillChild.TypesUntilKilled";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int err = posix_spawn(&pid, exe.c_str(), &quiet, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    return err == 0 ? pid : -1;
}

int64_t lastReported(const fs::path& report) {
    std::ifstream in(report);
    int64_t last = 0;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            last = std::stoll(line); // a line cut by the kill has no newline and is not read
    return last;
}

TEST(SaverKill, EveryReportedSaveSurvivesSigkillAtRandomMoments) {
    test::Watchdog watchdog(120);
    test::TempDir dir;
    const fs::path folder = dir / "data";
    const fs::path report = dir / "saved.txt";
    fs::create_directories(folder);
    std::mt19937 rng(std::random_device{}());
    int64_t previous = 0;
    for (int trial = 0; trial < 8; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const int64_t reportedBefore = lastReported(report);
        const pid_t child = startChild(folder, report);
        ASSERT_GT(child, 0);
        // Wait for a first save of this run, then kill somewhere in the next ones.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (lastReported(report) == reportedBefore && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 150000));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own, code "
                                         << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);

        // Restarted: the file is whole and holds exactly the state after some
        // save no older than the last one reported.
        const int64_t reported = lastReported(report);
        EXPECT_GT(reported, reportedBefore);
        auto back = loadPlayerDataFile(folder / "CharactersSaved.json");
        ASSERT_TRUE(back) << "the progress file is not whole";
        const int64_t stamp = stampOf(*back);
        EXPECT_GE(stamp, reported);
        EXPECT_GE(stamp, previous);
        PlayerData expected = openedProgress(kLevels, kGrids, kCells);
        for (int64_t k = 1; k <= stamp; ++k)
            applySave(expected, k);
        EXPECT_EQ(*back, expected);
        previous = stamp;
    }
    // What a write cut short leaves goes at the next start: only the file stays.
    (void)files::removeStaleTemporaries(folder); // the count does not matter here
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"CharactersSaved.json"});
}

} // namespace
} // namespace chabaka
