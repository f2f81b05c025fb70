// A room race on a three-node CouchDB cluster of the test's own, one node
// killed in the middle of it and started again: every entry a member was
// told was written is there at the end, and the one finish told written is
// the stored winner. Runs in the cluster tier only.
#include "online/RoomRecords.h"
#include "online/RoomStore.h"
#include "platform/db/CouchStore.h"
#include "platform/db/Database.h"
#include "rules/ConflictMerges.h"
#include "support/CouchNodes.h"
#include "support/TempDir.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/wait.h>
#include <thread>

namespace chabaka::online {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kSource = std::filesystem::path(CHABAKA_ASSET_DIR).parent_path();

std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

bool answers(const std::string& url) {
    return run("curl -fsS -m 2 '" + url + "/_up' 2>/dev/null").find("\"ok\"") != std::string::npos;
}

struct Node {
    pid_t pid = 0;
    std::string url;
};

class CouchClusterFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (test::couchKind() != test::CouchKind::Cluster)
            GTEST_SKIP() << "a cluster of its own is started in the cluster tier only";
        std::istringstream lines(run((kSource / "scripts/couchdb.sh").string() +
                                     " start --nodes 3 --dir " + (dir / "cluster").string()));
        for (Node n; lines >> n.pid >> n.url;)
            nodes.push_back(n);
        ASSERT_EQ(nodes.size(), 3u) << "scripts/couchdb.sh start --nodes 3 did not start";
    }
    void TearDown() override {
        // The servers' own account of a failed run, before the folder goes.
        if (HasFailure())
            for (std::size_t i = 0; i < nodes.size(); ++i)
                std::cerr << "---- node " << i + 1 << ", last lines of couch.log\n"
                          << run("tail -n 40 '" +
                                 (dir / "cluster" / ("node" + std::to_string(i + 1)) / "couch.log")
                                     .string() +
                                 "' 2>&1");
        // And every revision of the room each node knows, with its history.
        if (HasFailure())
            for (std::size_t i = 0; i < nodes.size(); ++i)
                std::cerr << "---- node " << i + 1 << ", the room's revisions\n"
                          << run("curl -s -m 5 -H 'Accept: application/json' '" + nodes[i].url +
                                 "/" +
                                 db::couchBucketName("fault_", kLobbyNode, db::couchBucketOf("R")) +
                                 "/R%2FGame?open_revs=all&revs=true' 2>&1")
                          << "\n";
        if (restarted)
            stopPid(restarted);
        if (!nodes.empty())
            run((kSource / "scripts/couchdb.sh").string() + " stop " +
                std::to_string(nodes[0].pid));
    }
    static void stopPid(pid_t pid) {
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i)
            std::this_thread::sleep_for(100ms);
        ::kill(pid, SIGKILL);
    }

    // Node i killed outright, then started again from its own folder and
    // settings, on its port, with its data.
    void kill(std::size_t i) {
        home = std::filesystem::read_symlink("/proc/" + std::to_string(nodes[i].pid) + "/cwd");
        ASSERT_EQ(::kill(nodes[i].pid, SIGKILL), 0);
    }
    void startAgain(std::size_t i) {
        const auto node = dir / "cluster" / ("node" + std::to_string(i + 1));
        std::string epmd;
        std::ifstream env(dir / "cluster" / "cluster.env");
        for (std::string line; std::getline(env, line);)
            if (line.rfind("epmd_port=", 0) == 0)
                epmd = line.substr(10);
        const std::string pid =
            run("cd '" + node.string() + "' && COUCHDB_ARGS_FILE='" + (node / "vm.args").string() +
                "' COUCHDB_INI_FILES='" + (home / "etc/default.ini").string() + " " +
                (node / "node.ini").string() + "' ERL_EPMD_PORT=" + epmd + " setsid '" +
                (home / "bin/couchdb").string() + "' >>'" + (node / "couch.log").string() +
                "' 2>&1 </dev/null & echo $!");
        restarted = std::stoi(pid);
        for (int t = 0; t < 900 && !answers(nodes[i].url); ++t)
            std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(answers(nodes[i].url)) << "node " << i + 1 << " did not come back";
    }

    std::unique_ptr<db::Database> client(std::size_t node) {
        auto d = db::Database::open(nodes[node % nodes.size()].url + "/fault_");
        EXPECT_TRUE(d.ok()) << d.error();
        if (d)
            rules::installConflictMerges(**d);
        return d ? std::move(*d) : nullptr;
    }

    chabaka::test::Watchdog watchdog{280};
    chabaka::test::TempDir dir;
    std::vector<Node> nodes;
    std::filesystem::path home;
    pid_t restarted = 0;
};

template <typename Op> RoomWriteResult now(Op op) {
    auto done = std::make_shared<std::promise<RoomWriteResult>>();
    auto f = done->get_future();
    op([done](const RoomWriteResult& r) { done->set_value(r); });
    return f.get();
}

TEST_F(CouchClusterFaultTest, ANodeKilledInARaceLosesNothingToldWrittenAndKeepsTheWinner) {
    constexpr int kMembers = 6, kTotal = 20;
    const Chabaka_proposed grid{0, 3, kTotal};
    Room room;
    room.roomInfo = RoomInfo{"R", "m0", kMaxPlayers, kMembers};
    room.chabaka_Proposed = grid;
    for (int i = 0; i < kMembers; ++i)
        room.players.push_back(Players{"m" + std::to_string(i), "05/01/2025/09:07", kTotal, 0});
    {
        auto admin = client(0);
        ASSERT_EQ(now([&](RoomWriteHandler h) {
                      createRoom(admin->reference(gamePath("R")), room, h);
                  }).outcome,
                  RoomWrite::Written);
    }

    // Each member types its letters, one write each, the first member the
    // fastest, then records its finish; a refused write is made again.
    std::vector<int> told(kMembers, 0);
    std::vector<RoomWrite> finished(kMembers, RoomWrite::Failed);
    std::vector<std::thread> members;
    // A member whose node never comes back gives up, and the test fails.
    const auto deadline = std::chrono::steady_clock::now() + 150s;
    auto late = [&] { return std::chrono::steady_clock::now() > deadline; };
    for (int i = 0; i < kMembers; ++i)
        members.emplace_back([&, i] {
            auto db = client(static_cast<std::size_t>(i));
            auto game = db->reference(gamePath("R"));
            const std::string name = "m" + std::to_string(i);
            for (int typed = 1; typed <= kTotal && !late();) {
                auto r = now([&](RoomWriteHandler h) {
                    sendOwnEntry(game, Players{name, "05/01/2025/09:07", kTotal, typed}, grid, h);
                });
                if (r.ok())
                    told[static_cast<std::size_t>(i)] = typed++;
                std::this_thread::sleep_for(std::chrono::milliseconds(r.ok() ? 20 + 15 * i : 100));
            }
            for (;;) {
                auto r = now([&](RoomWriteHandler h) {
                    recordWinner(game, Player_Winer{true, name, 0, "05/01/2025/09:10"}, grid, h);
                });
                finished[static_cast<std::size_t>(i)] = r.outcome;
                if (r.outcome != RoomWrite::Failed || late())
                    break;
                std::this_thread::sleep_for(100ms);
            }
        });
    std::this_thread::sleep_for(300ms);
    kill(1);
    std::this_thread::sleep_for(1500ms);
    startAgain(1);
    for (auto& m : members)
        m.join();
    ASSERT_FALSE(HasFatalFailure());

    std::string outcomes;
    for (RoomWrite w : finished)
        outcomes += " " + std::to_string(static_cast<int>(w));
    ASSERT_EQ(std::count(finished.begin(), finished.end(), RoomWrite::Written), 1)
        << "exactly one finish is told it won; the finishes were told" << outcomes;
    const std::string winner =
        "m" + std::to_string(std::find(finished.begin(), finished.end(), RoomWrite::Written) -
                             finished.begin());
    // Every node, once the copies agree, holds every entry as far as its
    // member was told, and that winner.
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        auto reader = client(n);
        Room stored;
        auto holdsAll = [&] {
            auto snap = reader->reference(gamePath("R")).getNow();
            if (!snap || !snap->exists())
                return false;
            auto read = readRoom(snap->value());
            if (!read)
                return false;
            stored = *read;
            for (int i = 0; i < kMembers; ++i) {
                const int at = indexOfPlayer(stored, "m" + std::to_string(i));
                if (at < 0 || stored.players[static_cast<std::size_t>(at)].TotalCorrectCharacters <
                                  told[static_cast<std::size_t>(i)])
                    return false;
            }
            return stored.player_Winer.onbe_player_finished;
        };
        bool held = holdsAll();
        for (int t = 0; t < 200 && !held; ++t) {
            std::this_thread::sleep_for(50ms);
            held = holdsAll();
        }
        EXPECT_TRUE(held) << "node " << n + 1 << " lost a write a member was told of";
        EXPECT_EQ(stored.player_Winer.WinerName, winner) << "on node " << n + 1;
        EXPECT_EQ(stored.players.size(), static_cast<std::size_t>(kMembers));
    }
}

} // namespace
} // namespace chabaka::online

namespace chabaka::online {
namespace {

// Rooms made while a node was away, removed through that node once it is
// back: its listing of what to remove does not yet hold what the others
// took meanwhile (here, not even their database), and the rooms' records go
// all the same.
TEST_F(CouchClusterFaultTest, RoomsRemovedThroughANodeBackFromAwayGoWhole) {
    auto writer = client(0);
    auto remover = client(2);
    ASSERT_TRUE(writer->reference(gamePath("warm")).setNow(nlohmann::json{{"n", 0}}));
    // Rooms of one bucket: its database is made once, while the node is away.
    std::vector<std::string> rooms;
    for (int k = 0; rooms.size() < 3; ++k)
        if (db::couchBucketOf("r" + std::to_string(k)) == db::couchBucketOf("r0") &&
            db::couchBucketOf("r0") != db::couchBucketOf("warm"))
            rooms.push_back("r" + std::to_string(k));
    ASSERT_EQ(rooms.size(), 3u);
    kill(2);
    std::vector<std::string> removed;
    for (const std::string& room : rooms) {
        ASSERT_TRUE(writer->reference(gamePath(room)).setNow(nlohmann::json{{"n", 1}}));
        ASSERT_TRUE(writer->reference(chatPath(room)).setNow(nlohmann::json{{"m", 1}}));
        removed.push_back(gamePath(room));
        removed.push_back(chatPath(room));
    }
    startAgain(2);
    for (const std::string& room : rooms) {
        const auto ref = remover->reference(gamePath(room)).parent();
        const Status s = ref.removeNow();
        EXPECT_TRUE(s) << ref.path() << ": " << s.error();
    }

    // Read by path (a quorum of copies), once the copies have met.
    std::this_thread::sleep_for(2s);
    auto reader = client(1);
    for (const std::string& path : removed) {
        auto snap = reader->reference(path).getNow();
        ASSERT_TRUE(snap.ok()) << snap.error();
        EXPECT_FALSE(snap->exists()) << path << " survived the removal of its room";
    }
}

} // namespace
} // namespace chabaka::online
