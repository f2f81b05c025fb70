/*
 * Wraps OpenSSL's key derivation and AES-256-CBC so that failures come back as Expected values
 * with a readable step name. Both functions check sizes before any cast, because OpenSSL takes
 * lengths as int. The cipher runs set-up, update and final in that order on one context, and its
 * output buffer is wiped if a later step fails.
 */
#include "platform/crypto/Cipher.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <climits>
#include <memory>
#include <string>

namespace chabaka::crypto {

namespace {

// Takes the earliest queued OpenSSL error and clears the rest, so a leftover cannot be reported
// with a later failure. With an empty queue the text is the step alone.
std::string openSslError(const char* step) {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    std::string text = step;
    if (code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += ": ";
        text += buffer;
    }
    return text;
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

} // namespace

std::span<const uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

Expected<Bytes> pbkdf2Sha1(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                           int iterations, std::size_t length) {
    if (iterations < 1)
        return Expected<Bytes>::failure("key derivation needs at least one iteration");
    if (password.size() > INT_MAX || salt.size() > INT_MAX || length > INT_MAX)
        return Expected<Bytes>::failure("key derivation input too long");
    // Filled in full on success; `length` decides how much of the stream is derived.
    Bytes out(length);
    // OpenSSL wants a non-null pointer even for an empty password or salt.
    static const char kEmpty = 0;
    const char* pass = password.empty() ? &kEmpty : reinterpret_cast<const char*>(password.data());
    const unsigned char* saltData =
        salt.empty() ? reinterpret_cast<const unsigned char*>(&kEmpty) : salt.data();
    if (PKCS5_PBKDF2_HMAC(pass, static_cast<int>(password.size()), saltData,
                          static_cast<int>(salt.size()), iterations, EVP_sha1(),
                          static_cast<int>(length), out.data()) != 1)
        return Expected<Bytes>::failure(openSslError("key derivation failed"));
    return out;
}

Expected<Bytes> aes256Cbc(Direction direction, std::span<const uint8_t> key,
                          std::span<const uint8_t> iv, std::span<const uint8_t> input) {
    if (key.size() != kAesKeyBytes || iv.size() != kAesBlockBytes)
        return Expected<Bytes>::failure("AES-256-CBC needs a 32-byte key and a 16-byte IV");
    // Leaves room for one more block, so the output size still fits an int.
    if (input.size() > static_cast<std::size_t>(INT_MAX) - kAesBlockBytes)
        return Expected<Bytes>::failure("input too long for one cipher pass");
    // The context is freed on every return path.
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return Expected<Bytes>::failure(openSslError("cipher context"));
    const int enc = direction == Direction::Encrypt ? 1 : 0;
    // PKCS7 padding is OpenSSL's default for block modes.
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), enc) != 1)
        return Expected<Bytes>::failure(openSslError("cipher set-up failed"));
    // Room for the input plus one block, cut to size at the end. Encrypting 20 bytes writes 16 in
    // the update and 16 in the final step, 32 in all; decrypting those writes 16, then 4.
    Bytes out(input.size() + kAesBlockBytes);
    int written = 0;
    // Empty input skips the update. Encryption then yields one block of padding, while decryption
    // fails in the final step for want of a block.
    if (!input.empty() && EVP_CipherUpdate(ctx.get(), out.data(), &written, input.data(),
                                           static_cast<int>(input.size())) != 1) {
        wipe(out);
        return Expected<Bytes>::failure(openSslError("cipher step failed"));
    }
    int last = 0;
    // The last block goes after what the update wrote. When decrypting, this is where the padding
    // is checked, so earlier output may already hold plaintext and is wiped on failure.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1) {
        wipe(out);
        return Expected<Bytes>::failure(openSslError(direction == Direction::Decrypt
                                                         ? "bad length or padding after decryption"
                                                         : "final cipher block failed"));
    }
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

// OPENSSL_cleanse is used because a plain memset before a free may be optimised away. The vector
// keeps its size, now filled with overwritten bytes.
void wipe(Bytes& bytes) {
    if (!bytes.empty())
        OPENSSL_cleanse(bytes.data(), bytes.size());
}

} // namespace chabaka::crypto
