#include "platform/device/Config.h"

#include "platform/device/Files.h"
#include "platform/device/Log.h"
#include "platform/device/Options.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace chabaka {
namespace {
namespace fs = std::filesystem;
using test::TempDir;

TEST(Config, DefaultsWhenThereIsNoFile) {
    TempDir dir;
    log::clearCaptured();
    Config c = Config::load(dir / "config.json", {}, "/data/chabaka");
    EXPECT_TRUE(log::captured().empty());
    EXPECT_EQ(c.db, "sqlite:/data/chabaka/cloud.sqlite");
    EXPECT_EQ(c.probeAddress(), c.db);
    EXPECT_EQ(c.play_Method, Config::kWithInternet);
    EXPECT_FALSE(c.offline);
    EXPECT_EQ(c.crypto_password, "60829");
    EXPECT_EQ(c.crypto_salt.size(), 76u); // 71 characters in UTF-8
    EXPECT_EQ(c.crypto_fallback_salt.size(), 16u);
    for (const std::string* link : {&c.LinkStore, &c.LinkApp, &c.Link_Chabaka_Classic,
                                    &c.Link_Chabaka_Arabe, &c.Link_Chabaka_Photoss})
        EXPECT_EQ(link->rfind("https://", 0), 0u) << *link;
}

TEST(Config, EnvironmentOverridesFileAndFileOverridesDefaults) {
    TempDir dir;
    ASSERT_TRUE(files::writeText(dir / "config.json", R"({
        "db": "http://127.0.0.1:5984/chabaka", "db_user": "fileuser", "offline": true,
        "play_Method": "Without_Internet", "store": 1, "LinkStore": "https://file/",
        "OldLastLevel": 4, "NewLastLevel": 5, "unknown": 1})"));
    Environment env = {{"CHABAKA_DB_USER", "envuser"},
                       {"CHABAKA_DB_PASSWORD", "s3cret"},
                       {"CHABAKA_STORE", "Google"},
                       {"CHABAKA_NEWLASTLEVEL", "9"},
                       {"CHABAKA_OFFLINE", "no"},
                       {"CHABAKA_LINK_CHABAKA_ARABE", "https://env/arabe"},
                       {"OTHER", "x"}};
    Config c = Config::load(dir / "config.json", env, dir.path());
    EXPECT_EQ(c.db, "http://127.0.0.1:5984/chabaka");
    EXPECT_EQ(c.db_user, "envuser");
    EXPECT_EQ(c.db_password, "s3cret");
    EXPECT_FALSE(c.offline);
    EXPECT_EQ(c.play_Method, Config::kWithoutInternet);
    EXPECT_EQ(c.store, Config::kStoreGoogle);
    EXPECT_EQ(c.LinkStore, "https://file/");
    EXPECT_EQ(c.Link_Chabaka_Arabe, "https://env/arabe");
    EXPECT_EQ(c.OldLastLevel, 4);
    EXPECT_EQ(c.NewLastLevel, 9);

    Options cli;
    cli.offline = true;
    cli.db = "sqlite:/elsewhere.sqlite";
    c.applyCommandLine(cli);
    EXPECT_TRUE(c.offline);
    EXPECT_EQ(c.db, "sqlite:/elsewhere.sqlite");
}

TEST(Config, ValueOfTheWrongTypeIsLoggedAndKeepsItsDefault) {
    TempDir dir;
    ASSERT_TRUE(files::writeText(dir / "config.json", R"({
        "db": 5, "offline": "yes", "play_Method": "Sometimes", "OldLastLevel": 1.5,
        "NewLastLevel": 4294967296, "LinkApp": "https://ok/"})"));
    Environment env = {{"CHABAKA_ADS", "maybe"}, {"CHABAKA_FILLAUTO", "12abc"}};
    log::clearCaptured();
    Config c = Config::load(dir / "config.json", env, "/s");
    Config d = Config::defaults("/s");
    EXPECT_EQ(c.db, d.db);
    EXPECT_EQ(c.offline, d.offline);
    EXPECT_EQ(c.play_Method, d.play_Method);
    EXPECT_EQ(c.OldLastLevel, d.OldLastLevel);
    EXPECT_EQ(c.NewLastLevel, d.NewLastLevel);
    EXPECT_EQ(c.ads, d.ads);
    EXPECT_EQ(c.fillAuto, d.fillAuto);
    EXPECT_EQ(c.LinkApp, "https://ok/");
    for (const char* key : {"db must", "offline must", "play_Method must", "OldLastLevel must",
                            "NewLastLevel must", "CHABAKA_ADS", "CHABAKA_FILLAUTO"})
        EXPECT_TRUE(log::contains(key)) << key;
}

TEST(Config, FileThatDoesNotParseIsKeptAsideAndDefaultsAreUsed) {
    TempDir dir;
    fs::path file = dir / "config.json";
    ASSERT_TRUE(files::writeText(file, "{\"db\": \"http://x\",,}"));
    log::clearCaptured();
    Config c = Config::load(file, {}, "/s");
    EXPECT_EQ(c.db, Config::defaults("/s").db);
    EXPECT_TRUE(log::contains(file.string()));
    EXPECT_TRUE(fs::exists(dir / "config.json.bad"));
    EXPECT_FALSE(fs::exists(file));
}

TEST(Config, RedactedDumpHoldsNoSecret) {
    Config c = Config::defaults("/s");
    c.db = "https://admin:hunter2@db.example:6984/chabaka";
    c.db_user = "admin";
    c.db_password = "pa55word";
    c.probe = "http://u:probepass@probe.example/";
    std::string dump = c.redacted();
    for (const char* secret :
         {"hunter2", "pa55word", "probepass", "admin", "60829", "wPzQ8", "Chabaka.Salt"})
        EXPECT_EQ(dump.find(secret), std::string::npos) << secret << " in " << dump;
    EXPECT_NE(dump.find("https://db.example:6984/chabaka"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"db_password\":\"***\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"play_Method\":1"), std::string::npos) << dump;
}

} // namespace
} // namespace chabaka
