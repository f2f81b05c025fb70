/*
 * Derives a stable identifier by hashing a fixed key, a machine-wide text and the profile name.
 * deviceId() takes that text from the first candidate file with non-blank content, and falls back
 * to storedSeed() only when there is none. The seed lies in the shared folder, so profiles share
 * it, and the profile name in the hash is what tells their identifiers apart.
 */
#include "platform/device/DeviceId.h"

#include "platform/device/Files.h"
#include "platform/device/Log.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

namespace chabaka {
namespace fs = std::filesystem;

namespace {

// Fixed per application, so that another program hashing the same machine id
// gets another identifier.
constexpr std::string_view kAppKey = "chabaka.device-id.3f1c9a7e";
constexpr const char* kSeedFile = "device-seed";

std::string trimmed(std::string text) {
    // The cast matters: isspace() is undefined for negative values, which a plain char above 127
    // may be.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    return text.substr(start);
}

std::string toHex(const unsigned char* data, size_t size) {
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

Expected<std::string> storedSeed(const fs::path& sharedDir) {
    fs::path file = sharedDir / kSeedFile;
    auto text = files::readText(file);
    if (text) {
        std::string seed = trimmed(*text);
        // A seed is 16 random bytes written as 32 hex digits; the newline stored after them has
        // been trimmed off.
        if (seed.size() == 32)
            return seed;
        // Moving the damaged file away frees its name. If that fails, the no-replace rename below
        // meets the old file and the call ends in an error, unless a usable seed has appeared
        // there meanwhile.
        log::error("device seed " + file.string() + " is damaged; making a new one");
        if (auto aside = files::keepAside(file); !aside)
            log::error("could not keep " + file.string() + " aside: " + aside.error());
    } else if (!text.isMissing()) {
        // A seed that exists but cannot be read is not replaced, since a new one would change the
        // device's identifier.
        return text.status();
    }
    unsigned char random[16];
    if (RAND_bytes(random, sizeof random) != 1)
        return Expected<std::string>::failure("cannot draw a random device seed");
    std::string seed = toHex(random, sizeof random);
    // Written aside, then moved in only if no other process made one first:
    // every process of this machine must agree on the seed.
    fs::path fresh = sharedDir / (std::string(kSeedFile) + ".new-" + std::to_string(::getpid()));
    if (Status written = files::writeText(fresh, seed + "\n"); !written)
        return written;
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) != 0) {
        // Saved first, because unlink() may overwrite errno.
        int err = errno;
        ::unlink(fresh.c_str());
        if (err == EEXIST) {
            auto other = files::readText(file);
            // Another process won the race: its seed is adopted and ours is dropped.
            if (other && trimmed(*other).size() == 32)
                return trimmed(*other);
        }
        return Expected<std::string>::failure("cannot store the device seed " + file.string() +
                                              ": " + std::strerror(err));
    }
    log::debug("made a new device seed in " + file.string());
    return seed;
}

} // namespace

Expected<std::string> deviceId(std::string_view profile, const fs::path& sharedDir,
                               const std::vector<fs::path>& machineIdFiles) {
    std::string machine;
    for (const fs::path& file : machineIdFiles) {
        auto text = files::readText(file);
        // An unreadable or blank file is passed over and the next one tried.
        if (text && !trimmed(*text).empty()) {
            machine = trimmed(*text);
            break;
        }
    }
    if (machine.empty()) {
        auto seed = storedSeed(sharedDir);
        if (!seed)
            return seed;
        machine = *seed;
    }

    // SHA-256 over key, machine id and profile, with separators that neither
    // can hold, truncated to 160 bits.
    std::string input(kAppKey);
    // The key, the separators and the order of the parts all shape the result; changing any of
    // them gives every device a new identifier.
    input += '\n';
    input += machine;
    input += '\n';
    input += profile;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(input.data(), input.size(), digest, &size, EVP_sha256(), nullptr) != 1 ||
        size < 20)
        return Expected<std::string>::failure("cannot hash the device identifier");
    return toHex(digest, 20);
}

} // namespace chabaka
