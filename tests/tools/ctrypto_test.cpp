/*
 * Checks password-based encryption on byte buffers, then on a file in place, then the one-line
 * text view of a file. The fixture takes its secrets from the default configuration, and its two
 * helpers pass on that password and fallback salt, so a buffer test varies just the input and the
 * salt text. A failed call shows up as an empty optional, not as an exception or an empty buffer.
 * The file and view tests set up their own temporary folder.
 */
#include "tools/CtryptoManager.h"

#include "platform/device/Config.h"
#include "platform/device/Files.h"
#include "platform/device/Log.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace chabaka {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

class CryptoFunctions : public ::testing::Test {
protected:
    // dir is declared before secrets, so the folder already exists when its path goes into the
    // configuration. Swapping the two members would use dir before it is constructed.
    CryptoFunctions() : secrets(CryptoSecrets::from(Config::defaults(dir.path()))) {}
    std::optional<Bytes> enc(const Bytes& in, std::string_view salt) const {
        return CtryptoManager::getEncryptor(secrets.password, in, salt, secrets.fallbackSalt);
    }
    std::optional<Bytes> dec(const Bytes& in, std::string_view salt) const {
        return CtryptoManager::getDecryptor(secrets.password, in, salt, secrets.fallbackSalt);
    }
    test::TempDir dir;
    CryptoSecrets secrets;
};

TEST_F(CryptoFunctions, DefaultsAreTheToolsKeyMaterial) {
    EXPECT_EQ(secrets.password, "60829");
    EXPECT_EQ(secrets.salt.size(), 76u); // 71 characters, some of them two bytes long
    EXPECT_EQ(secrets.fallbackSalt.size(), 16u);
}

TEST_F(CryptoFunctions, RoundTripsAndLayersWithoutChangingLengthRule) {
    const Bytes plain = bytesOf("{\n  \"project_info\": {\"id\": \"x\"}\n}\n");
    auto once = enc(plain, secrets.salt);
    ASSERT_TRUE(once);
    // The output is filled up to the next whole 16-byte block, with a full extra block when the
    // input already fits. Here 34 bytes give 16 * (34 / 16 + 1) = 48.
    EXPECT_EQ(once->size(), 16 * (plain.size() / 16 + 1));
    auto twice = enc(*once, secrets.salt);
    ASSERT_TRUE(twice);
    // The first result is already whole blocks, so the second layer grows it from 48 to 64 bytes.
    EXPECT_EQ(twice->size(), once->size() + 16);
    auto peeled = dec(*twice, secrets.salt);
    ASSERT_TRUE(peeled);
    EXPECT_EQ(*peeled, *once);
    auto back = dec(*peeled, secrets.salt);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, plain);

    auto empty = enc({}, secrets.salt);
    ASSERT_TRUE(empty);
    // No input still gives one block, 16 * (0 + 1), so empty content can be told from a failure.
    EXPECT_EQ(empty->size(), 16u);
    auto emptyBack = dec(*empty, secrets.salt);
    ASSERT_TRUE(emptyBack);
    EXPECT_TRUE(emptyBack->empty());
}

TEST_F(CryptoFunctions, EmptySaltTextUsesTheFallbackSalt) {
    const Bytes plain = bytesOf("settings");
    auto withFallback = enc(plain, "");
    auto withSaltText = enc(plain, secrets.salt);
    ASSERT_TRUE(withFallback && withSaltText);
    // Passing the fallback as the salt text gives the same bytes, so an empty salt text simply
    // swaps one salt for the other.
    EXPECT_EQ(*withFallback, *enc(plain, secrets.fallbackSalt));
    EXPECT_NE(*withFallback, *withSaltText);
    // Encrypted with the fallback: only an empty salt text opens it.
    EXPECT_FALSE(dec(*withFallback, secrets.salt));
    auto back = dec(*withFallback, "");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, plain);
}

TEST_F(CryptoFunctions, FailuresReturnNothing) {
    const Bytes plain = bytesOf("settings");
    auto cipher = enc(plain, secrets.salt);
    ASSERT_TRUE(cipher);
    // The calls run while the array is being built; the loop only inspects the optionals. The
    // 32-byte plain text is exactly two blocks, so its length alone does not rule it out, while
    // the cut cipher text has 16 - 3 = 13 bytes.
    struct Case {
        const char* what;
        std::optional<Bytes> result;
    } cases[] = {
        {"wrong passphrase",
         CtryptoManager::getDecryptor("60828", *cipher, secrets.salt, secrets.fallbackSalt)},
        {"not encrypted", dec(bytesOf("plain text, 32 bytes long......."), secrets.salt)},
        {"not a whole block", dec(Bytes(cipher->begin(), cipher->end() - 3), secrets.salt)},
        {"empty input", dec({}, secrets.salt)},
        {"salt of 7 bytes", enc(plain, "1234567")},
        {"fallback of 7 bytes",
         CtryptoManager::getEncryptor(secrets.password, plain, "", "1234567")},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(c.result) << c.what;
    EXPECT_TRUE(enc(plain, "12345678")) << "8 bytes is enough";
}

TEST(CtryptoFile, KeepsTheFilesAccessRights) {
    test::TempDir dir;
    auto file = dir / "services.json";
    ASSERT_TRUE(files::writeText(file, "{\"private_key\": \"k\"}"));
    namespace fs = std::filesystem;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    CryptoSecrets secrets = CryptoSecrets::from(Config::defaults(dir.path()));
    // Encrypt has to come first: the file starts as plain text, and the final comparison needs the
    // second pass to undo the first.
    for (auto direction : {crypto::Direction::Encrypt, crypto::Direction::Decrypt}) {
        auto run = CtryptoManager::runOnFile(direction, file, secrets);
        ASSERT_EQ(run.outcome, CtryptoManager::Outcome::Done);
        EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_EQ(*files::readText(file), "{\"private_key\": \"k\"}");
}

TEST(CtryptoContent, ViewDropsEveryKindOfLineBreak) {
    test::TempDir dir;
    auto file = dir / "services.json";
    // Holds all three forms, \n, \r\n and a lone \r, next to indentation and a two-byte character
    // that must survive.
    ASSERT_TRUE(files::writeText(file, "{\n  \"a\": 1,\r\n  \"b\": \"\xC3\xA9\"\r}\n"));
    auto view = CtryptoManager::contentView(file);
    ASSERT_TRUE(view);
    EXPECT_EQ(*view, "{  \"a\": 1,  \"b\": \"\xC3\xA9\"}");
    // Cipher text is not UTF-8: the view replaces what does not decode.
    ASSERT_TRUE(files::writeBytes(file, {0x41, 0xFF, 0x0A, 0x42}));
    // The literal is split because B is a hex digit and would otherwise be read as part of the
    // \xBD escape.
    EXPECT_EQ(*CtryptoManager::contentView(file), "A\xEF\xBF\xBD"
                                                  "B");
    EXPECT_FALSE(CtryptoManager::contentView(dir / "none.json"));
}

} // namespace
} // namespace chabaka
