// The shared test helpers: a hanging test must end with a clear message.
#include "support/TempDir.h"
#include "support/Watchdog.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace chabaka {
namespace {

TEST(SupportDeathTest, WatchdogAbortsAHangingTestWithItsName) {
    // The threadsafe style runs the test binary again for the child process instead of continuing
    // from a bare fork, which matters once threads are involved.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The sleep of 10 s far exceeds the 0.05 s limit. Should the watchdog stay quiet, the
    // statement would finish normally and EXPECT_DEATH would fail.
    EXPECT_DEATH(
        {
            test::Watchdog dog(0.05, "waiting for the room");
            std::this_thread::sleep_for(std::chrono::seconds(10));
        },
        "WATCHDOG: waiting for the room did not finish within");
}

TEST(Support, TempDirIsUniqueAndRemovedWithItsContent) {
    std::filesystem::path kept;
    {
        test::TempDir a, b;
        EXPECT_NE(a.path(), b.path());
        std::filesystem::create_directories(a / "x" / "y");
        // Copied out because the directory object is destroyed at the brace.
        kept = a.path();
        EXPECT_TRUE(std::filesystem::is_directory(kept));
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

} // namespace
} // namespace chabaka
