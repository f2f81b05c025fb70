// Load test of the rooms: N headless room clients in M rooms against one
// database address. Each client is a database client of its own (its own
// connections and change feed), joins its room, types letters into its own
// entry at a set rate and reads the room on every change, as the room
// controller does. Reported per step of a ramp: the propagation delay (one
// member's write until every other member's listener holds the new record),
// writes and reads per second, store requests and document bytes per key
// press, the clients' and the server's CPU, and errors.
//
//   room_load --db URL [--players 10,50,100] [--per-room 10] [--interval 2]
//             [--seconds 20] [--server-pid PID[,PID...]] [--spread K] [--lobbies K]
//
// URL is "sqlite:FILE" or a CouchDB address ("http://127.0.0.1:5984/prefix_").
// Several addresses, separated by spaces, are the nodes of one cluster:
// client i talks to node i mod n. The server's CPU and bytes are summed over
// every PID given. --spread K (CouchDB) puts room r's documents in databases
// of their own, under the prefix + "b" + (r mod K) + "_": what a layout with
// the rooms spread over K databases would cost the server. --lobbies K adds K
// clients that show the lobby throughout (every room listed, each tile
// following its room), counted apart.
#include "core/Records.h"
#include "online/RoomRecords.h"
#include "online/RoomStore.h"
#include "platform/db/CouchStore.h"
#include "platform/db/Database.h"
#include "platform/db/SqliteStore.h"
#include "platform/device/Log.h"
#include "rules/ConflictMerges.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace chabaka;
using Clock = std::chrono::steady_clock;

namespace {

// What every client's store was asked for, summed over the clients.
struct Tally {
    std::atomic<long> requests{0};
    std::atomic<long> reads{0}; // of them, reads (a writer's after a conflict included)
    std::atomic<long> bytes{0}; // documents written and carried by feeds
    // Writes refused for a newer revision, and writes taken by too few of a
    // cluster's copies (each then checked); merges of conflicting revisions.
    std::atomic<long> conflicts{0}, accepted{0}, merges{0};
};

// Counts the requests a client makes of its store.
class CountedStore final : public db::Store {
public:
    CountedStore(std::unique_ptr<db::Store> inner, Tally& tally)
        : m_inner(std::move(inner)), m_tally(tally) {}
    std::string describe() const override { return m_inner->describe(); }
    Expected<db::Document> get(const std::string& id) override {
        ++m_tally.requests;
        ++m_tally.reads;
        return m_inner->get(id);
    }
    Expected<std::vector<db::Document>> list(const std::string& prefix) override {
        ++m_tally.requests;
        ++m_tally.reads;
        return m_inner->list(prefix);
    }
    Expected<db::WriteOutcome> put(const std::string& id, const nlohmann::json& value,
                                   const std::string& rev) override {
        std::string written;
        return putTelling(id, value, rev, written);
    }
    Expected<db::WriteOutcome> remove(const std::string& id, const std::string& rev) override {
        std::string written;
        return removeTelling(id, rev, written);
    }
    Expected<db::WriteOutcome> putTelling(const std::string& id, const nlohmann::json& value,
                                          const std::string& rev, std::string& written) override {
        ++m_tally.requests;
        m_tally.bytes += static_cast<long>(value.dump().size());
        auto outcome = m_inner->putTelling(id, value, rev, written);
        if (outcome && *outcome == db::WriteOutcome::Conflict)
            ++m_tally.conflicts;
        if (outcome && *outcome == db::WriteOutcome::Accepted)
            ++m_tally.accepted;
        return outcome;
    }
    Expected<db::WriteOutcome> removeTelling(const std::string& id, const std::string& rev,
                                             std::string& written) override {
        ++m_tally.requests;
        return m_inner->removeTelling(id, rev, written);
    }
    Expected<std::vector<db::Document>> leaves(const std::string& id) override {
        ++m_tally.requests;
        ++m_tally.reads;
        return m_inner->leaves(id);
    }
    Expected<db::MergeOutcome> merge(const db::MergeWrite& write) override {
        ++m_tally.requests;
        ++m_tally.merges;
        m_tally.bytes += static_cast<long>(write.value.dump().size());
        return m_inner->merge(write);
    }
    Status replace(const std::string& prefix,
                   const std::vector<db::DocumentWrite>& writes) override {
        ++m_tally.requests;
        return m_inner->replace(prefix, writes);
    }
    Expected<std::string> sequence(const std::string& topKey) override {
        ++m_tally.requests;
        return m_inner->sequence(topKey);
    }
    Expected<std::unique_ptr<db::Subscription>> subscribe(const std::string& topKey,
                                                          const std::string& since,
                                                          const std::vector<std::string>& docIds,
                                                          db::ChangeHandler onChange) override {
        ++m_tally.requests; // the feed's one long request
        return m_inner->subscribe(topKey, since, docIds,
                                  [&tally = m_tally, onChange = std::move(onChange)](
                                      const auto& changes, const auto& seq) {
                                      for (const auto& c : changes)
                                          if (c.carried && !c.value.is_null())
                                              tally.bytes +=
                                                  static_cast<long>(c.value.dump().size());
                                      onChange(changes, seq);
                                  });
    }

private:
    std::unique_ptr<db::Store> m_inner;
    Tally& m_tally;
};

std::unique_ptr<db::Database> openClient(const std::string& address, Tally& tally) {
    std::unique_ptr<db::Store> store;
    if (address.rfind("sqlite:", 0) == 0) {
        auto s = db::SqliteStore::open(address.substr(7));
        if (!s) {
            std::fprintf(stderr, "%s\n", s.error().c_str());
            return nullptr;
        }
        store = std::move(*s);
    } else {
        auto s = db::makeCouchStore(address, {});
        if (!s) {
            std::fprintf(stderr, "%s\n", s.error().c_str());
            return nullptr;
        }
        store = std::move(*s);
    }
    auto client = db::Database::open(std::make_unique<CountedStore>(std::move(store), tally));
    rules::installConflictMerges(*client);
    return client;
}

// User and system time of this whole process, so the figure covers every client and all their
// threads together and can pass 100% of one core.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// utime + stime of another process, from /proc; 0 when unknown.
double processCpuSeconds(int pid) {
    if (pid <= 0)
        return 0;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field is the program's name in brackets and may itself hold spaces or brackets,
    // so fields are counted from the last closing bracket.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Skips the bracket and the space after it, which makes the first word read field 3. From
    // there i follows the numbering of the stat file, where 14 is utime and 15 is stime.
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i)
        if (i == 14 || i == 15)
            ticks += std::stod(f);
    // Both times are in clock ticks: 250 ticks at 100 a second are 2.5 seconds.
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Bytes another process moved through read() and write(), sockets included.
double processIoBytes(int pid) {
    if (pid <= 0)
        return 0;
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    double total = 0;
    std::string key;
    double value = 0;
    // The file is a list of "key: value" pairs. If it cannot be opened the loop never runs and the
    // total stays 0.
    while (in >> key >> value)
        if (key == "rchar:" || key == "wchar:")
            total += value;
    return total;
}

// The counters of /proc/PID/io ("self" for this process), by name.
std::map<std::string, double> ioCounters(const std::string& pid) {
    std::map<std::string, double> out;
    std::ifstream in("/proc/" + pid + "/io");
    std::string key;
    double value = 0;
    while (in >> key >> value)
        out[key.substr(0, key.size() - 1)] = value;
    return out;
}

struct Options {
    std::vector<std::string> addresses;
    std::vector<int> players{10, 50, 100};
    int perRoom = 10;
    double interval = 2.0;
    double seconds = 20.0;
    std::vector<int> serverPids;
    // With K > 0, the rooms' documents are spread over K sets of databases
    // (a prefix of their own each), as a layout with the rooms spread over
    // several databases would place them: what it would cost the server.
    int spread = 0;
    // Clients that show the lobby meanwhile: every room listed and each
    // room's tile following its "Game", as the lobby screen does.
    int lobbies = 0;
};

double serverCpuSeconds(const Options& o) {
    double total = 0;
    for (int pid : o.serverPids)
        total += processCpuSeconds(pid);
    return total;
}
// Where the server's bytes go, summed over its processes: reads and writes
// by kind (read/write calls, which include files; bytes that reached the
// disk) and the calls made.
std::map<std::string, double> serverIoCounters(const Options& o) {
    std::map<std::string, double> total;
    for (int pid : o.serverPids)
        for (const auto& [key, value] : ioCounters(std::to_string(pid)))
            total[key] += value;
    return total;
}

double serverIoBytes(const Options& o) {
    double total = 0;
    for (int pid : o.serverPids)
        total += processIoBytes(pid);
    return total;
}

// One member: its client, its room, and what it has seen of the others.
struct Member {
    // Declared first and so destroyed last, after the reference and the listener id that came from
    // it.
    std::unique_ptr<db::Database> db;
    db::DatabaseReference game;
    std::string name;
    int room = 0;
    // Letters typed so far. It is sent as the member's correct-character count, so each press has
    // a number of its own and name plus count identifies one write.
    int typed = 0;
    db::ListenerId listener;
    std::map<std::string, int> seen; // member -> highest count its listener held
};

struct Step {
    // Guards started and delaysMs, which the typing loop and the listeners share. The listeners
    // also update their member's seen map under it; the atomics below need no lock.
    std::mutex mutex;
    // (member name, count) -> when its write was made
    std::map<std::pair<std::string, int>, Clock::time_point> started;
    std::vector<double> delaysMs;
    std::atomic<long> writes{0}, reads{0}, errors{0};
    std::atomic<bool> measuring{false};
};

// How a step of the ramp went: its p99 within 100 ms, over it, or the step
// could not run (a store that does not open, a room not made, no press
// that reached anyone).
enum class Outcome { Fast, Slow, Broken };

Outcome runStep(const Options& o, int players, int stepNo) {
    const int rooms = std::max(1, (players + o.perRoom - 1) / o.perRoom);
    Tally tally;
    Step step;
    std::vector<std::unique_ptr<Member>> members;
    const std::string tag = "L" + std::to_string(::getpid()) + "s" + std::to_string(stepNo);
    Chabaka_proposed playing{0, 1, 1000000};

    for (int i = 0; i < players; ++i) {
        auto m = std::make_unique<Member>();
        m->room = i % rooms;
        std::string address = o.addresses[static_cast<std::size_t>(i) % o.addresses.size()];
        if (o.spread > 0)
            address += "b" + std::to_string(m->room % o.spread) + "_";
        m->db = openClient(address, tally);
        if (!m->db)
            return Outcome::Broken;
        m->name = "p" + std::to_string(i);
        m->game = m->db->reference(online::gamePath(tag + "r" + std::to_string(m->room)));
        members.push_back(std::move(m));
    }
    // The rooms, then every member joins its own.
    for (int r = 0; r < rooms; ++r) {
        Room room;
        room.roomInfo = {tag + "r" + std::to_string(r), "p" + std::to_string(r),
                         online::kMaxPlayers, 0};
        room.chabaka_Proposed = playing;
        auto done = std::make_shared<std::promise<bool>>();
        online::createRoom(members[static_cast<std::size_t>(r)]->game, room,
                           [done](const online::RoomWriteResult& w) { done->set_value(w.ok()); });
        if (!done->get_future().get()) {
            std::fprintf(stderr, "room %d not created\n", r);
            return Outcome::Broken;
        }
    }
    for (auto& m : members) {
        auto done = std::make_shared<std::promise<bool>>();
        online::joinRoom(m->game, Players{m->name, "", playing.Total, 0},
                         [done](const online::RoomWriteResult& w) { done->set_value(w.ok()); });
        if (!done->get_future().get()) {
            std::fprintf(stderr, "%s could not join\n", m->name.c_str());
            return Outcome::Broken;
        }
    }
    // Every member reads the room on each change, as the room controller does.
    for (auto& mp : members) {
        Member* m = mp.get();
        m->listener = m->game.addValueListener([m, &step](const db::DataSnapshot& snap) {
            if (!snap.exists())
                return;
            auto room = online::readRoom(snap.value());
            if (!room) {
                ++step.errors;
                return;
            }
            if (!step.measuring)
                return;
            ++step.reads;
            const auto now = Clock::now();
            std::lock_guard lock(step.mutex);
            for (const auto& p : room->players) {
                if (p.Name == m->name)
                    continue;
                int& last = m->seen[p.Name];
                for (int c = last + 1; c <= p.TotalCorrectCharacters; ++c) {
                    auto it = step.started.find({p.Name, c});
                    if (it != step.started.end())
                        step.delaysMs.push_back(
                            std::chrono::duration<double, std::milli>(now - it->second).count());
                }
                last = std::max(last, p.TotalCorrectCharacters);
            }
        });
    }
    // The lobbies, counted apart from the members.
    Tally lobbyTally;
    struct Lobby {
        std::unique_ptr<db::Database> db;
        std::vector<std::pair<db::DatabaseReference, db::ListenerId>> listeners;
    };
    std::vector<Lobby> lobbies;
    std::atomic<long> lobbyEvents{0};
    for (int k = 0; k < o.lobbies; ++k) {
        Lobby l;
        l.db =
            openClient(o.addresses[static_cast<std::size_t>(k) % o.addresses.size()], lobbyTally);
        if (!l.db)
            return Outcome::Broken;
        auto rooms = l.db->reference("Lobby5");
        l.listeners.emplace_back(rooms,
                                 rooms.addChildAddedListener(
                                     [&lobbyEvents](const db::DataSnapshot&) { ++lobbyEvents; }));
        for (int r = 0; r < std::max(1, (players + o.perRoom - 1) / o.perRoom); ++r) {
            auto tile = l.db->reference(online::gamePath(tag + "r" + std::to_string(r)));
            l.listeners.emplace_back(
                tile,
                tile.addValueListener([&lobbyEvents](const db::DataSnapshot&) { ++lobbyEvents; }));
        }
        lobbies.push_back(std::move(l));
    }
    for (auto& m : members)
        m->db->flush();
    for (auto& l : lobbies)
        l.db->flush();
    std::this_thread::sleep_for(std::chrono::seconds(1));

    // Each member types at the set rate, from a random phase.
    std::mt19937 random(static_cast<unsigned>(stepNo));
    std::uniform_real_distribution<double> phase(0, o.interval);
    using Due = std::pair<Clock::time_point, std::size_t>;
    std::vector<Due> due;
    const auto begin = Clock::now();
    for (std::size_t i = 0; i < members.size(); ++i)
        due.emplace_back(begin + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(phase(random))),
                         i);
    auto later = [](const Due& a, const Due& b) { return a.first > b.first; };
    std::make_heap(due.begin(), due.end(), later);

    const long requests0 = tally.requests, bytes0 = tally.bytes, reads0 = tally.reads;
    const long lobbyRequests0 = lobbyTally.requests, lobbyBytes0 = lobbyTally.bytes;
    const long lobbyEvents0 = lobbyEvents;
    const double cpu0 = cpuSeconds(), server0 = serverCpuSeconds(o);
    const double io0 = serverIoBytes(o);
    auto counters0 = serverIoCounters(o), own0 = ioCounters("self");
    step.measuring = true;
    const auto end = begin + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(o.seconds));
    long presses = 0;
    while (Clock::now() < end) {
        std::pop_heap(due.begin(), due.end(), later);
        auto [at, index] = due.back();
        std::this_thread::sleep_until(at);
        Member& m = *members[index];
        const int count = ++m.typed;
        {
            std::lock_guard lock(step.mutex);
            step.started[{m.name, count}] = Clock::now();
        }
        ++presses;
        online::sendOwnEntry(m.game, Players{m.name, "", playing.Total, count}, playing,
                             [&step](const online::RoomWriteResult& w) {
                                 if (w.ok())
                                     ++step.writes;
                                 else
                                     ++step.errors;
                             });
        due.back().first = at + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(o.interval));
        std::push_heap(due.begin(), due.end(), later);
    }
    // Let the last writes arrive before the figures are taken.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    step.measuring = false;
    const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
    const double cpu = cpuSeconds() - cpu0;
    const bool serverKnown = !o.serverPids.empty();
    const double server = serverKnown ? serverCpuSeconds(o) - server0 : 0;
    const double io = serverKnown ? serverIoBytes(o) - io0 : 0;
    if (serverKnown && presses > 0) {
        // What the bytes per press are made of: the clients' own calls show
        // what crossed the sockets as the kernel counts them.
        auto counters = serverIoCounters(o), own = ioCounters("self");
        auto per = [&](std::map<std::string, double>& now, std::map<std::string, double>& then,
                       const char* key) {
            return (now[key] - then[key]) / static_cast<double>(presses);
        };
        std::fprintf(stderr,
                     "N = %d per press: server rchar %.0f wchar %.0f syscr %.1f syscw %.1f "
                     "disk read %.0f disk write %.0f; clients rchar %.0f wchar %.0f\n",
                     players, per(counters, counters0, "rchar"), per(counters, counters0, "wchar"),
                     per(counters, counters0, "syscr"), per(counters, counters0, "syscw"),
                     per(counters, counters0, "read_bytes"),
                     per(counters, counters0, "write_bytes"), per(own, own0, "rchar"),
                     per(own, own0, "wchar"));
    }
    const long requests = tally.requests - requests0, bytes = tally.bytes - bytes0;
    const long storeReads = tally.reads - reads0;

    for (auto& m : members)
        m->game.removeListener(m->listener);
    if (!lobbies.empty()) {
        std::fprintf(stderr,
                     "N = %d: %zu lobbies took %.1f requests/s and %.0f doc bytes/s each, "
                     "%.1f updates/s each\n",
                     players, lobbies.size(),
                     static_cast<double>(lobbyTally.requests - lobbyRequests0) / wall /
                         static_cast<double>(lobbies.size()),
                     static_cast<double>(lobbyTally.bytes - lobbyBytes0) / wall /
                         static_cast<double>(lobbies.size()),
                     static_cast<double>(lobbyEvents - lobbyEvents0) / wall /
                         static_cast<double>(lobbies.size()));
        for (auto& l : lobbies)
            for (auto& [ref, id] : l.listeners)
                ref.removeListener(id);
        lobbies.clear();
    }
    // Expected deliveries: every press to every other member of its room.
    long expected = 0;
    for (int r = 0; r < rooms; ++r) {
        long inRoom = std::count_if(members.begin(), members.end(),
                                    [r](const auto& m) { return m->room == r; });
        long typed = 0;
        for (auto& m : members)
            if (m->room == r)
                typed += m->typed;
        expected += typed * (inRoom - 1);
    }
    std::vector<double> ms;
    {
        std::lock_guard lock(step.mutex);
        ms = step.delaysMs;
    }
    std::sort(ms.begin(), ms.end());
    auto pct = [&](double p) {
        return ms.empty() ? 0.0
                          : ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * ms.size()))];
    };
    const long missing = expected - static_cast<long>(ms.size());
    std::fprintf(stderr,
                 "N = %d: %ld presses, %ld refused for a newer revision, %ld taken by too few "
                 "copies, %ld merges\n",
                 players, presses, tally.conflicts.load(), tally.accepted.load(),
                 tally.merges.load());
    std::printf(
        "| %5d | %4d | %4.1f s | %8.1f | %8.1f | %8.1f | %7.1f | %7.1f | %8.1f | %5.2f | %5.2f | "
        "%7.0f | %8.0f | %5.0f%% | %5s | %6.1f | %ld+%ld |\n",
        players, rooms, o.interval, pct(0.5), pct(0.99), ms.empty() ? 0.0 : ms.back(),
        static_cast<double>(step.writes) / wall, static_cast<double>(step.reads) / wall,
        static_cast<double>(requests) / wall,
        presses ? static_cast<double>(requests) / static_cast<double>(presses) : 0.0,
        presses ? static_cast<double>(storeReads) / static_cast<double>(presses) : 0.0,
        presses ? static_cast<double>(bytes) / static_cast<double>(presses) : 0.0,
        presses ? io / static_cast<double>(presses) : 0.0, 100.0 * cpu / wall,
        serverKnown ? (std::to_string(static_cast<int>(100.0 * server / wall)) + "%").c_str() : "-",
        presses ? 1000.0 * server / static_cast<double>(presses) : 0.0, step.errors.load(),
        std::max(0L, missing));
    std::fflush(stdout);
    members.clear();
    if (expected > 0 && ms.empty()) {
        std::fprintf(stderr, "no key press reached another member\n");
        return Outcome::Broken;
    }
    return pct(0.99) <= 100.0 ? Outcome::Fast : Outcome::Slow;
}

// Turns "10,50" into 10 and 50. An item that does not start with a number makes std::stoi throw,
// an empty one included.
std::vector<int> parseList(const std::string& text) {
    std::vector<int> out;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        out.push_back(std::stoi(item));
    return out;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--db") {
            std::istringstream in(value);
            for (std::string url; in >> url;)
                o.addresses.push_back(url);
        } else if (key == "--players")
            o.players = parseList(value);
        else if (key == "--per-room")
            o.perRoom = std::stoi(value);
        else if (key == "--interval")
            o.interval = std::stod(value);
        else if (key == "--seconds")
            o.seconds = std::stod(value);
        else if (key == "--spread")
            o.spread = std::stoi(value);
        else if (key == "--lobbies")
            o.lobbies = std::stoi(value);
        else if (key == "--server-pid")
            o.serverPids = parseList(value);
        else {
            std::fprintf(stderr, "unknown option %s\n", key.c_str());
            return 2;
        }
    }
    if (o.addresses.empty() || o.perRoom < 2 || o.interval <= 0) {
        std::fprintf(stderr,
                     "usage: room_load --db URL [--players 10,50,100] [--per-room 10] "
                     "[--interval 2] [--seconds 20] [--server-pid PID[,PID...]] [--lobbies K]\n");
        return 2;
    }
    log::setEcho(false);
    std::printf("| N | M | rate | p50 ms | p99 ms | max ms | writes/s | reads/s | requests/s | "
                "requests/press | reads/press | doc bytes/press | server bytes/press | client CPU "
                "| server CPU | server CPU ms/press | errors+missing |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    int stepNo = 0;
    for (int n : o.players) {
        const Outcome outcome = runStep(o, n, stepNo++);
        if (outcome == Outcome::Broken) {
            std::printf("the step at N = %d could not run (the reason is above)\n", n);
            return 1;
        }
        if (outcome == Outcome::Slow) {
            std::printf("p99 passed 100 ms at N = %d\n", n);
            break;
        }
    }
    return 0;
}
