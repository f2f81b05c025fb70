// Room propagation as players meet it: Alice presses a key in the room's
// grid, and the time runs until Bob's scoreboard shows her new count. Two
// real game clients in one process on one store (a SQLite file, or the
// CouchDB peer named by CHABAKA_TEST_COUCHDB), both stepped in a loop in
// real time, each with its own play context (tests/support/GameClient.h).
#include "BenchGrids.h"
#include "grid/GridCells.h"
#include "grid/InstintiateCareaux.h"
#include "online/CurrentRoom.h"
#include "platform/device/Log.h"
#include "platform/engine/Node.h"
#include "platform/text/Utf8.h"
#include "support/GameClient.h"

#include "Smoke.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace chabaka {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPresses = 500;
// A smoke run presses through one whole grid, so that it clears the grid once too.
constexpr int kSmokePresses = 10;
int presses() {
    return bench::smokeRun() ? kSmokePresses : kPresses;
}

// Ends the run from any depth: measure() catches the exception and reports its text as the
// benchmark's error.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

using Client = test::GameClient;

// The scoreboard row of `name`, as "name count/total".
std::string scoreOf(const Client& c, const std::string& name) {
    for (const std::string& row : c.scoreRows()) {
        std::istringstream in(row);
        std::string rank, who, score;
        if (in >> rank >> who >> score && who == name)
            return who + " " + score;
    }
    return {};
}

// Two members in one room: Alice made it, Bob joined and watches the scoreboard.
class Room {
public:
    explicit Room(const std::string& address) {
        alice = std::make_unique<Client>(test::roomPlayer("alice", address));
        bob = std::make_unique<Client>(test::roomPlayer("bob", address));
        alice->openLobby();
        bob->openLobby();
        alice->createRoom("Bench");
        waitFor([&] { return alice->inGrid(); }, "Alice never reached the room's grid");
        waitFor([&] { return bob->tile("Bench") != nullptr; }, "Bob never saw the room");
        bob->join("Bench");
        waitFor([&] { return bob->inGrid(); }, "Bob never reached the room's grid");
        bob->tap(bob->online().onlineMenu->child("Scores"));
        waitFor([&] { return scoreOf(*bob, "alice") == "alice 0/10"; },
                "Bob's scoreboard never showed Alice");

        // Each letter cell with the letter that is right in it.
        for (grid::CareauxQuestionsManager* q : alice->scene->grid.grid->AllTextQuestionOrmek)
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
    }

    // Both clients' frames until `done`, in real time; no sleep over 1 ms.
    bool stepUntil(const std::function<bool()>& done, double seconds = 10) {
        // The condition is tested before the deadline and before any frame: one that already holds
        // costs no step, and one met by the last frame still counts.
        const auto end = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (!done()) {
            if (Clock::now() > end)
                return false;
            alice->step();
            bob->step();
            // Keeps the loop from spinning, at the price of adding up to one round to a measured
            // time. Each round advances both games by 1/60 s however short it was, so game time
            // can run ahead of the wall clock.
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
            waitFor([&] { return scoreOf(*bob, "alice") == "alice 0/10"; },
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
        waitFor([&] { return scoreOf(*bob, "alice") == expected; },
                "Bob's scoreboard never showed " + expected);
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

    std::unique_ptr<Client> alice, bob;
    // Borrowed pointers into Alice's grid, usable only while her client lives.
    std::vector<std::pair<grid::CareauxReponcesManager*, std::string>> cells;
    std::size_t filled = 0;
    // The fixed seed gives each run the same series of pauses.
    std::mt19937 rng{7};
    std::uniform_int_distribution<int> idle{0, 20000};
};

// Building the room happens before the loop and so is not timed. Any failure, in setup or in a
// press, ends here as a skipped benchmark instead of ending the program.
void measure(benchmark::State& st, const std::string& address) {
    log::setEcho(false);
    try {
        Room room(address);
        std::vector<double> ms;
        for (auto _ : st)
            ms.push_back(room.press(st));
        std::sort(ms.begin(), ms.end());
        // Picks from the sorted times by rank: of 500, p50 is index 250 and p99 index 495. The min
        // keeps the index inside the list for p near 1.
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
    measure(st, url + "/" + bench::runPrefix("onlinebench") + "_");
}
BENCHMARK(BM_KeyPressToScoreboard_Couch)->Iterations(presses())->Unit(benchmark::kMillisecond);

} // namespace
} // namespace chabaka
