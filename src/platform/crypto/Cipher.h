// AES-256-CBC with PKCS7 padding and PBKDF2-HMAC-SHA1, over OpenSSL.
// Key material passed in is never logged; error texts name only the step.
#pragma once

#include "platform/device/Status.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace chabaka::crypto {

using Bytes = std::vector<uint8_t>;

inline constexpr std::size_t kAesKeyBytes = 32;
inline constexpr std::size_t kAesBlockBytes = 16;

std::span<const uint8_t> asBytes(std::string_view text);

// `length` bytes of the PBKDF2-HMAC-SHA1 stream of the password and salt.
Expected<Bytes> pbkdf2Sha1(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                           int iterations, std::size_t length);

enum class Direction { Encrypt, Decrypt };

// The whole input through AES-256-CBC in one go, final block included.
// Encryption pads with PKCS7 (n bytes give 16 * (n / 16 + 1)); decryption
// fails when the length or the padding does not check out.
Expected<Bytes> aes256Cbc(Direction direction, std::span<const uint8_t> key,
                          std::span<const uint8_t> iv, std::span<const uint8_t> input);

// Overwrites key material before it is freed.
void wipe(Bytes& bytes);

} // namespace chabaka::crypto
