// The game's configuration: database address and credentials, build switches,
// store links and the maintenance tool's key material. Read from
// $XDG_CONFIG_HOME/chabaka/config.json (else ~/.config/chabaka/config.json);
// each key may be overridden by the environment variable CHABAKA_<KEY IN
// UPPER CASE> (db_user -> CHABAKA_DB_USER, LinkStore -> CHABAKA_LINKSTORE).
#pragma once

#include "platform/device/Environment.h"

#include <filesystem>
#include <string>

namespace chabaka {

struct Options;

struct Config {
    // Values of the switches, as the game's enumerations number them.
    static constexpr int kWithoutInternet = 0, kWithInternet = 1;
    static constexpr int kStoreNotSelected = 0, kStoreSamsung = 1, kStoreGoogle = 2;
    static constexpr int kAdsAndroid = 0, kAdsIos = 1;
    static constexpr int kNo = 0, kYes = 1;

    std::string db;          // "sqlite:PATH" or "http(s)://host:port/prefix"
    std::string db_user;     // secret: never logged
    std::string db_password; // secret: never logged
    std::string probe;       // connectivity probe address; empty = the database's own
    bool offline = false;

    // Switches given by the build (the enumerations' numbers; the names such
    // as "With_Internet" or "Google" are accepted in the file and environment).
    int play_Method = kWithInternet;
    int store = kStoreGoogle;
    int adsType = kAdsAndroid;
    int ads = kYes;
    int fillAuto = kNo;
    int uploadNew = kNo;
    int locker = kNo;
    int test = kNo;

    std::string LinkStore;
    std::string LinkApp;
    std::string LinkBlogger;
    std::string Link_Chabaka_Classic;
    std::string Link_Chabaka_Arabe;
    std::string Link_Chabaka_Photoss;
    int OldLastLevel = 0;
    int NewLastLevel = 0;

    // The configuration-file encryption tool: passphrase, salt text and the
    // 16-byte salt used when the salt text is empty. Secrets: never logged.
    std::string crypto_password;
    std::string crypto_salt;
    std::string crypto_fallback_salt;

    // The defaults; the database lives in the shared data folder.
    static Config defaults(const std::filesystem::path& sharedDir);

    // Defaults, then the file (a missing file is quiet; one that does not parse
    // is logged and kept aside as ".bad"), then the environment. A value of the
    // wrong type is logged and its key keeps the value it had.
    static Config load(const std::filesystem::path& file, const Environment& env,
                       const std::filesystem::path& sharedDir);
    // The same from the process: $XDG_CONFIG_HOME and the real environment.
    static Config loadFromProcess(const std::filesystem::path& sharedDir);
    static std::filesystem::path defaultFile(const Environment& env);

    // --db and --offline win over the file and the environment.
    void applyCommandLine(const Options& options);

    // The effective probe address: `probe`, or `db` when it is empty.
    const std::string& probeAddress() const { return probe.empty() ? db : probe; }

    // Every key and value as JSON text for the log, secrets replaced by "***"
    // (and any user:password@ part of an address removed).
    std::string redacted() const;
};

} // namespace chabaka
