/*
 * Opens grids that hold picture cells and checks where the loader gets each picture: from the data
 * folder when the file is there, otherwise from its address. A test sets addresses or cache files,
 * opens the grid, then steps the engine until building stops or a message shows. Game time moves
 * only with those steps while downloads take real time, so the waiting loops also sleep. A missing
 * picture gives a message and a timed return to the stages; malformed lists or a vanished grid end
 * as failed, with the Back button shown.
 */
#include "GridFixture.h"

#include "content/Pictures.h"
#include "platform/device/Files.h"
#include "platform/net/LocalServer.h"
#include "platform/net/WebClient.h"
#include "platform/ui/Image.h"
#include "support/Watchdog.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace chabaka::grid::test {
namespace {

// 8 x 4: picture 1 at cell 3 (its block 4, 11, 12), picture 2 at cell 17
// (block 18, 25, 26). Clue 0 reads "الصورة 2", clue 2 "الصورة 1".
Chabaka pictureGrid() {
    Chabaka c;
    c.HorizontalCareaux = 8;
    c.VerticalCareaux = 4;
    c.TypeCareau = {"A",  "R1", "R1", "S",  "S2", "A",  "R1", "R1", "A",  "R1", "R1",
                    "S2", "S2", "KK", "KK", "KK", "KK", "S",  "S2", "A",  "R1", "R1",
                    "KK", "KK", "KK", "S2", "S2", "KK", "KK", "KK", "KK", "KK"};
    // Cell indexes run row by row, so each clue's letters follow its "A" cell: the clue at cell 0
    // uses 1 and 2, the one at 19 uses 20 and 21. The counts must match the two-letter answers
    // below.
    c.CareauxToUse = {"1 2", "6 7", "9 10", "20 21"};
    c.Question = {"الصورة 2", "كلمة", "الصورة 1", "عضو"};
    c.Answer = {"قط", "من", "هل", "يد"};
    // The second name has two hyphens on purpose: its cache file is star.png, without the "-v2".
    c.PhotosNames = {"p-moon.png", "q-star.png-v2"};
    return c;
}

class Pictures : public GridFixture {
protected:
    Pictures() {
        std::filesystem::create_directories(source);
        writePicture("moon.png");
        writePicture("star.png");
    }
    // Both files get the same 64-pixel drawing, whatever their name, so tests can tell by the
    // width that a file was decoded, but not which of the two it was.
    void writePicture(const std::string& name) {
        const std::string png = content::renderPicturePng("star.png", 64);
        ASSERT_FALSE(png.empty());
        ASSERT_TRUE(files::writeText(source / name, png).ok());
    }
    std::string urlOf(const std::string& name) const {
        return "file://" + (source / name).string();
    }

    // Opens with the web client, giving its worker real time to answer.
    void openWithPictures(Chabaka c) {
        setContent({std::move(c)});
        g().web = &web;
        app::openGrid(screen, 0, 0, false);
        chabaka::test::Watchdog watchdog(20);
        // At most 1200 frames, 20 s of game time. Without the sleep the frames would run out
        // before the worker thread had answered.
        for (int i = 0; i < 60 * 20 && g().building(); ++i) {
            engine.step(kFrame);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        engine.step(kFrame);
    }
    Node& cellNode(int index) { return g().AllCareaux.at(index)->node(); }

    // Must stay declared before `source`, whose initialiser reads it.
    chabaka::test::TempDir sourceDir;
    std::filesystem::path source = sourceDir / "pictures";
    net::WebClient web;
};

TEST_F(Pictures, DownloadedPicturesAreCachedLabelledAndLinkedToTheirClues) {
    Chabaka c = pictureGrid();
    // File addresses take the same path through the web client as a download, with no server
    // needed.
    c.url = {urlOf("moon.png"), urlOf("star.png")};
    openWithPictures(c);
    ASSERT_TRUE(g().playable());
    // Cached under the name between the first "-" and the next one.
    EXPECT_TRUE(std::filesystem::exists(dir / "moon.png"));
    EXPECT_TRUE(std::filesystem::exists(dir / "star.png"));
    ASSERT_EQ(g().CareauxSoura.size(), 2u);
    EXPECT_TRUE(g().CareauxSoura[0]->Photos->sprite);
    EXPECT_EQ(state->chabakaData.level[0].chabaka[0].Phota.size(), 2u);
    // The label is stored as drawn, left to right: the number first, then the word's letters from
    // last to first in their joined forms.
    EXPECT_EQ(g().CareauxSoura[1]->PhotoNumber->text, "2 \uFE93\uFEAD\uFEEE\uFEBC\uFEDF\uFE8D");
    EXPECT_TRUE(g().CareauxSoura[0]->node().getComponent<Smanager>()->anim);
    EXPECT_FALSE(screen.loading->activeSelf());
    // Destroying a node may be put off to a later moment, so a tile already marked for it counts
    // as gone.
    EXPECT_TRUE(screen.loading->child("Tiles")->children().empty() ||
                screen.loading->child("Tiles")->children().front()->destroyPending());
    // Picture 1's block (3, 4, 11, 12) selects clue 2; picture 2's block, clue 0.
    for (int index : {3, 4, 11, 12}) {
        SCOPED_TRACE(index);
        // Any cell of the block must act as the picture's clue. The link goes by the number in the
        // clue's text: "الصورة 1" is clue 2, although it comes after the clue for picture 2.
        tap(cellNode(index));
        ASSERT_TRUE(screen.keyboard->activeSelf());
        EXPECT_EQ(g().QuestionSelectioné.front(), &clue(2));
        tap(cellNode(index)); // closes the entry
        EXPECT_FALSE(screen.keyboard->activeSelf());
    }
    for (int index : {17, 18, 25, 26}) {
        SCOPED_TRACE(index);
        // The second block is checked through the component that carries the link, without opening
        // the keyboard.
        auto* m = cellNode(index).getComponent<MyQuestionManager>();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->owner, &clue(0));
        EXPECT_EQ(m->MyQuestion, "الصورة 2");
    }
}

TEST_F(Pictures, CachedPicturesAreReadWithoutTheNetwork) {
    Chabaka c = pictureGrid();
    // Nothing useful can come from these addresses and the client is offline too, so a sprite 64
    // wide can only have been read from the copied files.
    c.url = {"http://127.0.0.1:9/none.png", "http://127.0.0.1:9/none.png"};
    std::filesystem::copy_file(source / "moon.png", dir / "moon.png");
    std::filesystem::copy_file(source / "star.png", dir / "star.png");
    web.setOffline(true);
    openWithPictures(c);
    ASSERT_TRUE(g().playable());
    EXPECT_EQ(g().CareauxSoura[0]->Photos->sprite->width, 64);
    EXPECT_EQ(g().CareauxSoura[1]->Photos->sprite->width, 64);
}

TEST_F(Pictures, ACacheFileThatDoesNotDecodeStillCountsAsPresent) {
    Chabaka c = pictureGrid();
    c.url = {urlOf("moon.png"), urlOf("star.png")};
    // Presence alone decides whether to download. The valid address above would replace this text
    // if the loader fetched again after a failed decode.
    ASSERT_TRUE(files::writeText(dir / "moon.png", "not a picture").ok());
    std::filesystem::copy_file(source / "star.png", dir / "star.png");
    openWithPictures(c);
    EXPECT_TRUE(g().playable());
    EXPECT_EQ(*files::readText(dir / "moon.png"), "not a picture"); // neither fetched nor removed
}

TEST_F(Pictures, AMissingPictureShowsTheMessageAndReturnsToTheStagesEightSecondsLater) {
    Chabaka c = pictureGrid();
    // The fixture writes no absent.png, so the second download fails after a good first one.
    c.url = {urlOf("moon.png"), urlOf("absent.png")};
    setContent({c});
    g().web = &web;
    app::openGrid(screen, 0, 0, false);
    chabaka::test::Watchdog watchdog(20);
    // Until the message shows: after the downloads and the 1-second wait.
    for (int i = 0; i < 60 * 20 && g().info->text.empty(); ++i) {
        engine.step(kFrame);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(g().info->text, "Internet Not Exist");
    EXPECT_TRUE(log::contains("We Have Error! Please Try Again"));
    EXPECT_TRUE(std::filesystem::exists(dir / "moon.png")); // what did download stays cached
    EXPECT_FALSE(PlayState::Isbegin());
    // 7.9 s, then 0.15 s more, puts the return between 7.9 and 8.05 s after the message.
    engine.runFor(7.9);
    EXPECT_EQ(stagesCalls, 0);
    EXPECT_TRUE(screen.loading->activeInHierarchy());
    engine.runFor(0.15);
    EXPECT_EQ(stagesCalls, 1);
    EXPECT_FALSE(screen.panel->activeSelf());
    EXPECT_TRUE(g().info->text.empty());
}

TEST_F(Pictures, ACacheNameThatIsNoPlainFileNameCountsAsMissing) {
    // What follows the first hyphen is, in turn, a path to the parent folder, a path into a
    // subfolder, the name of the game's own record file, the parent folder itself and an empty
    // name.
    for (const char* name :
         {"p-../escape.png", "p-sub/x.png", "p-CharactersSaved.json", "p-..", "p-"}) {
        SCOPED_TRACE(name);
        // Without this, the refusal logged for the previous name would satisfy the check for this
        // one.
        log::clearCaptured();
        Chabaka c = pictureGrid();
        c.PhotosNames = {name, "q-star.png"};
        c.url = {urlOf("moon.png"), urlOf("star.png")};
        openWithPictures(c);
        // Covers the one-second wait that comes before the message.
        engine.runFor(1.1);
        EXPECT_TRUE(log::contains("Picture cache name refused"));
        EXPECT_EQ(g().info->text, "Internet Not Exist");
        EXPECT_FALSE(std::filesystem::exists(sourceDir / "escape.png"));
        // The record file may exist for its own reasons, so only a PNG signature at its start
        // counts as a failure. The existence test comes first, so a file that is not there is not
        // read.
        EXPECT_FALSE(std::filesystem::exists(dir / "CharactersSaved.json") &&
                     files::readText(dir / "CharactersSaved.json")->starts_with("\x89PNG"));
        app::closeGrid(screen);
        engine.step(kFrame);
    }
}

TEST_F(Pictures, MalformedPictureListsStopWithAWayBack) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        int urls;
    };
    // In the second case the grid has two picture cells, 3 and 17, so the third name and address
    // have no cell to go to.
    const Case cases[] = {{"a name without a hyphen", {"moon.png", "q-star.png"}, 2},
                          {"more addresses than pictures", {"p-moon.png", "q-star.png", "r-x"}, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Chabaka c = pictureGrid();
        c.PhotosNames = k.names;
        c.url.assign(static_cast<std::size_t>(k.urls), urlOf("moon.png"));
        openWithPictures(c);
        EXPECT_TRUE(g().failed());
        EXPECT_TRUE(screen.loading->child("Back")->activeSelf());
        app::closeGrid(screen);
        engine.step(kFrame);
    }
}

// A content reload (the new-grids button) while a picture downloads frees the
// grid the loader is filling; it must look the grid up again, not write into
// the old one (ASan reports the old way).
TEST_F(Pictures, TheContentReplacedDuringADownloadIsLookedUpAgain) {
    const std::string png = *files::readText(source / "moon.png");
    struct Case {
        const char* what;
        bool keepsTheGrid;
    };
    for (const Case k : {Case{"the same grid reloaded", true}, Case{"the grid gone", false}}) {
        SCOPED_TRACE(k.what);
        // Shared between this thread and the server's handler: `asked` says the request has
        // arrived, `release` lets the reply go. Together they hold the download open while the
        // content is swapped.
        std::atomic<bool> asked{false}, release{false};
        chabaka::test::LocalServer server([&](const std::string&) -> std::optional<std::string> {
            asked = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return chabaka::test::LocalServer::ok(png, "image/png");
        });
        Chabaka c = pictureGrid();
        c.url = {server.url("/moon.png"), urlOf("star.png")};
        // The first case leaves both pictures cached. Left there, they would make the second case
        // skip the download, and `asked` would stay false.
        std::filesystem::remove(dir / "moon.png");
        std::filesystem::remove(dir / "star.png");
        setContent({c});
        g().web = &web;
        app::openGrid(screen, 0, 0, false);
        chabaka::test::Watchdog watchdog(20);
        for (int i = 0; i < 20 * 500 && !asked; ++i) {
            engine.step(kFrame);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(asked);
        ChabakaData reloaded;
        // The level remains in both cases; without the grid, it is the lookup of grid 0 inside it
        // that finds nothing.
        reloaded.level.resize(1);
        if (k.keepsTheGrid)
            reloaded.level[0].chabaka = {c};
        state->chabakaData = std::move(reloaded); // the old grid's storage is freed
        release = true;
        for (int i = 0; i < 60 * 20 && g().building(); ++i) {
            engine.step(kFrame);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        engine.step(kFrame);
        if (k.keepsTheGrid) {
            ASSERT_TRUE(g().playable());
            // Counted in the new content, which shows that the pictures went into the reloaded
            // grid.
            EXPECT_EQ(state->chabakaData.level[0].chabaka[0].Phota.size(), 2u);
            EXPECT_TRUE(g().CareauxSoura[0]->Photos->sprite);
        } else {
            EXPECT_TRUE(g().failed());
            EXPECT_TRUE(screen.loading->child("Back")->activeSelf());
        }
        app::closeGrid(screen);
        engine.step(kFrame);
    }
}

TEST_F(Pictures, AGridWithoutPicturesStillWaitsOneSecond) {
    setContent({sampleGrid()});
    app::openGrid(screen, 0, 0, false);
    // 0.95 s is just short of the wait and 1.05 s just past it. No web client is set, as there is
    // nothing to fetch.
    engine.runFor(0.95);
    EXPECT_FALSE(PlayState::Isbegin());
    EXPECT_TRUE(screen.loading->activeSelf());
    engine.runFor(0.1);
    EXPECT_TRUE(PlayState::Isbegin());
    EXPECT_FALSE(screen.loading->activeSelf());
}

} // namespace
} // namespace chabaka::grid::test
