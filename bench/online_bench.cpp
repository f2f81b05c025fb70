// Room propagation as players meet it: Alice presses a key in the room's
// grid, and the time runs until Bob's scoreboard shows her new count. Two
// real game clients in one process on one store (a SQLite file, or the
// CouchDB peer named by CHABAKA_TEST_COUCHDB), both stepped in a loop in
// real time. The values the game shares process-wide are swapped in around
// each client's frame, so each sees only its own.
#include "BenchGrids.h"
#include "app/Art.h"
#include "app/GameScene.h"
#include "core/Persistent.h"
#include "core/PlayState.h"
#include "core/Progress.h"
#include "grid/DemarageGrid.h"
#include "grid/GridAudio.h"
#include "grid/GridCells.h"
#include "grid/InstintiateCareaux.h"
#include "menus/Demarage.h"
#include "online/CurrentRoom.h"
#include "online/Looby.h"
#include "online/LoobyManager.h"
#include "online/Scors_spawner.h"
#include "platform/db/Database.h"
#include "platform/device/Log.h"
#include "platform/device/Settings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiInput.h"
#include "social/GoogleAds.h"
#include "sync/Services.h"

#include "Smoke.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace chabaka {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrame = 1.0 / 60;
constexpr int kPresses = 500;
// A smoke run presses through one whole grid, so that it clears the grid once too.
constexpr int kSmokePresses = 10;
int presses() {
    return bench::smokeRun() ? kSmokePresses : kPresses;
}

// The process-wide values one client sees.
struct SharedValues {
    int32_t level = 0, grid = 0, sound = 0;
    bool help = false, report = false, fillAll = false, fillOne = false, begun = false;
    int32_t score = 0, total = 0;
    std::string winner;
    bool resetReady = false;
    Persistent* state = nullptr;

    void load() const {
        PlayState::LevelNumber() = level;
        PlayState::ChabakaNumber() = grid;
        PlayState::Sound() = sound;
        PlayState::PlayerWhantHelp() = help;
        PlayState::PlayerWhantSendError() = report;
        PlayState::Player_Want_Fill_All_Question() = fillAll;
        PlayState::Player_Want_Fill_One_Char() = fillOne;
        PlayState::Isbegin() = begun;
        Persistent::Score() = score;
        Persistent::Total() = total;
        Persistent::Winer_Name() = winner;
        Persistent::Reset_Ready() = resetReady;
        Persistent::instance() = state;
        social::GoogleAds::instance() = nullptr;
    }
    void save() {
        level = PlayState::LevelNumber();
        grid = PlayState::ChabakaNumber();
        sound = PlayState::Sound();
        help = PlayState::PlayerWhantHelp();
        report = PlayState::PlayerWhantSendError();
        fillAll = PlayState::Player_Want_Fill_All_Question();
        fillOne = PlayState::Player_Want_Fill_One_Char();
        begun = PlayState::Isbegin();
        score = Persistent::Score();
        total = Persistent::Total();
        winner = Persistent::Winer_Name();
        resetReady = Persistent::Reset_Ready();
    }
};

// 5 x 3 with 10 letter cells: two across answers over two rows, one short
// one on the last, and three down answers through them.
Chabaka smallGrid() {
    Chabaka c;
    c.HorizontalCareaux = 5;
    c.VerticalCareaux = 3;
    c.TypeCareau = {"A",  "R1", "R1", "R1", "R1", "B",  "R1", "R1",
                    "R1", "R1", "C",  "R1", "R1", "KK", "kk"};
    c.CareauxToUse = {"1 2 3 4", "6 7 8 9", "1 6", "11 12", "2 7", "3 8"};
    c.Question = {"وعاء الكتب", "حرفان", "سؤال عن العدد", "عضو", "كلمة", "كلمة ثانية"};
    c.Answer = {"كتاب", "من هل", "كم", "يد", "تن", "اه"};
    return c;
}

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

class Client {
public:
    Client(const std::string& user, const std::string& address, const std::filesystem::path& folder)
        : art(art::ArtLibrary::drawAll(48)) {
        ui::installUi(engine);
        auto opened = db::Database::open(address);
        if (!opened)
            fail("cannot open " + address + ": " + opened.error());
        database = std::move(*opened);
        services.database = database.get();
        services.dataFolder = folder;

        Persistent::instance() = nullptr;
        social::GoogleAds::instance() = nullptr;
        PersistentSetup setup;
        setup.dataFolder = folder;
        setup.config.play_Method = Config::kWithInternet;
        state = &engine.root().addChild("Persistent").addComponent<Persistent>(setup);
        state->play_Method = Play_Method::With_Internet;
        state->account.UserName = user;
        state->firebase_Controller = Firebase_Controller{1, 60, 60, true};
        ChabakaData content;
        for (int n : {101, 3}) {
            Levels l;
            l.chabaka.assign(static_cast<std::size_t>(n), smallGrid());
            content.level.push_back(std::move(l));
        }
        state->playerData = makeProgressTemplate(2, 101);
        state->adoptChabakaData(std::move(content));
        shared.state = state;

        settings = std::make_unique<Settings>(folder / Settings::kFileName);
        app::GameSceneSetup s;
        s.art = &art;
        s.settings = settings.get();
        s.audio = &audio;
        s.services = &services;
        s.online.services = &services;
        s.persistent = state;
        s.today = [] { return menus::CivilDate{2026, 3, 2}; };
        s.dataFolder = folder;
        s.stageCount = 10;
        scene = std::make_unique<app::GameScene>(app::buildGameScreens(engine.root(), s));
        shared.save();
        step();
    }
    ~Client() {
        shared.load();
        scene.reset();
        Persistent::instance() = nullptr;
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void step() {
        shared.load();
        engine.step(kFrame);
        shared.save();
    }
    void tap(Node* node) {
        if (!node || !node->activeInHierarchy())
            fail(std::string("cannot tap ") + (node ? node->path() : "a missing control"));
        const Vec2 at = node->worldCenter();
        for (PointerPhase phase : {PointerPhase::Down, PointerPhase::Up}) {
            PointerEvent e;
            e.phase = phase;
            e.position = at;
            engine.pushPointer(e);
            step();
        }
    }
    void typeText(const std::string& text) {
        engine.pushText(text);
        step();
    }
    void openLobby() { tap(scene->menu->find("Buttons/Online")); }
    void createRoom(const std::string& name) {
        tap(online().lobby->find("Create/RoomName"));
        online().form->RoomName->setText("");
        typeText(name);
        tap(online().lobby->find("Create/CreateButton"));
    }
    online::CurrentRoom* tile(const std::string& roomName) {
        for (Node* n : online().lobbyManager->roomInstintiated)
            if (auto* t = n->getComponent<online::CurrentRoom>();
                t && t->Roma.roomInfo.Name == roomName)
                return t;
        return nullptr;
    }
    bool inGrid() {
        shared.load();
        const bool playable =
            scene->grid.panel->activeInHierarchy() && scene->grid.grid->playable();
        shared.save();
        return playable;
    }
    // The scoreboard row of `name`, as "name count/total".
    std::string scoreOf(const std::string& name) const {
        for (Node* row : online().scores->instintiated_List)
            if (auto* r = row->getComponent<online::Scors_Controller>();
                r && r->NameText->text == name)
                return r->NameText->text + " " + r->ScoreText->text;
        return {};
    }
    const app::OnlineScreens& online() const { return scene->online; }
    grid::InstintiateCareaux& grid() const { return *scene->grid.grid; }

    std::unique_ptr<db::Database> database;
    sync::Services services;
    grid::GridAudio audio;
    art::ArtLibrary art;
    Engine engine;
    Persistent* state = nullptr;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<app::GameScene> scene;
    SharedValues shared;
};

// Two members in one room: Alice made it, Bob joined and watches the scoreboard.
class Room {
public:
    explicit Room(const std::string& address) {
        alice = std::make_unique<Client>("alice", address, aliceFolder.path());
        bob = std::make_unique<Client>("bob", address, bobFolder.path());
        alice->openLobby();
        bob->openLobby();
        alice->createRoom("Bench");
        waitFor([&] { return alice->inGrid(); }, "Alice never reached the room's grid");
        waitFor([&] { return bob->tile("Bench") != nullptr; }, "Bob never saw the room");
        bob->tap(&bob->tile("Bench")->Join->node());
        waitFor([&] { return bob->inGrid(); }, "Bob never reached the room's grid");
        bob->tap(bob->online().onlineMenu->child("Scores"));
        waitFor([&] { return bob->scoreOf("alice") == "alice 0/10"; },
                "Bob's scoreboard never showed Alice");

        // Each letter cell with the letter that is right in it.
        for (grid::CareauxQuestionsManager* q : alice->grid().AllTextQuestionOrmek)
            for (std::size_t p = 0; p < q->TextHer.size(); ++p) {
                grid::CareauxReponcesManager* cell = q->TextHer[p];
                if (std::none_of(cells.begin(), cells.end(),
                                 [&](const auto& c) { return c.first == cell; }))
                    cells.emplace_back(cell, utf8::substr(q->CorrectAnswerNoSpace, p, 1));
            }
    }
    ~Room() {
        bob.reset();
        alice.reset();
        Persistent::Score() = Persistent::Total() = 0;
        Persistent::Winer_Name().clear();
        Persistent::Reset_Ready() = false;
    }

    // Both clients' frames until `done`, in real time; no sleep over 1 ms.
    bool stepUntil(const std::function<bool()>& done, double seconds = 10) {
        const auto end = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (!done()) {
            if (Clock::now() > end)
                return false;
            alice->step();
            bob->step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    void waitFor(const std::function<bool()>& done, const std::string& what) {
        if (!stepUntil(done))
            fail(what);
    }

    // Alice's next right letter into an empty cell, the time from her key
    // press to Bob's row showing her new count. A full grid would end the
    // game, so the grid is cleared before its last cell.
    double press(benchmark::State& st) {
        // Only the press and its way to Bob count.
        st.PauseTiming();
        if (filled + 1 >= cells.size()) {
            alice->tap(alice->scene->grid.panel->find("TopBar/Clear"));
            alice->tap(alice->scene->grid.panel->find("ConfirmClear/Card/Yes"));
            filled = 0;
            waitFor([&] { return bob->scoreOf("alice") == "alice 0/10"; },
                    "the cleared grid never reached Bob");
        }
        auto& [cell, letter] = cells[filled];
        alice->tap(&cell->node());
        Node* keyboard = alice->scene->grid.keyboard;
        if (!keyboard->activeInHierarchy())
            fail("a tap on an empty cell gave no keyboard");
        Node* key = keyboard->child("Key_" + letter);
        ++filled;
        const std::string expected = "alice " + std::to_string(filled) + "/10";
        // A player presses at any moment, not just after the last change
        // arrived: the press lands anywhere in the store's change polling.
        const auto idleUntil = Clock::now() + std::chrono::microseconds(idle(rng));
        stepUntil([&] { return Clock::now() >= idleUntil; });
        st.ResumeTiming();
        const auto start = Clock::now();
        alice->tap(key);
        waitFor([&] { return bob->scoreOf("alice") == expected; },
                "Bob's scoreboard never showed " + expected);
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

    bench::ScratchFolder aliceFolder{"chabaka-online-bench-alice"};
    bench::ScratchFolder bobFolder{"chabaka-online-bench-bob"};
    std::unique_ptr<Client> alice, bob;
    std::vector<std::pair<grid::CareauxReponcesManager*, std::string>> cells;
    std::size_t filled = 0;
    std::mt19937 rng{7};
    std::uniform_int_distribution<int> idle{0, 20000};
};

void measure(benchmark::State& st, const std::string& address) {
    log::setEcho(false);
    try {
        Room room(address);
        std::vector<double> ms;
        for (auto _ : st)
            ms.push_back(room.press(st));
        std::sort(ms.begin(), ms.end());
        auto pct = [&](double p) {
            return ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * ms.size()))];
        };
        st.counters["presses"] = static_cast<double>(ms.size());
        st.counters["p50_ms"] = pct(0.50);
        st.counters["p99_ms"] = pct(0.99);
        st.counters["max_ms"] = ms.back();
    } catch (const std::exception& e) {
        st.SkipWithError(e.what());
    }
}

void BM_KeyPressToScoreboard_Sqlite(benchmark::State& st) {
    bench::ScratchFolder store("chabaka-online-bench-store");
    measure(st, "sqlite:" + (store.path() / "cloud.sqlite").string());
}
BENCHMARK(BM_KeyPressToScoreboard_Sqlite)->Iterations(presses())->Unit(benchmark::kMillisecond);

void BM_KeyPressToScoreboard_Couch(benchmark::State& st) {
    const std::string url = bench::couchPeer(st);
    if (url.empty())
        return;
    measure(st, url + "/onlinebench" + std::to_string(::getpid()) + "_");
}
BENCHMARK(BM_KeyPressToScoreboard_Couch)->Iterations(presses())->Unit(benchmark::kMillisecond);

} // namespace
} // namespace chabaka
