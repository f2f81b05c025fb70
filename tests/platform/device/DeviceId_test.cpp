/*
 * Checks that deviceId turns a machine id and a profile name into a stable string of 40 hex
 * digits, and that a stored random seed takes over when none of the given source files exists. The
 * sources are passed in as paths, so each test builds its own machine inside a TempDir. Calls are
 * repeated with one input changed at a time, which shows what the id depends on.
 */
#include "platform/device/DeviceId.h"

#include "platform/device/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace chabaka {
namespace {
namespace fs = std::filesystem;
using test::TempDir;

bool isHex40(const std::string& id) {
    return id.size() == 40 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(DeviceId, HashOfMachineIdAndProfile) {
    TempDir dir;
    const std::string machine = "4c4c4544004b3510804bb4c04f503532";
    ASSERT_TRUE(files::writeText(dir / "machine-id", machine + "\n"));
    std::vector<fs::path> sources = {dir / "missing", dir / "machine-id"};

    auto a = deviceId("default", dir / "shared", sources);
    ASSERT_TRUE(a) << a.error();
    EXPECT_TRUE(isHex40(*a)) << *a;
    EXPECT_EQ(*deviceId("default", dir / "shared", sources), *a);
    EXPECT_NE(*deviceId("player2", dir / "shared", sources), *a);
    // Slides an 8-character window over the 32-character machine id, 25 positions in all, so that
    // no recognisable piece of it may show up in the result.
    for (size_t i = 0; i + 8 <= machine.size(); ++i)
        EXPECT_EQ(a->find(machine.substr(i, 8)), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "shared")); // the seed is only for machines without an id

    ASSERT_TRUE(files::writeText(dir / "machine-id", "ffffffffffffffffffffffffffffffff\n"));
    EXPECT_NE(*deviceId("default", dir / "shared", sources), *a);
}

TEST(DeviceId, WithoutMachineIdAStoredRandomSeedKeepsItStable) {
    TempDir dir;
    std::vector<fs::path> none = {dir / "no-machine-id"};
    auto a = deviceId("default", dir.path(), none);
    ASSERT_TRUE(a) << a.error();
    EXPECT_TRUE(isHex40(*a));
    EXPECT_TRUE(fs::exists(dir / "device-seed"));
    EXPECT_EQ(*deviceId("default", dir.path(), none), *a);
    EXPECT_NE(*deviceId("other", dir.path(), none), *a);

    // A stored seed stands for the machine id and is never replaced.
    TempDir raced;
    ASSERT_TRUE(files::writeText(raced / "device-seed", "0123456789abcdef0123456789abcdef\n"));
    auto fromStored = deviceId("default", raced.path(), none);
    ASSERT_TRUE(fromStored);
    EXPECT_EQ(*files::readText(raced / "device-seed"), "0123456789abcdef0123456789abcdef\n");
    // Naming the seed file as a machine id source must give the same id as finding it in the data
    // folder, so both ways have to feed the same text into the hash.
    EXPECT_EQ(*fromStored, *deviceId("default", dir / "unused", {raced / "device-seed"}));

    TempDir elsewhere; // another machine draws another seed
    EXPECT_NE(*deviceId("default", elsewhere.path(), none), *a);
}

} // namespace
} // namespace chabaka
