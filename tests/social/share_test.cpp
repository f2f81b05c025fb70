#include "core/Persistent.h"
#include "platform/device/Files.h"
#include "platform/device/ShareSheet.h"
#include "platform/engine/Engine.h"
#include "platform/render/ImageDecode.h"
#include "platform/render/SdlPresenter.h"
#include "platform/ui/UiInput.h"
#include "social/Share.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace chabaka::social::test {
namespace {

constexpr double kFrame = 1.0 / 60.0;

// Keeps a copy of each request and reports success, so the size of `requests` is the number of
// shares that got as far as the sheet.
class CountingSheet final : public ShareSheet {
public:
    std::vector<ShareRequest> requests;
    Status share(const ShareRequest& r) override {
        requests.push_back(r);
        return {};
    }
};

class ShareTest : public ::testing::Test {
protected:
    ShareTest() {
        ui::installUi(engine);
        auto made = render::SdlPresenter::createHeadless(540, 960);
        // A fatal GoogleTest assertion cannot be used in a constructor, so a failed presenter is
        // reported by throwing.
        if (!made)
            throw std::runtime_error(made.error());
        presenter = std::move(*made);
        presenter->setCanvasSize(engine.canvasSize());
        engine.setPresenter(presenter.get());
        Node& background = engine.root().addChild("Background");
        background.rect().stretch();
        Node& confirmationNode = engine.root().addChild("Confirmation");
        confirmationNode.setActive(false);
        confirmation = &confirmationNode;
        share = &engine.root().addChild("Share").addComponent<Share>();
        share->dataFolder = dir.path();
        share->shareSheet = &sheet;
        share->confirmation = confirmation;
        // Success here means only that the request was passed on. Whether a picture was written
        // shows when a test reads the file back.
        share->capture = [this](const std::filesystem::path& path, int scale) -> Status {
            presenter->requestCapture(path, scale);
            return {};
        };
        // The instance is static and outlives a single test, so one left by an earlier test is
        // cleared before the first frame runs.
        Persistent::instance() = nullptr;
        engine.step(kFrame);
    }
    // Members are destroyed in reverse order of declaration, so the presenter goes before the
    // engine. The engine has to let go of its pointer first.
    ~ShareTest() override { engine.setPresenter(nullptr); }

    chabaka::test::TempDir dir;
    Engine engine;
    std::unique_ptr<render::SdlPresenter> presenter;
    CountingSheet sheet;
    Share* share = nullptr;
    Node* confirmation = nullptr;
};

TEST_F(ShareTest, OneShareAtATimeWithAPictureAtTwiceTheScreenSize) {
    auto& state =
        engine.root().addChild("State").addComponent<Persistent>(PersistentSetup{dir.path(), {}});
    state.LinkStore = "https://store.example/chabaka";
    share->persistent = &state;
    share->ShareBtnPress();
    share->ShareBtnPress(); // ignored: one is under way
    EXPECT_TRUE(share->isProcessing);
    // 0.28 s stays just short of the 0.3 s wait; the further 0.1 s below makes 0.38 s, past it
    // with some frames to spare.
    engine.runFor(0.28);
    EXPECT_TRUE(sheet.requests.empty()); // 0.3 s after the capture
    engine.runFor(0.1);
    // Fatal, because front() below needs an element.
    ASSERT_EQ(sheet.requests.size(), 1u);
    const ShareRequest& r = sheet.requests.front();
    EXPECT_EQ(r.picture, dir.path() / "screenshot.png");
    EXPECT_EQ(r.text, std::string(kShareText) + "https://store.example/chabaka");
    EXPECT_EQ(r.type, "image/jpeg");
    EXPECT_EQ(r.chooserTitle, "Share your new score");
    EXPECT_TRUE(confirmation->activeSelf());

    auto bytes = files::readBytes(r.picture);
    ASSERT_TRUE(bytes) << bytes.error();
    auto picture = render::decodeImage(*bytes);
    ASSERT_TRUE(picture) << picture.error();
    // The canvas is captured at scale 2: 540 x 2 = 1080 wide and 960 x 2 = 1920 high.
    EXPECT_EQ(picture->width, 1080);
    EXPECT_EQ(picture->height, 1920);

    // The player is in the share sheet: the share lasts until the game has the focus again.
    engine.pushApplicationFocus(false);
    // Without focus, 3 s and then 2 s more go by, far beyond the second that ends a share when
    // focus is kept.
    engine.runFor(3);
    EXPECT_TRUE(share->isProcessing);
    share->ShareBtnPress();
    engine.runFor(2);
    EXPECT_EQ(sheet.requests.size(), 1u);
    engine.pushApplicationFocus(true);
    engine.step(kFrame);
    engine.step(kFrame);
    EXPECT_FALSE(share->isProcessing);
    share->ShareBtnPress();
    engine.runFor(0.5);
    EXPECT_EQ(sheet.requests.size(), 2u);
}

// The end is due at about 1.3 s: 0.3 s until the sheet, then one more second. The checks at 1.25 s
// and 1.45 s lie on either side of it.
TEST_F(ShareTest, WithFocusKeptTheShareEndsASecondAfterTheSheet) {
    share->ShareBtnPress();
    engine.runFor(1.25);
    EXPECT_TRUE(share->isProcessing);
    engine.runFor(0.2);
    EXPECT_FALSE(share->isProcessing);
}

TEST_F(ShareTest, HidingTheButtonMidShareDoesNotLeaveItDead) {
    engine.pushApplicationFocus(false);
    share->ShareBtnPress();
    engine.runFor(2);
    ASSERT_TRUE(share->isProcessing);
    // A whole frame runs while the node is inactive, so the engine sees it hidden before it comes
    // back.
    share->node().setActive(false); // the win panel closed meanwhile
    engine.step(kFrame);
    share->node().setActive(true);
    engine.pushApplicationFocus(true);
    engine.step(kFrame);
    EXPECT_FALSE(share->isProcessing);
    share->ShareBtnPress();
    engine.runFor(0.5);
    // One request came from before the hiding and one from after. A share still marked as under
    // way would have ignored the second press and left the count at 1.
    EXPECT_EQ(sheet.requests.size(), 2u);
}

TEST(DesktopShareSheet, CopiesTheTextAndNeedsThePicture) {
    chabaka::test::TempDir dir;
    std::string clipboard;
    DesktopShareSheet sheet([&](const std::string& t) -> Status {
        clipboard = t;
        return {};
    });
    ShareRequest r;
    r.picture = dir.path() / "screenshot.png";
    r.text = "invitation and link";
    // The picture does not exist yet: the share fails, and the clipboard must stay untouched.
    EXPECT_FALSE(sheet.share(r));
    EXPECT_EQ(clipboard, "");
    // Three letters of text are enough for the share to succeed, so the file has to exist but need
    // not be a real image.
    ASSERT_TRUE(files::writeText(r.picture, "png"));
    EXPECT_TRUE(sheet.share(r));
    EXPECT_EQ(clipboard, "invitation and link");

    DesktopShareSheet refusing([](const std::string&) { return Status::failure("no clipboard"); });
    // The picture exists by now, so this failure comes from the clipboard function, and its
    // message must survive in the error.
    Status s = refusing.share(r);
    ASSERT_FALSE(s);
    EXPECT_NE(s.error().find("no clipboard"), std::string::npos);
}

} // namespace
} // namespace chabaka::social::test
