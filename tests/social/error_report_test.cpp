/*
 * Runs the game scene against a database kept in a SQLite file of the test's directory, and checks
 * the error report, the rating panel and the two cloud panels. The fixture hands that database to
 * the services, so what a tap writes can be read back as raw JSON. A report goes from the clue's
 * numbers and texts, through Send_Error and the typed comment, to Upload_Error, which stores it
 * under Error by player, level, grid and question. Each test calls start() first, and queued
 * database work is flushed before a result is read.
 */
#include "core/Json.h"
#include "grid/GridCells.h"
#include "menus/GameFixture.h"
#include "platform/db/Database.h"
#include "platform/db/SqliteStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "social/ErrorReport.h"
#include "social/Rating_Manager.h"
#include "sync/LoadNew.h"
#include "sync/Recuperation.h"
#include "sync/Services.h"

namespace chabaka::social::test {
namespace {

class ErrorReport : public menus::test::GameFixture {
protected:
    ErrorReport() {
        auto sqlite = db::SqliteStore::open(dir / "cloud.sqlite");
        // ASSERT macros cannot be used in a constructor, so a store that fails to open throws and
        // stops the test.
        if (!sqlite)
            throw std::runtime_error(sqlite.error());
        database = db::Database::open(std::move(*sqlite));
        reportServices.database = database.get();
        services = &reportServices;
    }
    ~ErrorReport() override { PlayState::PlayerWhantSendError() = false; }

    // Flushes pending writes first. A failed read and a missing path both come back as an empty
    // string.
    std::string stored(const std::string& path) {
        database->flush();
        auto snap = database->reference(path).getNow();
        return snap && snap->exists() ? snap->rawJson() : std::string();
    }
    // Fills the report panel as a clue touch in report mode does, then sends `comment`.
    void report(const std::string& comment) {
        // Numbers and texts go in before Send_Error, the comment after it and before Upload_Error.
        // Level 2, grid 57 and question 14 make the key part 2_57_14.
        d().LevelNumber() = 2;
        d().ChabakaNumber() = 57;
        d().QN = 14;
        d().QError = "وعاء الكتب";
        d().AError = "كتاب";
        d().Send_Error();
        d().inputField_Eroor->setText(comment);
        d().Upload_Error();
    }
    // Counts captured lines, not occurrences, so clear the capture first to count one action
    // alone.
    static int logged(std::string_view fragment) {
        int n = 0;
        for (const auto& line : log::captured())
            n += line.find(fragment) != std::string::npos;
        return n;
    }

    std::unique_ptr<db::Database> database;
    sync::Services reportServices;
};

TEST_F(ErrorReport, OneReportPerPlayerAndClueUnderError) {
    start();
    state->account.UserName = "player7";
    state->account.UserEmail = "p7@example.com";
    report("x");
    EXPECT_FALSE(shown(d().Error_Sender_Panel));
    EXPECT_EQ(d().inputField_Eroor->text(), "");
    // The key is the player name and the three numbers, so the player's next report on this clue
    // lands on the same entry.
    EXPECT_EQ(
        stored("Error/player7_2_57_14"),
        R"({"Email":"p7@example.com","Erreur":"2_57_14","text":"x// Question: وعاء الكتب / Answer: كتاب"})");
    // The same clue again: the new comment replaces the old report.
    report("y");
    EXPECT_EQ(
        stored("Error/player7_2_57_14"),
        R"({"Email":"p7@example.com","Erreur":"2_57_14","text":"y// Question: وعاء الكتب / Answer: كتاب"})");
}

TEST_F(ErrorReport, ANamelessPlayerStillSends) {
    start();
    report("x");
    EXPECT_EQ(
        stored("Error/_2_57_14"),
        R"({"Email":"","Erreur":"2_57_14","text":"x// Question: وعاء الكتب / Answer: كتاب"})");
}

TEST_F(ErrorReport, ANameNoKeyCanHoldIsRefusedNotWrittenElsewhere) {
    start();
    // A slash would split the key into two path levels, putting a/b under Error/a.
    for (const char* name : {"a/b", "a.b", "a#b"}) {
        SCOPED_TRACE(name);
        log::clearCaptured();
        state->account.UserName = name;
        report("x");
        EXPECT_FALSE(shown(d().Error_Sender_Panel));
        EXPECT_EQ(logged("is not a database key"), 1);
    }
    // Read at the branch itself, so an entry written anywhere below Error for any of the three
    // names would show.
    EXPECT_EQ(stored("Error"), "");
}

TEST_F(ErrorReport, TheNoticeArmsReportModeAndTheNextClueFillsThePanel) {
    start();
    state->account.UserName = "player7";
    tap("Game/Menu/Buttons/Play");
    tap("Game/Blocs/View/Content/Bloc1");
    tap(stage(1).node());
    waitPlayable();
    ASSERT_TRUE(scene->grid.grid->playable());
    tap("Game/GridScreen/Grid/TopBar/SettingMenu/Settings");
    ASSERT_TRUE(shown(scene->settingsPanel));
    tap(scene->reportButton->node());
    Node* notice = scene->errorReport.notice;
    ASSERT_TRUE(shown(notice));
    // 2.9 s and then 3.1 s in total bracket the notice's three seconds; the mode is armed as it
    // closes, not while it is up.
    engine.runFor(2.9);
    EXPECT_FALSE(PlayState::PlayerWhantSendError());
    EXPECT_TRUE(shown(notice));
    engine.runFor(0.2);
    EXPECT_TRUE(PlayState::PlayerWhantSendError());
    EXPECT_FALSE(shown(notice));
    EXPECT_FALSE(shown(scene->settingsPanel));
    engine.step(kFrame);
    Node& modeLine = *scene->grid.panel->child("ReportLine");
    EXPECT_TRUE(shown(&modeLine)) << "report mode says it is on";

    grid::CareauxQuestionsManager& clue = *scene->grid.grid->AllTextQuestionOrmek.at(0);
    // Report mode lasts for one touch: this tap clears the flag and opens the panel in place of
    // the keyboard.
    tap(clue.node());
    EXPECT_FALSE(PlayState::PlayerWhantSendError());
    ASSERT_TRUE(shown(d().Error_Sender_Panel));
    EXPECT_FALSE(shown(scene->grid.keyboard)); // reported, not selected
    engine.step(kFrame);
    EXPECT_FALSE(shown(&modeLine));
    // Counted from 1 on screen, as the stage list counts; stored as they are.
    EXPECT_EQ(d().Level_NumberText->text, "1");
    // Level 0 shows as 1 and question n as n + 1, while the grid's stored 1 shows unchanged.
    EXPECT_EQ(d().Chabaka_NumberText->text, "1");
    EXPECT_EQ(d().Question_NumberText->text, std::to_string(clue.QuestionNumber + 1));
    EXPECT_EQ(d().Question_Text->text, clue.Question_Her);
    ASSERT_TRUE(d().Question_Text->shaping);
    EXPECT_TRUE(d().Question_Text->shaping->hinduNumbers);
    EXPECT_TRUE(d().Question_Text->shaping->tashkeel);

    tap(d().inputField_Eroor->node());
    engine.pushText("خطأ");
    engine.step(kFrame);
    tap("Game/ErrorSenderPanel/Card/Send");
    EXPECT_FALSE(shown(d().Error_Sender_Panel));
    EXPECT_TRUE(shown(scene->notice)) << "a short confirmation";
    engine.runFor(3.1);
    EXPECT_FALSE(shown(scene->notice));
    const std::string key = "0_1_" + std::to_string(clue.QuestionNumber);
    // The clue's texts are pasted in unescaped, so the comparison relies on their holding no
    // quotes or backslashes.
    EXPECT_EQ(stored("Error/player7_" + key),
              R"({"Email":"","Erreur":")" + key + R"(","text":"خطأ// Question: )" +
                  clue.Question_Her + " / Answer: " + clue.CorrectAnswerHer + R"("})");
    // The mode is over: the next touch selects the clue again.
    tap(clue.node());
    EXPECT_TRUE(shown(scene->grid.keyboard));
}

class Room final : public RoomLink {
public:
    int quits = 0;
    void QuitRoom() override { ++quits; }
    void PlayAgainAfterAdvert() override {}
};

using RatingPanel = ErrorReport;

TEST_F(RatingPanel, LaterPutsTheRoomsHomeButtonBackOnQuittingTheRoom) {
    start();
    auto* rating = scene->ratingPanel->getComponent<Rating_Manager>();
    ASSERT_NE(rating, nullptr);
    auto& online = engine.root().addChild("HomeOnline").addComponent<ui::Button>();
    int ratingPrompts = 0;
    // Added before Later() so the test can tell replacing the button's listeners from adding to
    // them: the click must quit the room and leave this count at 0.
    online.onClick.addListener([&] { ++ratingPrompts; });
    Room& room = engine.root().addChild("Room").addComponent<Room>();
    rating->Home_settingMenu_Online = &online;
    rating->roomController = room.handleAs<RoomLink>();
    rating->Later();
    online.click();
    EXPECT_EQ(room.quits, 1);
    EXPECT_EQ(ratingPrompts, 0);
    EXPECT_EQ(settings->getString(menus::kKeyRate), "");
}

// The same scene and store: the main menu's new-grids button and the
// settings panel's way to the recovery of the cloud copy.
using CloudPanels = ErrorReport;

TEST_F(CloudPanels, NewGridsDownloadOnceWithACaptionAndTheSettingsOpenTheRecovery) {
    start();
    state->account.UserID = "d3v1c3";
    ASSERT_TRUE(database->reference("chabakaData")
                    .setRawJsonNow(toJsonText(menus::test::contentOf({40, 40, 5}))));
    Node& button = scene->loadNew->node();
    button.setActive(true);
    engine.step(kFrame);
    EXPECT_EQ(scene->loadNew->info->text, LoadNew::kIdle);
    tap(button);
    // The read may already have come back during the tap's own frames.
    if (button.activeSelf()) {
        EXPECT_EQ(scene->loadNew->info->text, LoadNew::kLoading);
        EXPECT_TRUE(scene->loadNew->sliderObject->activeSelf());
        // Locked while loading, so a second tap cannot start another download.
        EXPECT_FALSE(button.getComponent<ui::Button>()->interactable());
    }
    // Bounded at 600 frames, so a download that never ends fails the check below instead of
    // hanging.
    for (int i = 0; i < 600 && button.activeSelf(); ++i) {
        database->flush();
        engine.step(kFrame);
    }
    EXPECT_FALSE(button.activeSelf());
    EXPECT_TRUE(scene->loadNew->InfoPanel->activeSelf());
    EXPECT_EQ(state->chabakaData.level.size(), 3u);

    tap("Game/Menu/Buttons/Settings");
    tap(*engine.find("Game/SettingsPanel/Card/Recovery"));
    Node& recovery = scene->recovery->node();
    ASSERT_TRUE(shown(&recovery));
    // The test has written only chabakaData, so the restore finds no copy and has to end on
    // NoCopy.
    tap(*recovery.find("Card/Restore"));
    for (int i = 0; i < 600 && scene->recovery->text->text != scene->recovery->NoCopy; ++i) {
        database->flush();
        engine.step(kFrame);
    }
    EXPECT_EQ(scene->recovery->text->text, scene->recovery->NoCopy);
}

} // namespace
} // namespace chabaka::social::test
