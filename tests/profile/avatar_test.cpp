/*
 * Runs the avatar path from a built scene down to a fake file store and back to the sprite on
 * screen. The fixture puts its own store into the services, and the scene callback in start() then
 * creates the components that use them, so logo and ivp are null before start(). Work arrives
 * asynchronously, so tests pump frames with runUntil until a counter, a log line or a sprite shows
 * it. Uploads block in the fake store until release(), which lets a test look at the moment
 * between saving a picture and the end of its upload.
 */
#include "sync/StartupFixture.h"

#include "platform/device/Files.h"
#include "platform/device/ImagePicker.h"
#include "platform/filestore/FileStore.h"
#include "platform/render/ImageDecode.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "profile/IVPickerExample.h"
#include "profile/LogoController.h"
#include "profile/Logo_Manager.h"

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <span>
#include <sys/stat.h>

namespace chabaka {
namespace {

// A file store whose calls are counted and whose uploads wait for release().
class HeldBackend : public filestore::Backend {
public:
    Status put(const std::string& name, const std::vector<std::uint8_t>& bytes,
               const std::string& type) override {
        // The call is recorded before the wait, so a test can inspect an upload that has not
        // finished.
        std::unique_lock lock(m_mutex);
        ++puts;
        lastName = name;
        lastType = type;
        lastBytes = bytes;
        // The wait gives up the mutex, so the readers and release() can run while an upload is
        // held. The predicate also lets an upload that starts after release() pass at once.
        m_wake.wait(lock, [this] { return m_released; });
        return {};
    }
    Expected<std::string> downloadAddress(const std::string& name) override {
        std::lock_guard lock(m_mutex);
        ++addressRequests;
        lastName = name;
        return Expected<std::string>::missing("no such object");
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_wake.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
    // Atomic because tests poll them without the mutex. put() counts first, while holding the
    // lock, so a reader that then takes the lock finds the matching values.
    std::atomic<int> puts{0}, addressRequests{0};
    // Read them once the counts show the call came (under the lock).
    std::string name() {
        std::lock_guard lock(m_mutex);
        return lastName;
    }
    std::string type() {
        std::lock_guard lock(m_mutex);
        return lastType;
    }
    std::vector<std::uint8_t> bytes() {
        std::lock_guard lock(m_mutex);
        return lastBytes;
    }
    // Guarded by m_mutex. lastName is set by uploads and by address requests, so it names the
    // latest call of either kind.
    std::string lastName, lastType;
    std::vector<std::uint8_t> lastBytes;
};

// Green holds the column and blue the row, so a pixel tells where it came from after a crop. Both
// wrap beyond 255.
ui::ImageData picture(int w, int h, std::uint8_t red) {
    ui::ImageData img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* p = img.at(x, y);
            p[0] = red, p[1] = static_cast<std::uint8_t>(x), p[2] = static_cast<std::uint8_t>(y),
            p[3] = 255;
        }
    return img;
}

class AvatarTest : public test::StartupFixture {
protected:
    AvatarTest() {
        // The raw pointer is taken before ownership moves into the FileStore; it is valid as long
        // as heldStore is.
        auto owned = std::make_unique<HeldBackend>();
        backend = owned.get();
        heldStore = std::make_unique<filestore::FileStore>(std::move(owned));
        services.fileStore = heldStore.get();
    }
    ~AvatarTest() override {
        // The order matters. A thread still waiting in put() has to be let go first, then the
        // engine goes with the components that use the store, and the store last. Left to the base
        // class, the engine would outlive heldStore.
        backend->release();
        engine.reset();
        heldStore.reset();
    }
    void start(bool withPicker = true) {
        engine->registerScene("Persistent", [this, withPicker](Engine& e, Node& root) {
            buildPersistentScene(e, root, persistentSetup());
            Persistent::instance()->account.UserID = test::kDeviceId;
            Node& avatar = root.addChild("Avatar");
            avatar.addComponent<ui::Image>();
            logo = &avatar.addComponent<LogoController>(services);
            if (!withPicker)
                return;
            Node& handler = root.addChild("Picker");
            // The handler starts switched off, because the first press of Edit is expected to
            // switch it on.
            handler.setActive(false);
            ivp = &handler.addComponent<IVPickerExample>(services, &chooser);
            ivp->logoController = logo;
            Node& edit = root.addChild("Edit");
            edit.addComponent<ui::Image>();
            edit.addComponent<ui::Button>();
            auto& lm = edit.addComponent<Logo_Manager>();
            lm.iVPickerExample = ivp;
        });
        // The scene switch is pending until applyPending() builds it; the frames then let the new
        // components run before the test goes on.
        engine->loadScene("Persistent");
        engine->applyPending();
        frames(2);
    }
    std::string logoPath() const { return file("Logo.json").string(); }

    HeldBackend* backend = nullptr;
    std::unique_ptr<filestore::FileStore> heldStore;
    // The one candidate does not exist, so no real dialog opens during a run.
    ImagePicker chooser{std::vector<std::string>{"/nonexistent/zenity"}};
    LogoController* logo = nullptr;
    IVPickerExample* ivp = nullptr;
};

TEST_F(AvatarTest, WithNothingAnywhereOnlyTheAddressIsAskedFor) {
    start(false);
    ASSERT_TRUE(runUntil([&] { return backend->addressRequests == 1; }));
    // Further frames give a repeated request time to show up in the count.
    frames(10);
    EXPECT_EQ(backend->addressRequests, 1);
    EXPECT_EQ(backend->name(), test::kDeviceId);
    EXPECT_EQ(backend->puts, 0);
    EXPECT_FALSE(std::filesystem::exists(logoPath()));
    EXPECT_FALSE(logo->Logo->sprite); // the scene's picture stays
}

TEST_F(AvatarTest, AccountPictureAddressIsFetchedCachedAndShown) {
    const auto source = dir / "mine.png";
    ASSERT_TRUE(render::savePng(picture(8, 8, 200), source));
    engine->registerScene("Game", [](Engine&, Node&) {});
    start(false);
    // The store has nothing; the account's own address is the fallback.
    Persistent::instance()->account.UserImageUrl = "file://" + source.string();
    // The controller already ran in start() without this address, so the update has to be asked
    // for again.
    logo->Update_user_image();
    ASSERT_TRUE(runUntil([&] { return logo->Logo->sprite != nullptr; }));
    EXPECT_EQ(logo->Logo->sprite->width, 8);
    EXPECT_TRUE(std::filesystem::exists(logoPath()));
    EXPECT_EQ(logo->CheckImageUrl(""), logo->imageUrl);
}

TEST_F(AvatarTest, PickedPictureReplacesTheFileBeforeItsUploadEnds) {
    // Saved before start() and 4 pixels wide, so it cannot be mistaken for the 20 pixel result.
    ASSERT_TRUE(render::savePng(picture(4, 4, 10), logoPath())); // the old avatar
    start();
    const auto chosen = dir / "chosen.png";
    ASSERT_TRUE(render::savePng(picture(30, 20, 250), chosen));

    // First press switches the handler on, the second opens the picker; no
    // chooser program here, so a dropped file answers it.
    ASSERT_TRUE(engine->find("Edit")->getComponent<ui::Button>());
    engine->find("Edit")->getComponent<ui::Button>()->click();
    EXPECT_TRUE(engine->find("Picker")->activeSelf());
    EXPECT_FALSE(chooser.picking());
    engine->find("Edit")->getComponent<ui::Button>()->click();
    ASSERT_TRUE(chooser.picking());
    ASSERT_TRUE(chooser.drop(chosen.string()));
    // A count of 1 means the upload has reached put(), where it stays until release().
    ASSERT_TRUE(runUntil([&] { return backend->puts == 1; }));

    // The upload is still held: the file and the avatar already show the new picture.
    auto bytes = files::readBytes(logoPath());
    ASSERT_TRUE(bytes);
    auto onDisk = render::decodeImage(std::span<const std::uint8_t>(bytes->data(), bytes->size()));
    ASSERT_TRUE(onDisk);
    // The shorter side, 20, gives the square, and (30 - 20) / 2 = 5 columns are cut on the left.
    EXPECT_EQ(onDisk->width, 20); // cropped to a centred square
    EXPECT_EQ(onDisk->height, 20);
    EXPECT_EQ(onDisk->at(0, 0)[0], 250);
    EXPECT_EQ(onDisk->at(0, 0)[1], 5); // column 5 of the original
    EXPECT_EQ(logo->Logo->sprite->width, 20);
    EXPECT_FALSE(log::contains("File Uploaded Successfully!"));
    EXPECT_EQ(backend->name(), test::kDeviceId);
    EXPECT_EQ(backend->type(), "Image/png");
    EXPECT_EQ(backend->bytes(), *bytes);

    backend->release();
    ASSERT_TRUE(runUntil([] { return log::contains("File Uploaded Successfully!"); }));
}

TEST_F(AvatarTest, ChooserProgramRunsWithoutAShellAndReportsCancelAndErrors) {
    // A stand-in chooser that prints its first argument back, and one that
    // refuses (exit 1 = cancelled). Arguments with shell characters stay inert.
    const auto script = dir / "zenity";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\nif [ -f \"$CHOOSE\" ]; then echo \"$CHOOSE\"; exit 0; fi\nexit 1\n";
    }
    ::chmod(script.c_str(), 0755);
    auto args = ImagePicker::chooserArguments(script.string());
    EXPECT_EQ(args.at(1), "--file-selection");
    EXPECT_EQ(ImagePicker::chooserArguments("/usr/bin/kdialog").at(3), "--getopenfilename");

    ImagePicker real{std::vector<std::string>{script.string()}};
    EXPECT_EQ(real.findChooser(), script.string());
    start();
    Node& handler = *engine->find("Picker");
    // A second picker on the same node, this one with the script as its chooser; ivp keeps the one
    // without a program.
    auto& own = handler.addComponent<IVPickerExample>(services, &real);
    own.logoController = logo;
    handler.setActive(true);

    ::unsetenv("CHOOSE");
    // With CHOOSE unset the script's file test fails and it exits with 1, which counts as a
    // cancel.
    own.Edit_Photo_Profile();
    ASSERT_TRUE(runUntil([] { return log::contains("Cancel by user"); }));

    const auto notPicture = dir / "note; rm -rf x.png";
    { std::ofstream(notPicture) << "not a picture"; }
    ::setenv("CHOOSE", notPicture.c_str(), 1);
    own.Edit_Photo_Profile();
    ASSERT_TRUE(runUntil([&] { return log::contains("Image Location : " + notPicture.string()); }));
    ASSERT_TRUE(runUntil([] { return log::contains("Error : "); }));
    ::unsetenv("CHOOSE");
    // A file that cannot be decoded must leave neither a saved avatar nor an upload behind.
    EXPECT_FALSE(std::filesystem::exists(logoPath()));
    EXPECT_EQ(backend->puts, 0);
}

} // namespace
} // namespace chabaka
