/*
 * Carries out the encrypt and decrypt actions of a screen that works on one file. Both go through
 * run, which hands the path and secrets to runOnFile; that reads the whole file, passes it through
 * transform and writes the result over it. The Outcome travels back to run, where message turns it
 * into a line of text and reader shows the file as it now stands. The static functions use no
 * component state, so they also serve callers without a screen.
 */
#include "tools/CtryptoManager.h"

#include "platform/device/Config.h"
#include "platform/device/Files.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Text.h"

#include <algorithm>

namespace chabaka {

namespace {

constexpr const char* kFirstScene = "Persistent";

// Derives 48 bytes from the passphrase and salt: the first 32 are the AES-256 key, the next 16 the
// IV. The same passphrase, salt and iteration count give the same 48 bytes, which is why
// decryption needs nothing stored beside the cipher text. Changing any of them makes existing
// files unreadable.
std::optional<std::vector<uint8_t>> transform(crypto::Direction direction, std::string_view key,
                                              std::span<const uint8_t> input,
                                              std::string_view saltText,
                                              std::string_view fallbackSalt) {
    // The fallback replaces an empty salt only. A salt text of 3 bytes is refused below, not
    // replaced, and the fallback must meet the same minimum.
    std::string_view saltUsed = saltText.empty() ? fallbackSalt : saltText;
    if (saltUsed.size() < CtryptoManager::kMinSaltBytes) {
        log::debug("crypto: the salt is shorter than 8 bytes");
        return std::nullopt;
    }
    auto stream = crypto::pbkdf2Sha1(crypto::asBytes(key), crypto::asBytes(saltUsed),
                                     CtryptoManager::kIterations,
                                     crypto::kAesKeyBytes + crypto::kAesBlockBytes);
    if (!stream) {
        log::debug("crypto: " + stream.error());
        return std::nullopt;
    }
    std::span<const uint8_t> all(*stream);
    auto out = crypto::aes256Cbc(direction, all.first(crypto::kAesKeyBytes),
                                 all.subspan(crypto::kAesKeyBytes, crypto::kAesBlockBytes), input);
    // `all` is a view into the stream, so the wipe has to follow the cipher call. It precedes the
    // check of the result so that a failed run clears the key too.
    crypto::wipe(*stream);
    if (!out) {
        log::debug("crypto: " + out.error());
        return std::nullopt;
    }
    return std::move(*out);
}

} // namespace

CryptoSecrets CryptoSecrets::from(const Config& config) {
    return {config.crypto_password, config.crypto_salt, config.crypto_fallback_salt};
}

// Members are initialised in declaration order, and salt is declared before m_secrets, so it is
// copied before the move empties the source. Reordering the two declarations would break this.
CtryptoManager::CtryptoManager(CryptoSecrets secrets)
    : salt(secrets.salt), m_secrets(std::move(secrets)) {}

std::optional<std::vector<uint8_t>> CtryptoManager::getEncryptor(std::string_view strkey,
                                                                 std::span<const uint8_t> texByte,
                                                                 std::string_view strSalt,
                                                                 std::string_view fallbackSalt) {
    return transform(crypto::Direction::Encrypt, strkey, texByte, strSalt, fallbackSalt);
}

std::optional<std::vector<uint8_t>> CtryptoManager::getDecryptor(std::string_view strkey,
                                                                 std::span<const uint8_t> texByte,
                                                                 std::string_view strSalt,
                                                                 std::string_view fallbackSalt) {
    return transform(crypto::Direction::Decrypt, strkey, texByte, strSalt, fallbackSalt);
}

CtryptoManager::FileRun CtryptoManager::runOnFile(crypto::Direction direction,
                                                  const std::filesystem::path& path,
                                                  const CryptoSecrets& secrets) {
    // The outcome starts as Unreadable, so the early return below need not set it.
    FileRun run;
    auto bytes = files::readBytes(path);
    if (!bytes) {
        run.error =
            bytes.isMissing() ? "cannot read " + path.string() + ": no such file" : bytes.error();
        log::error(run.error);
        return run;
    }
    run.input = std::move(*bytes);
    auto out = direction == crypto::Direction::Encrypt
                   ? getEncryptor(secrets.password, run.input, secrets.salt, secrets.fallbackSalt)
                   : getDecryptor(secrets.password, run.input, secrets.salt, secrets.fallbackSalt);
    if (!out) {
        // The file has not been touched at this point. The error stays empty because transform has
        // already logged the cause.
        run.outcome = Outcome::CipherFailed;
        return run;
    }
    run.output = std::move(*out);
    // The atomic write makes a new file; it keeps the old one's access rights,
    // as an overwrite in place would (a decrypted file may be private).
    std::error_code ec;
    // Read before the write, which puts a new file in place of the one that holds these rights.
    const auto rights = std::filesystem::status(path, ec).permissions();
    // Success is reported only once the new content is on disk.
    if (Status s = files::writeBytes(path, run.output); !s) {
        run.outcome = Outcome::Unwritable;
        run.error = s.error();
        return run;
    }
    if (!ec)
        std::filesystem::permissions(path, rights, ec);
    // Reached with an error from either step, reading the rights or setting them again. It is only
    // logged: the content is already written, so the outcome is still Done.
    if (ec)
        log::error("cannot keep the access rights of " + path.string() + ": " + ec.message());
    run.outcome = Outcome::Done;
    return run;
}

std::string CtryptoManager::message(crypto::Direction direction, Outcome outcome) {
    switch (outcome) {
    case Outcome::Done:
        return direction == crypto::Direction::Encrypt ? kCrypted : kDecrypted;
    case Outcome::CipherFailed:
        return kNotCorrect;
    case Outcome::Unwritable:
        return kNotWritten;
    case Outcome::Unreadable:
        break;
    }
    return {};
}

std::optional<std::string> CtryptoManager::contentView(const std::filesystem::path& path) {
    auto text = files::readText(path);
    if (!text) {
        log::error(text.isMissing() ? "cannot read " + path.string() + ": no such file"
                                    : text.error());
        return std::nullopt;
    }
    // Lines end in "\n", "\r\n" or "\r"; the view joins them with nothing between.
    std::string joined = std::move(*text);
    // "a\r\nb\r" becomes "ab". Removing single bytes cannot split a character, since UTF-8 never
    // uses these two values inside a longer sequence.
    joined.erase(
        std::remove_if(joined.begin(), joined.end(), [](char c) { return c == '\n' || c == '\r'; }),
        joined.end());
    return utf8::sanitize(joined);
}

void CtryptoManager::reader() {
    // Cleared first, so an unreadable file leaves an empty view and not the text shown before.
    if (Readerr)
        Readerr->text.clear();
    auto view = contentView(filePath);
    if (view && Readerr)
        Readerr->text = std::move(*view);
}

void CtryptoManager::run(crypto::Direction direction) {
    const bool encrypt = direction == crypto::Direction::Encrypt;
    // The password field is overwritten on each run, so setting it beforehand has no effect. The
    // salt field, by contrast, is used as it stands now.
    password = m_secrets.password;
    CryptoSecrets secrets{password, salt, m_secrets.fallbackSalt};
    FileRun result = runOnFile(direction, filePath, secrets);
    // An unreadable file leaves the buffers, the message line and the view as they were. After a
    // cipher failure the input buffer is still filled, and the output buffer becomes empty.
    if (result.outcome == Outcome::Unreadable)
        return;
    (encrypt ? fileToEncrypt : fileToDecrypt) = std::move(result.input);
    (encrypt ? encryptedFile : decryptedFile) = std::move(result.output);
    std::string text = message(direction, result.outcome);
    if (info)
        info->text = text;
    log::error(text);
    reader();
}

void CtryptoManager::Encrypt() {
    run(crypto::Direction::Encrypt);
}

void CtryptoManager::Decrypt() {
    run(crypto::Direction::Decrypt);
}

void CtryptoManager::Reload() {
    engine().loadScene(engine().currentScene());
}

void CtryptoManager::Go() {
    engine().loadScene(kFirstScene);
}

} // namespace chabaka
