/*
 * Checks reading and writing of local files, both as raw bytes and as records. A missing file is a
 * normal result and not an error. A record file that exists but cannot be used is renamed with a
 * .bad ending, logged with its reason and then treated as missing, so its bytes are kept. Each
 * test works in its own temporary folder and looks at the disk through slurp and put, without the
 * functions being tested.
 */
#include "core/LocalFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace chabaka {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so comparing with non-empty bytes also
// proves that the file exists.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const fs::path& p, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the caller goes on.
    std::ofstream(p, std::ios::binary) << bytes;
}

TEST(LocalFiles, AvatarBytesRoundTripUnchanged) {
    test::TempDir dir;
    // PNG signature with NUL, CR LF and bytes that are not UTF-8: not JSON text.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe\x80", 20);
    // The length 20 is passed when png is built because a bare literal would stop at the first
    // NUL, after 8 bytes. It counts 19 written bytes and the literal's closing NUL.
    ASSERT_TRUE(writeLocalFile(dir / "Logo.json", png));
    EXPECT_EQ(slurp(dir / "Logo.json"), png);
    auto back = readLocalFile(dir / "Logo.json");
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->has_value());
    EXPECT_EQ(**back, png);

    auto missing = readLocalFile(dir / "none.json");
    // There are two layers: the outer result says the read did not fail, the inner optional says
    // there was no file.
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->has_value());
}

TEST(LocalFiles, UnusableRecordFilesAreKeptAsideAndReadAsMissing) {
    struct Case {
        const char* bytes;
        const char* reason;
    };
    const Case cases[] = {
        {R"({"levelInfos":[{"chabakaInfos":[)", "malformed"}, // cut short
        {R"({"levelInfos":[]})", "no levels"},                // nothing to play
        {R"({"levelInfos":"x"})", "levelInfos"},              // wrong type
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const fs::path file = dir / "CharactersSaved.json";
        put(file, c.bytes);
        // Without this, a message from an earlier round could satisfy the log checks below.
        log::clearCaptured();
        EXPECT_FALSE(loadPlayerDataFile(file).has_value()) << c.bytes;
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(slurp(dir / "CharactersSaved.json.bad"), c.bytes); // the player's bytes stay
        EXPECT_TRUE(log::contains(file.string())) << c.bytes;
        EXPECT_TRUE(log::contains(c.reason)) << c.bytes;
    }

    // A second bad file never overwrites the first one kept aside.
    test::TempDir dir;
    const fs::path file = dir / "Chabakat.json";
    put(file, "first");
    EXPECT_FALSE(loadChabakaDataFile(file));
    put(file, "second");
    EXPECT_FALSE(loadChabakaDataFile(file));
    EXPECT_EQ(slurp(dir / "Chabakat.json.bad"), "first");
    EXPECT_EQ(slurp(dir / "Chabakat.json.bad.1"), "second");
}

TEST(LocalFiles, GoodAndMissingRecordFiles) {
    test::TempDir dir;
    EXPECT_FALSE(loadAccountFile(dir / "account_Path.json").has_value());
    EXPECT_FALSE(fs::exists(dir / "account_Path.json.bad"));

    put(dir / "account_Path.json", R"({"UserName":"n","UserID":"id","more":1})");
    auto account = loadAccountFile(dir / "account_Path.json");
    ASSERT_TRUE(account);
    EXPECT_EQ(account->UserID, "id");
    EXPECT_TRUE(fs::exists(dir / "account_Path.json"));
}

} // namespace
} // namespace chabaka
