// Chat latency between two game clients in one room: from one member's send
// to the other member's bubble of that message on screen, p50 and p99, with
// a chat of 10 and of 500 messages, on the embedded store and over CouchDB
// (CHABAKA_TEST_COUCHDB, or a pouchdb-server of its own through
// scripts/pouchdb.sh). Each client has its own engine, global state,
// database connection and play context (tests/support/GameClient.h).
#include "online/ChatRecords.h"
#include "online/Chat_Controller.h"
#include "online/Chat_Manager.h"
#include "online/Creat_Chat.h"
#include "online/RoomController.h"
#include "platform/engine/Node.h"
#include "platform/ui/InputField.h"
#include "support/GameClient.h"

#include "BenchPeer.h"
#include "Percentile.h"
#include "Smoke.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

using namespace chabaka;
using WallClock = std::chrono::steady_clock;

namespace {

using bench::couch;

std::filesystem::path freshFolder() {
    return bench::freshFolder("chatbench");
}

// One game client in the room `room`, its room controller listening.
class ChatClient : public test::GameClient {
public:
    ChatClient(const std::string& user, const std::string& address, const std::string& room)
        : GameClient(setup(user, address, room)) {
        // In the room: the controller follows its "Chat".
        scene->online.room->node().setActive(true);
        step();
    }

    online::Chat_Manager& chat() { return *scene->online.chat; }
    // The newest bubble's message, or empty.
    std::string lastBubble() {
        auto& list = chat().instintiated_List;
        if (list.empty())
            return {};
        auto* b = list.back()->getComponent<online::Chat_Controller>();
        return b ? b->Message : std::string();
    }
    void send(const std::string& text) {
        auto current = play();
        online::Creat_Chat& in = *scene->online.chatInput;
        in.inputField->setText(text);
        in.Send();
    }

private:
    static test::GameClientSetup setup(const std::string& user, const std::string& address,
                                       const std::string& room) {
        test::GameClientSetup s;
        s.user = user;
        s.address = address;
        s.roomName = room;
        return s;
    }
};

template <typename F> bool frameUntil(ChatClient& a, ChatClient& b, F done, double seconds = 20) {
    const auto end = WallClock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    // The condition is tested first, so the last frame before the deadline still counts.
    while (!done()) {
        if (WallClock::now() > end)
            return false;
        a.step();
        b.step();
        // A short pause so that polling does not take a whole core; it also limits how finely the
        // arrival is timed.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void BM_ChatMessageToBubble(benchmark::State& st, bool overCouch) {
    const int history = static_cast<int>(st.range(0));
    static int runs = 0;
    const std::string room = "Bench" + std::to_string(::getpid()) + "x" + std::to_string(runs++);
    std::filesystem::path storeDir;
    std::string address;
    if (overCouch) {
        if (couch().url.empty()) {
            bench::noCouchPeer(st, "no CouchDB peer (set CHABAKA_TEST_COUCHDB or install node "
                                   "for pouchdb-server)");
            return;
        }
        address =
            couch().url + "/" + bench::runPrefix("chatbench") + "x" + std::to_string(runs) + "_";
    } else {
        storeDir = freshFolder();
        address = "sqlite:" + (storeDir / "cloud.sqlite").string();
    }
    std::vector<double> samples;
    {
        ChatClient alice("alice", address, room);
        ChatClient bob("bob", address, room);
        nlohmann::json list = nlohmann::json::array();
        for (int i = 0; i < history; ++i)
            list.push_back(std::string(i % 2 ? "alice" : "bob") + "_message number " +
                           std::to_string(i));
        int n = 0;
        for (auto _ : st) {
            st.PauseTiming();
            // Back to the same history before each message; a lost write times out below.
            (void)alice.database->reference(online::chatPath(room)).setNow({{"Messages", list}});
            const std::string marker = "history " + std::to_string(n);
            // A change of the history's last entry tells when Bob has it.
            nlohmann::json again = list;
            again.push_back("bob_" + marker);
            (void)alice.database->reference(online::chatPath(room)).setNow({{"Messages", again}});
            if (!frameUntil(alice, bob, [&] { return bob.lastBubble() == marker; })) {
                st.SkipWithError("the history did not reach Bob");
                break;
            }
            const std::string text = "ping " + std::to_string(n++);
            st.ResumeTiming();
            const auto t0 = WallClock::now();
            alice.send(text);
            if (!frameUntil(alice, bob, [&] { return bob.lastBubble() == text; })) {
                st.SkipWithError("the message did not reach Bob");
                break;
            }
            samples.push_back(
                std::chrono::duration<double, std::milli>(WallClock::now() - t0).count());
        }
    }
    st.counters["p50_ms"] = bench::percentile(samples, 0.50);
    st.counters["p99_ms"] = bench::percentile(samples, 0.99);
    if (!storeDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(storeDir, ec);
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_ChatMessageToBubble, sqlite, false)
    ->Arg(10)
    ->Arg(500)
    ->Iterations(bench::iterations(40))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ChatMessageToBubble, couch, true)
    ->Arg(10)
    ->Arg(500)
    ->Iterations(bench::iterations(40))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
