/*
 * Checks which addresses may be opened and that the opener program receives the address untouched
 * as a single argument. A small shell script stands in for the opener and writes down what it was
 * given, which the test then reads back.
 */
#include "platform/device/OpenAddress.h"

#include "platform/device/Files.h"
#include "support/TempDir.h"
#include "support/Watchdog.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace chabaka {
namespace {
namespace fs = std::filesystem;

TEST(OpenAddress, OnlyKnownSchemesAsOneArgument) {
    for (const char* ok : {"https://play.google.com/store/apps/details?id=x", "http://a/",
                           "market://details?id=x", "file:///tmp/a.png"})
        EXPECT_TRUE(isOpenableAddress(ok)) << ok;
    for (const char* bad : {"", "https://", "javascript:alert(1)", "ftp://x", "/etc/passwd",
                            "--help", "https://a b", "https://a\nb", "HTTPS://upper"})
        EXPECT_FALSE(isOpenableAddress(bad)) << bad;
    // The opener here would succeed, so the false result has to come from the address check.
    EXPECT_FALSE(openAddress("ftp://example.org/", "/bin/true"));
}

TEST(OpenAddress, StartsTheOpenerWithTheAddressAsItsOnlyArgument) {
    test::TempDir dir;
    fs::path out = dir / "args";
    fs::path opener = dir / "opener";
    // The script prints its argument count and then each argument followed by a bar. It writes to
    // a side file and renames it, so once the output exists it is complete.
    ASSERT_TRUE(files::writeText(opener, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"$0.tmp\" && "
                                         "mv \"$0.tmp\" \"" +
                                             out.string() + "\"\n"));
    fs::permissions(opener, fs::perms::owner_all);

    // A shell would split or expand the semicolon, the ampersand, ${IFS} and $(id); they must
    // arrive literally.
    const std::string url = "https://example.org/?a=1;touch${IFS}pwned&b=$(id)";
    ASSERT_TRUE(openAddress(url, opener.string()));
    test::Watchdog dog(20);
    // The opener runs as a separate process, so its output is polled for, with the watchdog
    // bounding the wait.
    while (!fs::exists(out))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(*files::readText(out), "1|" + url + "|");
    EXPECT_FALSE(fs::exists(dir / "pwned"));

    EXPECT_FALSE(openAddress("https://example.org/", (dir / "no-such-program").string()));
}

} // namespace
} // namespace chabaka
