/*
 * Drives the maintenance scene through simulated taps and checks what each leaves behind: the
 * message on screen, the bytes of a file in a temporary folder, and in some tests the log. The
 * fixture registers the scene with a builder that stores the tool it creates, so a test has to
 * call open before it touches that pointer. open writes the file first and loads the scene
 * afterwards, because the view is filled from disk. The screen and the tests share one Config,
 * which lets a test compute the expected cipher text on its own.
 */
#include "app/MaintenanceScreen.h"

#include "platform/device/Config.h"
#include "platform/device/Files.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/ScriptDriver.h"
#include "platform/render/ImageDecode.h"
#include "platform/render/MainLoop.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiInput.h"
#include "support/TempDir.h"
#include "tools/CtryptoManager.h"

#include <gtest/gtest.h>

namespace chabaka {
namespace {

using Bytes = std::vector<uint8_t>;

// Has both line breaks and indentation, since the view is expected to drop the first and keep the
// second.
constexpr const char* kPlain =
    "{\n  \"project_info\": {\n    \"project_id\": \"chabaka\"\n  }\n}\n";

class MaintenanceScreenTest : public ::testing::Test {
protected:
    MaintenanceScreenTest() : config(Config::defaults(dir.path())), driver(engine) {
        log::setEcho(false);
        // Captured lines outlive a single test, so old ones must go or log::contains could match a
        // message from an earlier test.
        log::clearCaptured();
        ui::installUi(engine);
        engine.registerScene(app::kMaintenanceScene, [this](Engine&, Node& root) {
            tool = &app::buildMaintenanceScreen(root, {file, &config});
        });
        // A minimal destination for the Go control; its one child gives the test a node to look
        // for after the scene change.
        engine.registerScene("Persistent",
                             [](Engine&, Node& root) { root.addChild("FirstScene"); });
    }
    ~MaintenanceScreenTest() override { log::setEcho(true); }

    // ASSERT macros return from this helper only, not from the calling test. loadScene merely
    // queues the change, so applyPending has to follow before the nodes can be found.
    void open(const std::string& content) {
        ASSERT_TRUE(files::writeText(file, content));
        engine.loadScene(app::kMaintenanceScene);
        engine.applyPending();
        driver.runFor(0.1);
    }
    void tap(const char* control) {
        std::string path = std::string("Canvas/Maintenance/") + control;
        ASSERT_TRUE(driver.tap(path)) << path;
    }
    // The marker keeps a missing file distinct from an empty one, which a test here expects after
    // decryption.
    std::string onDisk() const {
        auto text = files::readText(file);
        return text ? *text : "<unreadable>";
    }
    // Returns a marker when the node or its text is absent, so a comparison with "" proves that
    // the message exists and is blank.
    std::string shown(const char* part) const {
        auto* node = engine.find(std::string("Canvas/Maintenance/") + part);
        auto* text = node ? node->getComponentInChildren<ui::Text>() : nullptr;
        return text ? text->text : "<none>";
    }

    // Declaration order matters: file and config are built from dir, and driver from engine.
    test::TempDir dir;
    std::filesystem::path file = dir / "services.json";
    Config config;
    Engine engine;
    ScriptDriver driver;
    CtryptoManager* tool = nullptr;
};

TEST_F(MaintenanceScreenTest, EncryptThenDecryptRestoresTheFileAndTheView) {
    open(kPlain);
    EXPECT_EQ(shown("Card/View/Content/Readerr"),
              "{  \"project_info\": {    \"project_id\": \"chabaka\"  }}");
    EXPECT_EQ(shown("Info"), "");

    tap("Encrypt");
    EXPECT_EQ(shown("Info"), "file is crypted!!!!");
    std::string cipher = onDisk();
    // Padding always adds at least one byte, so a full block is added when the length already
    // divides by 16. The 56 bytes of kPlain give 16 * (56 / 16 + 1) = 64.
    EXPECT_EQ(cipher.size(), 16 * (std::string(kPlain).size() / 16 + 1));
    EXPECT_EQ(Bytes(cipher.begin(), cipher.end()), tool->encryptedFile);
    EXPECT_EQ(tool->fileToEncrypt, Bytes(kPlain, kPlain + std::string(kPlain).size()));
    EXPECT_EQ(tool->password, config.crypto_password);
    // These three bytes are U+FFFD in UTF-8, the replacement character shown for bytes that are
    // not valid text.
    EXPECT_NE(shown("Card/View/Content/Readerr").find("\xEF\xBF\xBD"), std::string::npos)
        << "the view shows the cipher text";

    // Encrypted twice: one decryption leaves the first layer.
    tap("Encrypt");
    tap("Decrypt");
    EXPECT_EQ(shown("Info"), "file is Decrypted!!!!");
    EXPECT_EQ(onDisk(), cipher);
    tap("Decrypt");
    EXPECT_EQ(onDisk(), kPlain);
    EXPECT_EQ(shown("Card/View/Content/Readerr"),
              "{  \"project_info\": {    \"project_id\": \"chabaka\"  }}");
}

TEST_F(MaintenanceScreenTest, WrongPassphraseOrPlainFileIsLeftUntouched) {
    // Both salts match the screen's, so the passphrase is the only difference that can make
    // decryption fail.
    auto other = CtryptoManager::getEncryptor("11111", Bytes{'a', 'b', 'c'}, config.crypto_salt,
                                              config.crypto_fallback_salt);
    ASSERT_TRUE(other);
    open(std::string(other->begin(), other->end()));
    tap("Decrypt");
    EXPECT_EQ(shown("Info"), "password not correct!!!");
    EXPECT_EQ(onDisk(), std::string(other->begin(), other->end()));

    // Opening again rebuilds the scene, which clears the earlier message. The plain text is 56
    // bytes, not a whole number of 16-byte blocks, so it cannot be valid cipher text.
    open(kPlain);
    EXPECT_EQ(shown("Info"), "");
    tap("Decrypt");
    EXPECT_EQ(shown("Info"), "password not correct!!!");
    EXPECT_EQ(onDisk(), kPlain);
}

TEST_F(MaintenanceScreenTest, EmptySaltTextEncryptsWithTheFallback) {
    open("");
    // Changes the tool's copy only; config keeps its salt for the comparison further down.
    tool->salt.clear();
    tap("Encrypt");
    std::string cipher = onDisk();
    // Empty input still yields one block, made of padding alone.
    ASSERT_EQ(cipher.size(), 16u);
    // Passes the fallback in the main salt's place, so equal bytes show that the screen used it as
    // an ordinary salt.
    auto viaFallback = CtryptoManager::getEncryptor(config.crypto_password, Bytes{},
                                                    config.crypto_fallback_salt, "");
    ASSERT_TRUE(viaFallback);
    EXPECT_EQ(Bytes(cipher.begin(), cipher.end()), *viaFallback);
    // The salt text does not open it; the empty salt text does.
    tool->salt = config.crypto_salt;
    tap("Decrypt");
    EXPECT_EQ(shown("Info"), "password not correct!!!");
    tool->salt.clear();
    tap("Decrypt");
    EXPECT_EQ(shown("Info"), "file is Decrypted!!!!");
    EXPECT_EQ(onDisk(), "");
}

TEST_F(MaintenanceScreenTest, AFailedWriteIsNotReportedAsDone) {
    open(kPlain);
    {
        // The simulated failure lasts as long as this object, so the braces limit it to the one
        // tap.
        files::FailBeforeRename failing;
        tap("Encrypt");
    }
    EXPECT_EQ(shown("Info"), "file could not be written!!!");
    EXPECT_FALSE(log::contains("file is crypted!!!!")); // nor claimed done in the log
    EXPECT_EQ(onDisk(), kPlain);
}

TEST_F(MaintenanceScreenTest, AMissingFileStopsBeforeAnyMessage) {
    open(kPlain);
    // Removed after loading, so it is the read made by the tap that fails.
    std::filesystem::remove(file);
    tap("Encrypt");
    EXPECT_EQ(shown("Info"), "");
    EXPECT_TRUE(log::contains("cannot read"));
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(MaintenanceScreenTest, ReloadReadsAfreshAndGoOpensTheFirstScene) {
    open("one\ntwo\n");
    ASSERT_TRUE(files::writeText(file, "three\r\nfour"));
    // The view still holds the text read at load time, although the file has already changed.
    EXPECT_EQ(shown("Card/View/Content/Readerr"), "onetwo");
    tap("Reload");
    driver.runFor(0.1);
    EXPECT_EQ(engine.currentScene(), app::kMaintenanceScene);
    EXPECT_EQ(shown("Card/View/Content/Readerr"), "threefour");

    tap("Go");
    driver.runFor(0.1);
    EXPECT_EQ(engine.currentScene(), "Persistent");
    EXPECT_NE(engine.find("FirstScene"), nullptr);
    EXPECT_EQ(engine.find("Canvas/Maintenance"), nullptr);
}

TEST_F(MaintenanceScreenTest, SecretsReachNeitherTheLogNorTheScreen) {
    open(kPlain);
    tap("Encrypt");
    tap("Decrypt");
    // With the file plain again and the salt empty, the last tap takes the failure path, whose
    // messages are searched too.
    tool->salt.clear();
    tap("Decrypt");
    for (const std::string& line : log::captured()) {
        EXPECT_EQ(line.find(config.crypto_password), std::string::npos) << line;
        EXPECT_EQ(line.find(config.crypto_salt), std::string::npos) << line;
        EXPECT_EQ(line.find(config.crypto_fallback_salt), std::string::npos) << line;
    }
    // Walks the whole node tree with an explicit stack, so text outside the maintenance panel is
    // checked as well.
    std::vector<Node*> stack{&engine.root()};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        for (auto* t : n->getComponents<ui::Text>()) {
            EXPECT_EQ(t->text.find(config.crypto_password), std::string::npos) << n->path();
            EXPECT_EQ(t->text.find(config.crypto_salt), std::string::npos) << n->path();
        }
        for (const auto& c : n->children())
            stack.push_back(c.get());
    }
}

// The screen's picture: the dark header, the accent encrypt control and the
// file's content drawn as wrapped lines inside the card.
TEST_F(MaintenanceScreenTest, PictureShowsHeaderControlsAndWrappedContent) {
    std::string longLine = "{\n";
    // The view drops line breaks, so the lines counted below can come only from wrapping.
    for (int i = 0; i < 40; ++i)
        longLine +=
            "  \"key_" + std::to_string(i) + "\": \"value number " + std::to_string(i) + "\",\n";
    open(longLine + "}\n");
    const auto png = dir / "maintenance.png";
    ASSERT_TRUE(render::runHeadless(engine, 3, 1.0 / 60, png).ok());
    auto image = render::loadImageFile(png);
    ASSERT_TRUE(image.ok());
    ASSERT_EQ(image->width, 1080);
    ASSERT_EQ(image->height, 1920);
    const std::uint8_t* header = image->at(540, 60);
    EXPECT_LT(header[0], 80);
    // Little of the first channel and much of the second identifies the accent colour without
    // fixing its exact shade.
    const std::uint8_t* encrypt = image->at(100, 1600);
    EXPECT_LT(encrypt[0], 60);
    EXPECT_GT(encrypt[1], 100);
    EXPECT_GT(tool->Readerr->measured().lines.size(), 5u) << "the content wraps";
    auto* content = engine.find("Canvas/Maintenance/Card/View/Content");
    ASSERT_NE(content, nullptr);
    EXPECT_GT(content->size().y, engine.find("Canvas/Maintenance/Card/View")->size().y)
        << "a long file scrolls";
    // The picture lies in the temporary folder; setting this variable keeps a copy for viewing.
    if (const char* keep = std::getenv("CHABAKA_KEEP_MAINTENANCE_SHOT"))
        std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);
}

} // namespace
} // namespace chabaka
