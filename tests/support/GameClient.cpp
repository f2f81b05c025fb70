/*
 * Runs a complete player inside a test, with its own database client, data folder, play state,
 * engine and scene. The constructor builds and wires these and runs a first frame; after that the
 * player acts through pointer and text events, as a person would. Moves such as createRoom and
 * join are built from tap and typeText, which end in step, the function that advances the engine.
 * The play state is reached through a current context, so CurrentPlayScope is held wherever the
 * engine is built, stepped or torn down, which keeps several players in one process apart.
 */
#include "support/GameClient.h"

#include "core/Progress.h"
#include "grid/InstintiateCareaux.h"
#include "online/CurrentRoom.h"
#include "online/Looby.h"
#include "online/LoobyManager.h"
#include "online/RoomController.h"
#include "online/Scors_spawner.h"
#include "online/Winer_Controller.h"
#include "platform/engine/Node.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiInput.h"
#include "social/GoogleAds.h"
#include "support/SampleGrid.h"

#include <stdexcept>
#include <utility>

namespace chabaka::test {

namespace {

// Throws instead of using a GoogleTest assertion, so helpers that return a value can use it too
// and the test stops at the move that went wrong.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

std::unique_ptr<db::Database> openStore(const std::string& address) {
    auto opened = db::Database::open(address);
    if (!opened)
        fail("cannot open " + address + ": " + opened.error());
    return std::move(*opened);
}

} // namespace

// Two levels, of 101 grids and 3 grids, all copies of one small sample grid. roomPlayer's progress
// sizes go with them: 2 levels, and 101 grids as in the longer level.
ChabakaData roomContent() {
    ChabakaData data;
    for (int n : {101, 3}) {
        Levels l;
        l.chabaka.assign(static_cast<std::size_t>(n), smallSampleGrid());
        data.level.push_back(std::move(l));
    }
    return data;
}

GameClientSetup roomPlayer(std::string user, std::string address) {
    GameClientSetup s;
    s.user = std::move(user);
    s.address = std::move(address);
    s.content = roomContent();
    s.progressLevels = 2;
    s.progressGrids = 101;
    s.remoteSettings = Firebase_Controller{1, 60, 60, true};
    // A fixed day, so that results do not depend on when the test runs.
    s.today = [] { return menus::CivilDate{2026, 3, 2}; };
    s.stageCount = 10;
    return s;
}

// Takes the place of a random draw with a count that goes up by one. The count sits behind a
// shared_ptr, so copies of the returned function continue the same sequence, while each call of
// steppingRange starts a new one at 0.
online::RandomRange steppingRange() {
    auto n = std::make_shared<int>(0);
    // With lo 0 and hi 3 the draws are 0, 1, 2, 0; hi itself is never returned. An empty range
    // gives lo, which avoids a remainder by zero and leaves the count as it was.
    return [n](int lo, int hi) { return hi <= lo ? lo : lo + (*n)++ % (hi - lo); };
}

// A database supplied in the setup is used as it is; the address is opened only when there is
// none.
GameClient::GameClient(GameClientSetup setup)
    : database(setup.database ? std::move(setup.database) : openStore(setup.address)),
      art(art::ArtLibrary::drawAll(48)), engine(std::make_unique<Engine>()) {
    // Made current before anything is built, so that what components set up here and in the first
    // frame lands in this player's context.
    CurrentPlayScope current(context);
    ui::installUi(*engine);
    services.database = database.get();
    services.dataFolder = dir.path();

    PersistentSetup ps;
    ps.dataFolder = dir.path();
    ps.config.play_Method = Config::kWithInternet;
    state = &engine->root().addChild("Persistent").addComponent<Persistent>(ps);
    state->play_Method = Play_Method::With_Internet;
    state->account.UserName = setup.user;
    state->MyRoomName = setup.roomName;
    state->firebase_Controller = setup.remoteSettings;
    state->playerData = makeProgressTemplate(setup.progressLevels, setup.progressGrids);
    if (setup.content)
        state->adoptChabakaData(std::move(*setup.content));
    googleAds = &engine->root().addChild("GoogleAds").addComponent<social::GoogleAds>();
    googleAds->adsService = &ads;

    settings = std::make_unique<Settings>(dir / Settings::kFileName);
    app::GameSceneSetup s;
    s.art = &art;
    s.settings = settings.get();
    s.audio = &audio;
    s.googleAds = googleAds;
    s.services = &services;
    s.online.services = &services;
    s.persistent = state;
    s.today = std::move(setup.today);
    s.dataFolder = dir.path();
    s.stageCount = setup.stageCount;
    scene = std::make_unique<app::GameScene>(app::buildGameScreens(engine->root(), s));
    // The components exist only once the screens are built, and their draws must be replaced
    // before the first frame. Each gets a sequence of its own, so draws by one do not shift the
    // other's.
    room().winer_Controller->range = steppingRange();
    online().creator->range = steppingRange();
    engine->step(kFrame);
}

GameClient::~GameClient() {
    // The scene's and the engine's components go with this player's context
    // current: what they clear on the way out is this player's.
    CurrentPlayScope current(context);
    // Reset by hand because members are otherwise destroyed after this body, when `current` is
    // already gone. The scene goes first, as it was built on the engine's nodes.
    scene.reset();
    engine.reset();
}

// The context is current for this one frame only, so tests can step several clients in turn.
void GameClient::step() {
    CurrentPlayScope current(context);
    engine->step(kFrame);
}

// Each event gets a frame of its own, so a press has been handled before its release is pushed.
void GameClient::pointer(PointerPhase phase, Vec2 at) {
    PointerEvent e;
    e.phase = phase;
    e.position = at;
    engine->pushPointer(e);
    step();
}

// Takes two frames, one for the press and one for the release. It checks that the control is
// active, not that it is uncovered: the events go to a position, and another node lying there may
// take them.
void GameClient::tap(Node* node) {
    if (!node)
        fail("tap on a missing control");
    if (!node->activeInHierarchy())
        fail("tap on a hidden control: " + node->path());
    // Read once, so the release lands where the press did and the node is not touched again after
    // the first frame.
    const Vec2 at = node->worldCenter();
    pointer(PointerPhase::Down, at);
    pointer(PointerPhase::Up, at);
}

// The text goes to the engine, not to a named field, so the field has to be tapped first, as
// createRoom does.
void GameClient::typeText(const std::string& text) {
    engine->pushText(text);
    step();
}

void GameClient::openLobby() {
    tap(scene->menu->find("Buttons/Online"));
}

void GameClient::createRoom(const std::string& name) {
    tap(online().lobby->find("Create/RoomName"));
    online().form->RoomName->setText(""); // a notice may still be in the field
    typeText(name);
    tap(online().lobby->find("Create/CreateButton"));
}

void GameClient::leaveRoom() {
    tap(online().onlineMenu->child("Home"));
    // The confirmation is answered only if it came up within the two frames of the tap, so this
    // serves rooms left with or without one.
    if (shows(online().leaveConfirm))
        tap(online().leaveConfirm->find("Card/Leave"));
}

// Gives the first tile with that name, or null. Look it up again after a frame instead of keeping
// the pointer, as join does.
online::CurrentRoom* GameClient::tile(const std::string& roomName) {
    for (Node* n : online().lobbyManager->roomInstintiated)
        if (auto* t = n->getComponent<online::CurrentRoom>();
            t && t->Roma.roomInfo.Name == roomName)
            return t;
    return nullptr;
}

void GameClient::join(const std::string& roomName) {
    if (!tile(roomName))
        fail("no tile for the room " + roomName);
    // A tile made this frame is laid out and shows its room only on the
    // next: a player taps what is drawn.
    step();
    online::CurrentRoom* t = tile(roomName);
    if (!t)
        fail("no tile for the room " + roomName);
    tap(&t->Join->node());
}

// Enters the first `clues` answers letter by letter. The tables hold three entries, so `clues` may
// be at most 3, and the grid must be the one these answers belong to. Clue positions are not
// consecutive: i = 2 taps clue 3 and types two letters.
void GameClient::fillAnswers(int clues) {
    static const std::vector<std::vector<std::string>> answers = {
        {"ك", "ت", "ا", "ب"}, {"م", "ن", "ه", "ل"}, {"ي", "د"}};
    static const int clueOf[] = {0, 1, 3};
    auto& g = *scene->grid.grid;
    for (int i = 0; i < clues; ++i) {
        Node& clue = g.AllTextQuestionOrmek.at(static_cast<std::size_t>(clueOf[i]))->node();
        tap(&clue);
        // Checked before any key is tapped, so that the error can name the node that took the tap.
        if (!scene->grid.keyboard->activeInHierarchy()) {
            Node* hit = ui::hitTest(*engine, clue.worldCenter()).node;
            fail("a tap on clue " + std::to_string(clueOf[i]) + " gave no keyboard; it hit " +
                 (hit ? hit->path() : "nothing"));
        }
        for (const auto& k : answers[static_cast<std::size_t>(i)]) {
            tap(scene->grid.keyboard->child("Key_" + k));
            // With the two frames of the tap, each letter takes 12 frames; all three answers have
            // 10 letters, which makes 120 frames plus 6 for the clues.
            for (int f = 0; f < 10; ++f)
                step();
        }
    }
}

bool GameClient::inLobby() const {
    return online().lobby->activeInHierarchy();
}

bool GameClient::inGrid() {
    // Playable reads the shared play state: this player's own.
    auto current = play();
    return scene->grid.panel->activeInHierarchy() && scene->grid.grid->playable();
}

bool GameClient::winnerPanel() const {
    return scene->winPanel->activeInHierarchy();
}

bool GameClient::loserPanel() const {
    return online().loserPanel->activeInHierarchy();
}

// A null node counts as not shown, whereas tap throws on one.
bool GameClient::shows(const Node* n) {
    return n && n->activeInHierarchy();
}

// The room name field also carries notices, so this may be a message and not a typed name.
std::string GameClient::fieldText() const {
    return online().form->RoomName->text();
}

// Each row reads as number, name and score with single spaces between, in list order; nodes
// without a Scors_Controller are left out.
std::vector<std::string> GameClient::scoreRows() const {
    std::vector<std::string> out;
    for (Node* row : scene->online.scores->instintiated_List)
        if (auto* r = row->getComponent<online::Scors_Controller>())
            out.push_back(r->NumberText->text + " " + r->NameText->text + " " + r->ScoreText->text);
    return out;
}

} // namespace chabaka::test
