// The CouchDB server goes away in the middle of a run and comes back on the
// same data and port: calls fail to their handlers meanwhile, nothing hangs,
// and listeners pick up where they were.
#include "platform/db/CouchStore.h"
#include "platform/db/Database.h"
#include "platform/device/Log.h"

#include "platform/net/PouchServer.h"
#include "support/FeedCounter.h"
#include "support/TempDir.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace chabaka;
using namespace chabaka::db;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

class Values {
public:
    ValueListener listener() {
        return [this](const DataSnapshot& s) {
            std::lock_guard lock(m_mutex);
            m_last = s.rawJson();
            m_cv.notify_all();
        };
    }
    bool waitFor(const std::string& raw, std::chrono::seconds limit = 20s) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, limit, [&] { return m_last == raw; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::string m_last;
};

std::unique_ptr<Store> couchStore(const std::string& url) {
    CouchOptions options;
    options.connectTimeout = 1s;
    options.requestTimeout = 3s;
    options.heartbeat = 1s;
    options.retryMin = 50ms;
    options.retryMax = 400ms;
    auto store = makeCouchStore(url + "/fault_", {}, options);
    EXPECT_TRUE(store.ok()) << store.error();
    return store ? std::move(*store) : nullptr;
}

std::unique_ptr<Database> client(const std::string& url) {
    return Database::open(couchStore(url));
}

template <typename T> T await(std::future<T>& f) {
    EXPECT_EQ(f.wait_for(15s), std::future_status::ready) << "a handler never ran";
    return f.get();
}

} // namespace

TEST(CouchFault, ServerKilledMidRunAndBackAgain) {
    CHABAKA_NEED_COUCHDB(shared);
    chabaka::test::Watchdog dog(180);
    chabaka::test::TempDir dir;
    chabaka::test::PouchServer server;
    const std::string started = server.start(dir / "data");
    ASSERT_EQ(started, "");

    auto writer = client(server.url());
    auto reader = client(server.url());
    Values values;
    reader->reference("Lobby5/room/Game").addValueListener(values.listener());
    ASSERT_TRUE(values.waitFor("null"));
    ASSERT_TRUE(writer->reference("Lobby5/room/Game").setNow(json{{"n", 1}}).ok());
    ASSERT_TRUE(values.waitFor(R"({"n":1})"));

    log::clearCaptured();
    server.stop();

    // Every kind of call reports the failure to its handler.
    std::promise<Status> wrote;
    auto wroteF = wrote.get_future();
    writer->reference("Lobby5/room/Game/n").setValue(json(5), [&](const Status& s) {
        wrote.set_value(s);
    });
    EXPECT_FALSE(await(wroteF).ok());

    std::promise<bool> read;
    auto readF = read.get_future();
    writer->reference("Lobby5/room").getValue([&](const Expected<DataSnapshot>& s) {
        read.set_value(s.ok());
    });
    EXPECT_FALSE(await(readF));

    std::promise<Status> replaced;
    auto replacedF = replaced.get_future();
    writer->reference("Lobby5").setValue(json{{"r", {{"Game", 1}}}},
                                         [&](const Status& s) { replaced.set_value(s); });
    EXPECT_FALSE(await(replacedF).ok());

    std::promise<Status> removed;
    auto removedF = removed.get_future();
    writer->reference("Lobby5/room").removeValue([&](const Status& s) { removed.set_value(s); });
    EXPECT_FALSE(await(removedF).ok());

    // Back on the same data and port: the listener resumes from where it was.
    const std::string restarted = server.start(dir / "data", server.port());
    ASSERT_EQ(restarted, "");
    ASSERT_TRUE(writer->reference("Lobby5/room/Game").setNow(json{{"n", 2}}).ok());
    EXPECT_TRUE(values.waitFor(R"({"n":2})"));
    EXPECT_TRUE(log::contains("change feed of Lobby5 lost"));
    EXPECT_TRUE(log::contains("change feed of Lobby5 is back"));

    // And it keeps following later writes.
    ASSERT_TRUE(writer->reference("Lobby5/room/Game/n").setNow(json(3)).ok());
    EXPECT_TRUE(values.waitFor(R"({"n":3})"));
}

// The server stops between two runs of writes and comes back on the same data:
// the feed goes on from its last position, so every new room document comes
// exactly once and in order, and a counter's listener never steps back.
TEST(CouchFault, FeedResumesAfterRestartWithNoChangeLostOrRepeated) {
    CHABAKA_NEED_COUCHDB(shared);
    chabaka::test::Watchdog dog(180);
    chabaka::test::TempDir dir;
    chabaka::test::PouchServer server;
    ASSERT_EQ(server.start(dir / "data"), "");
    auto writer = client(server.url());
    auto fed = std::make_shared<db::test::FeedCounter::Tally>();
    auto reader =
        Database::open(std::make_unique<db::test::FeedCounter>(couchStore(server.url()), fed));

    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> added;
    std::vector<int> counts;
    reader->reference("Lobby5/room").addChildAddedListener([&](const DataSnapshot& c) {
        std::lock_guard lock(mutex);
        added.push_back(c.key());
        cv.notify_all();
    });
    reader->reference("Lobby5/counter/Game/n").addValueListener([&](const DataSnapshot& s) {
        std::lock_guard lock(mutex);
        if (s.exists())
            counts.push_back(s.value().get<int>());
        cv.notify_all();
    });
    auto write = [&](int i) {
        const std::string key = (i < 10 ? "m0" : "m") + std::to_string(i);
        ASSERT_TRUE(writer->reference("Lobby5/room/" + key).setNow(json{{"n", i}}).ok());
        ASSERT_TRUE(writer->reference("Lobby5/counter/Game/n").setNow(json(i)).ok());
    };
    auto waitFor = [&](std::size_t n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 20s, [&] {
            return added.size() >= n && !counts.empty() && counts.back() == static_cast<int>(n);
        });
    };
    for (int i = 1; i <= 10; ++i)
        write(i);
    ASSERT_TRUE(waitFor(10));

    server.stop();
    ASSERT_EQ(server.start(dir / "data", server.port()), "");
    for (int i = 11; i <= 20; ++i)
        write(i);
    ASSERT_TRUE(waitFor(20));
    // The feed brings changes in order: once it brought the last write, a
    // repeated one would have come too.
    auto probe = couchStore(server.url());
    ASSERT_TRUE(db::test::fedUpTo(*reader, *fed, *probe, {"Lobby5/counter/Game"}));

    std::lock_guard lock(mutex);
    std::vector<std::string> expected;
    for (int i = 1; i <= 20; ++i)
        expected.push_back((i < 10 ? "m0" : "m") + std::to_string(i));
    EXPECT_EQ(added, expected);
    EXPECT_EQ(std::adjacent_find(counts.begin(), counts.end(), std::greater_equal<>()),
              counts.end())
        << "the counter stepped back or repeated";
}
