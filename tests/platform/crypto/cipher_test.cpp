/*
 * Checks password-based key derivation and AES-256 in CBC mode against published vectors, then at
 * the edges: block boundaries, a wrong key and inputs of bad size. Hex helpers turn the vectors
 * into bytes and the results back into text, so a mismatch prints legibly. Calls return a result
 * that tests false on failure and then carries an error text, so a test asserts on it before
 * reading the value.
 */
#include "platform/crypto/Cipher.h"

#include <gtest/gtest.h>

#include <string>

namespace chabaka::crypto {
namespace {

Bytes fromHex(std::string_view hex) {
    Bytes out;
    // Takes full pairs only, so an odd last digit is dropped: "abc" gives the single byte 0xab.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

std::string toHex(std::span<const uint8_t> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        // High half first: 0xf5 gives digit 15, then digit 5, hence "f5".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// RFC 6070 test vectors.
TEST(Pbkdf2Sha1, MatchesPublishedVectors) {
    // SHA-1 yields 20 bytes, so lengths 20, 25 and 16 cover one exact block, a second partial
    // block and a cut one. The last row passes explicit string lengths because a plain literal
    // would end at its embedded zero byte.
    struct Case {
        std::string password, salt;
        int iterations;
        std::size_t length;
        const char* hex;
    } cases[] = {
        {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16,
         "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const auto& c : cases) {
        auto out = pbkdf2Sha1(asBytes(c.password), asBytes(c.salt), c.iterations, c.length);
        ASSERT_TRUE(out) << out.error();
        EXPECT_EQ(toHex(*out), c.hex) << c.password << " / " << c.iterations;
    }
    EXPECT_FALSE(pbkdf2Sha1(asBytes("p"), asBytes("saltsalt"), 0, 20));
}

// NIST SP 800-38A, F.2.5 (CBC-AES256.Encrypt), first two blocks; the padding
// block follows them.
TEST(Aes256Cbc, MatchesPublishedVectorAndPads) {
    Bytes key = fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    Bytes iv = fromHex("000102030405060708090a0b0c0d0e0f");
    Bytes plain = fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    auto cipher = aes256Cbc(Direction::Encrypt, key, iv, plain);
    ASSERT_TRUE(cipher) << cipher.error();
    ASSERT_EQ(cipher->size(), 48u);
    EXPECT_EQ(toHex(std::span(*cipher).first(32)),
              "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d");
    auto back = aes256Cbc(Direction::Decrypt, key, iv, *cipher);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, plain);
}

TEST(Aes256Cbc, LengthsRoundTripAndRejections) {
    Bytes key(32, 7), iv(16, 9);
    for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 1000u}) {
        Bytes plain(n);
        for (std::size_t i = 0; i < n; ++i)
            plain[i] = static_cast<uint8_t>(i * 31 + 5);
        auto cipher = aes256Cbc(Direction::Encrypt, key, iv, plain);
        ASSERT_TRUE(cipher);
        // Padding adds 1 to 16 bytes: 15 becomes 16, 16 becomes 32 and 1000 becomes 1008.
        EXPECT_EQ(cipher->size(), 16 * (n / 16 + 1)) << n;
        auto back = aes256Cbc(Direction::Decrypt, key, iv, *cipher);
        ASSERT_TRUE(back) << n;
        EXPECT_EQ(*back, plain);
    }
    auto cipher = aes256Cbc(Direction::Encrypt, key, iv, asBytes("some configuration"));
    ASSERT_TRUE(cipher);
    Bytes otherKey(32, 8);
    // CBC has no integrity check of its own, so a wrong key shows up through malformed padding.
    // Fixed key, IV and text make the outcome repeatable.
    auto wrong = aes256Cbc(Direction::Decrypt, otherKey, iv, *cipher);
    EXPECT_FALSE(wrong);
    EXPECT_NE(wrong.error().find("padding"), std::string::npos) << wrong.error();
    Bytes cut(cipher->begin(), cipher->end() - 1);
    EXPECT_FALSE(aes256Cbc(Direction::Decrypt, key, iv, cut));
    // Even an empty plaintext encrypts to one block, so empty input is no valid ciphertext.
    EXPECT_FALSE(aes256Cbc(Direction::Decrypt, key, iv, Bytes{}));
    EXPECT_FALSE(aes256Cbc(Direction::Encrypt, Bytes(16), iv, Bytes{}));
    EXPECT_FALSE(aes256Cbc(Direction::Encrypt, key, Bytes(8), Bytes{}));
}

} // namespace
} // namespace chabaka::crypto
