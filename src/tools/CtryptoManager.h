// The maintenance tool: encrypts or decrypts one configuration file in place
// (AES-256-CBC, key and IV from PBKDF2-HMAC-SHA1 of the passphrase and salt
// text), shows the file's content and reports the result in one line.
// The encrypted file is the raw cipher text, nothing else.
#pragma once

#include "platform/crypto/Cipher.h"
#include "platform/engine/Behaviour.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace chabaka {

struct Config;
namespace ui {
class Text;
}

// The tool's key material. Secrets: never logged or shown.
struct CryptoSecrets {
    std::string password;
    std::string salt;
    // Used instead of the salt text when that is empty.
    std::string fallbackSalt;

    static CryptoSecrets from(const Config& config);
};

class CtryptoManager : public Behaviour {
public:
    static constexpr const char* kCrypted = "file is crypted!!!!";
    static constexpr const char* kDecrypted = "file is Decrypted!!!!";
    static constexpr const char* kNotCorrect = "password not correct!!!";
    static constexpr const char* kNotWritten = "file could not be written!!!";
    static constexpr int kIterations = 2000;
    static constexpr std::size_t kMinSaltBytes = 8;

    explicit CtryptoManager(CryptoSecrets secrets);

    // Set by the screen's set-up; nothing the screen receives changes it.
    std::string filePath;
    std::string salt;
    std::string password;
    std::vector<uint8_t> fileToEncrypt, encryptedFile;
    std::vector<uint8_t> fileToDecrypt, decryptedFile;
    ui::Text* Readerr = nullptr;
    ui::Text* info = nullptr;

    void Start() override { reader(); }

    void reader();
    void Encrypt();
    void Decrypt();
    // Reloads the current scene, which reads the file afresh.
    void Reload();
    // Opens the first scene.
    void Go();

    // The output bytes, or nothing on any failure (a salt shorter than 8
    // bytes, a padding that does not check out).
    static std::optional<std::vector<uint8_t>> getEncryptor(std::string_view strkey,
                                                            std::span<const uint8_t> texByte,
                                                            std::string_view strSalt,
                                                            std::string_view fallbackSalt);
    static std::optional<std::vector<uint8_t>> getDecryptor(std::string_view strkey,
                                                            std::span<const uint8_t> texByte,
                                                            std::string_view strSalt,
                                                            std::string_view fallbackSalt);

    // One operation on a file, shared by the screen and the operators' command.
    enum class Outcome { Done, CipherFailed, Unreadable, Unwritable };
    struct FileRun {
        Outcome outcome = Outcome::Unreadable;
        std::vector<uint8_t> input, output;
        std::string error; // why the file could not be read or written
    };
    static FileRun runOnFile(crypto::Direction direction, const std::filesystem::path& path,
                             const CryptoSecrets& secrets);
    // The one-line result for the player and the log; empty for an unreadable file.
    static std::string message(crypto::Direction direction, Outcome outcome);

    // The file's lines run together, invalid UTF-8 replaced; nothing when unreadable.
    static std::optional<std::string> contentView(const std::filesystem::path& path);

private:
    void run(crypto::Direction direction);

    CryptoSecrets m_secrets;
};

} // namespace chabaka
