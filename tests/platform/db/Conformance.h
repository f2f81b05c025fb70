// The store conformance suite: the tree rules and listener semantics that
// every store must hold, written once and run against each store.
//
// A backend is a class with
//   Status setUp();                    // fresh, empty data for one test;
//                                      // Status::missing(why) = store unavailable
//   std::unique_ptr<chabaka::db::Store> connect(); // one more client on that data
// Use it with
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, DbConformance, ::testing::Types<Backend>);
// An unavailable store skips the suite, except under CHABAKA_CI=1 where it fails.
#pragma once

#include "platform/db/CouchStore.h"
#include "platform/db/Database.h"
#include "platform/device/Log.h"
#include "support/FeedCounter.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace chabaka::db::test {

using nlohmann::json;
using namespace std::chrono_literals;

// Collects listener events from the worker thread for the test thread.
class Events {
public:
    void push(std::string e) {
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back(std::move(e));
        }
        m_cv.notify_all();
    }
    ValueListener value(std::string tag = "") {
        return [this, tag](const DataSnapshot& s) { push(tag + s.rawJson()); };
    }
    ChildListener child(std::string tag = "") {
        return [this, tag](const DataSnapshot& s) { push(tag + s.key() + "=" + s.rawJson()); };
    }
    // Waits until at least `n` events arrived (false after the timeout, long
    // enough for a busy two-core machine).
    bool waitFor(std::size_t n, std::chrono::milliseconds timeout = 30s) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout, [&] { return m_events.size() >= n; });
    }
    // Waits until the last event is `e`.
    bool waitForLast(const std::string& e, std::chrono::milliseconds timeout = 30s) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, timeout,
                             [&] { return !m_events.empty() && m_events.back() == e; });
    }
    std::vector<std::string> all() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_events;
};

template <typename Backend> class DbConformance : public ::testing::Test {
protected:
    void SetUp() override {
        Status s = m_backend.setUp();
        if (!s) {
            const char* ci = std::getenv("CHABAKA_CI");
            if (s.isMissing() && !(ci && std::string(ci) == "1"))
                GTEST_SKIP() << s.error();
            FAIL() << s.error();
        }
        m_a = Database::open(std::make_unique<FeedCounter>(m_backend.connect(), m_fedA));
        m_b = Database::open(std::make_unique<FeedCounter>(m_backend.connect(), m_fedB));
        m_probe = m_backend.connect();
    }
    void TearDown() override {
        m_a.reset();
        m_b.reset();
    }

    // Both clients' feeds have brought `docs` as they stand and both clients
    // have handled it: an event heard after this is one too many.
    void settled(const std::vector<std::string>& docs) {
        EXPECT_TRUE(fedUpTo(*m_a, *m_fedA, *m_probe, docs)) << "the first client's feed lags";
        EXPECT_TRUE(fedUpTo(*m_b, *m_fedB, *m_probe, docs)) << "the second client's feed lags";
    }

    // Listener sinks live until the clients are gone.
    Events& events() { return m_events.emplace_back(); }
    Database& a() { return *m_a; }
    Database& b() { return *m_b; }
    // For tests that need more than two clients. The caller owns the result and has to drop it
    // within the test body, before the fixture's sinks and backend go.
    std::unique_ptr<Database> client() { return Database::open(m_backend.connect()); }

    std::string raw(Database& db, std::string_view path) {
        auto snap = db.reference(path).getNow();
        EXPECT_TRUE(snap.ok()) << snap.error();
        return snap ? snap->rawJson() : "<error>";
    }
    // What another client reads once the write reached the copy it asks: on
    // a cluster, a listing comes from one copy of each shard, which may be a
    // moment behind the quorum that took the write.
    void expectReads(Database& db, std::string_view path, const std::string& expected) {
        const auto until = std::chrono::steady_clock::now() + 5s;
        for (;;) {
            auto snap = db.reference(path).getNow();
            ASSERT_TRUE(snap.ok()) << snap.error();
            if (snap->rawJson() == expected || std::chrono::steady_clock::now() >= until) {
                EXPECT_EQ(snap->rawJson(), expected) << "read of " << path;
                EXPECT_EQ(snap->exists(), expected != "null") << "read of " << path;
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
    }
    std::size_t childrenOnceSettled(Database& db, std::string_view path, std::size_t expected) {
        const auto until = std::chrono::steady_clock::now() + 5s;
        for (;;) {
            auto snap = db.reference(path).getNow();
            EXPECT_TRUE(snap.ok()) << snap.error();
            const std::size_t got = snap ? snap->childrenCount() : 0;
            if (got == expected || std::chrono::steady_clock::now() >= until)
                return got;
            std::this_thread::sleep_for(50ms);
        }
    }
    void set(Database& db, std::string_view path, std::string_view jsonText) {
        Status s = db.reference(path).setRawJsonNow(jsonText);
        ASSERT_TRUE(s.ok()) << s.error();
    }

    Backend m_backend;
    std::deque<Events> m_events;
    std::shared_ptr<FeedCounter::Tally> m_fedA = std::make_shared<FeedCounter::Tally>(),
                                        m_fedB = std::make_shared<FeedCounter::Tally>();
    std::unique_ptr<Store> m_probe; // reads the store as it is, outside both clients
    std::unique_ptr<Database> m_a, m_b;
    chabaka::test::Watchdog m_watchdog{120};
};

// The tests are templates over Backend, which is why their bodies reach fixture members through
// this->. Each test also has to be named in the registration list at the end of the header.
TYPED_TEST_SUITE_P(DbConformance);

// Arrays read back by the key rule, empties vanish, both inside one
// document (deep path) and across documents (shallow path).
TYPED_TEST_P(DbConformance, ArraysAndEmptiesReadBackByTheRule) {
    struct Case {
        const char* written;
        const char* read;
    };
    const Case cases[] = {
        {R"({"0":"a","3":"b"})", R"(["a",null,null,"b"])"},
        {R"({"0":"a","4":"b"})", R"({"0":"a","4":"b"})"},
        {R"({"2":"x"})", R"({"2":"x"})"},
        {R"({"01":"x"})", R"({"01":"x"})"},
        {R"({"-1":"x"})", R"({"-1":"x"})"},
        {R"({"1":"x"})", R"([null,"x"])"},
        {R"([1,null,3])", R"([1,null,3])"},
        {R"([[],{},null])", "null"},
        {R"({"a":[],"b":{},"c":{"d":null},"e":1})", R"({"e":1})"},
        {R"({"n":[{"k":true},{"k":false}]})", R"({"n":[{"k":true},{"k":false}]})"},
        {"[]", "null"},
        {"{}", "null"},
        {"null", "null"},
        {R"("text")", R"("text")"},
        {"-12.5", "-12.5"},
    };
    for (const char* base : {"t/shallow", "t/deep/doc/node"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(base) + " <- " + c.written);
            this->set(this->a(), base, R"({"old":1})");
            this->set(this->a(), base, c.written);
            this->expectReads(this->b(), base, c.read);
        }
    }
}

TYPED_TEST_P(DbConformance, RemovingTheLastChildRemovesTheParents) {
    // Inside a document.
    this->set(this->a(), "t/r/doc", R"({"x":{"y":1},"z":2})");
    ASSERT_TRUE(this->a().reference("t/r/doc/x/y").removeNow().ok());
    this->expectReads(this->b(), "t/r/doc", R"({"z":2})");
    ASSERT_TRUE(this->a().reference("t/r/doc/z").setRawJsonNow("{}").ok());
    this->expectReads(this->b(), "t/r/doc", "null");
    // Across documents: the last document under t/r goes, so do t/r and t.
    this->expectReads(this->b(), "t/r", "null");
    this->expectReads(this->b(), "t", "null");
    // A scalar replaced by a deeper node, and back.
    this->set(this->a(), "t/s", "5");
    this->set(this->a(), "t/s/doc/k", "1");
    this->expectReads(this->b(), "t", R"({"s":{"doc":{"k":1}}})");
    this->set(this->a(), "t/s", "6");
    this->expectReads(this->b(), "t", R"({"s":6})");
}

TYPED_TEST_P(DbConformance, BadPathsAndKeysAreRefusedWithNothingWritten) {
    const std::string deep = [] {
        std::string p = "t";
        for (int i = 0; i < 32; ++i)
            p += "/k";
        return p; // 33 segments
    }();
    const std::string longKey(769, 'k');
    for (std::string path : {std::string("t/a.b"), std::string("t/a$"), std::string("t/#"),
                             std::string("t/[x]"), std::string("t/x]"), std::string("t/\x01"),
                             std::string("t/\x7f"), std::string("t/.."), "t/" + longKey, deep}) {
        SCOPED_TRACE(path);
        Status s = this->a().reference(path).setRawJsonNow("1");
        EXPECT_FALSE(s.ok());
        EXPECT_FALSE(this->a().reference(path).getNow().ok());
    }
    for (const char* value :
         {R"({"ok":1,"bad.key":2})", R"({"ok":{"x/y":1}})", R"([{"$":1}])", "{not json"}) {
        SCOPED_TRACE(value);
        Status s = this->a().reference("t/v").setRawJsonNow(value);
        EXPECT_FALSE(s.ok());
    }
    // Through the asynchronous form: the handler hears of it on the worker.
    std::promise<Status> done;
    this->a().reference("t/v").setRawJsonValue(R"({"a#":1})",
                                               [&](const Status& s) { done.set_value(s); });
    EXPECT_FALSE(done.get_future().get().ok());
    this->expectReads(this->b(), "", "null");
}

TYPED_TEST_P(DbConformance, ChildrenComeInKeyOrder) {
    this->set(this->a(), "t/o",
              R"({"b":1,"10":1,"2":1,"-1":1,"007":1,"7":1,"2147483648":1,"a":1})");
    const std::vector<std::string> expected = {"-1", "2", "7", "007", "10", "2147483648", "a", "b"};
    std::vector<std::string> keys;
    // Another client's listing: once the copy it asks has the write.
    for (auto until = std::chrono::steady_clock::now() + 5s;
         keys != expected && std::chrono::steady_clock::now() < until;) {
        auto snap = this->b().reference("t/o").orderByKey().getNow();
        ASSERT_TRUE(snap.ok());
        keys.clear();
        for (const auto& c : snap->children())
            keys.push_back(c.key());
    }
    EXPECT_EQ(keys, expected);

    Events& events = this->events();
    this->b().reference("t/o").orderByKey().addChildAddedListener(events.child());
    ASSERT_TRUE(events.waitFor(expected.size()));
    std::vector<std::string> added;
    for (const auto& e : events.all())
        added.push_back(e.substr(0, e.find('=')));
    EXPECT_EQ(added, expected);
}

TYPED_TEST_P(DbConformance, ValueListenerFiresOnAttachAndOnRealChanges) {
    Events& mine = this->events();
    Events& theirs = this->events();
    this->a().reference("t/room/Game").addValueListener(mine.value());
    this->b().reference("t/room/Game").addValueListener(theirs.value());
    ASSERT_TRUE(mine.waitFor(1));
    ASSERT_TRUE(theirs.waitFor(1));
    EXPECT_EQ(mine.all().front(), "null"); // attached before the node exists

    this->set(this->a(), "t/room/Game", R"({"players":[{"Name":"x"}]})");
    this->set(this->a(), "t/room/Game", R"({"players":[{"Name":"x"}]})"); // same value
    this->set(this->a(), "t/room/Game/players/0/Name", R"("x")");         // same value
    this->set(this->a(), "t/room/Chat", R"({"Messages":["hi"]})");        // a sibling
    this->set(this->a(), "t/room/Game/players/1/Name", R"("y")");
    ASSERT_TRUE(this->a().reference("t/room").removeNow().ok());

    const std::vector<std::string> expected = {"null", R"({"players":[{"Name":"x"}]})",
                                               R"({"players":[{"Name":"x"},{"Name":"y"}]})",
                                               "null"};
    ASSERT_TRUE(mine.waitFor(expected.size()));
    ASSERT_TRUE(theirs.waitForLast("null"));
    this->settled({"t/room/Game"});
    EXPECT_EQ(mine.all(), expected);
    // Another client may see fewer intermediate states, never others or out of order.
    auto seen = theirs.all();
    std::size_t at = 0;
    for (const auto& e : seen) {
        while (at < expected.size() && expected[at] != e)
            ++at;
        EXPECT_LT(at, expected.size()) << "unexpected or out of order: " << e;
    }
}

TYPED_TEST_P(DbConformance, ChildAddedAndRemovedFollowTheChildren) {
    // Written b before a, while the added events below must come as a, then b: the initial
    // children follow key order, not the order of writing.
    this->set(this->a(), "L/b", R"({"Game":{"x":1}})");
    this->set(this->a(), "L/a", R"({"Game":{"x":1}})");
    Events& added = this->events();
    Events& removed = this->events();
    auto lobby = this->b().reference("L").orderByKey();
    lobby.addChildRemovedListener(removed.child("-"));
    lobby.addChildAddedListener(added.child("+"));
    ASSERT_TRUE(added.waitFor(2));
    EXPECT_EQ(added.all(),
              (std::vector<std::string>{R"(+a={"Game":{"x":1}})", R"(+b={"Game":{"x":1}})"}));

    // The child comes into being through a write two levels below it, and the event must carry the
    // whole child built from that leaf.
    this->set(this->a(), "L/c/Game/x", "2");
    ASSERT_TRUE(added.waitFor(3));
    EXPECT_EQ(added.all().back(), R"(+c={"Game":{"x":2}})");

    ASSERT_TRUE(this->a().reference("L/a").removeNow().ok()); // removed itself
    ASSERT_TRUE(removed.waitFor(1));
    EXPECT_EQ(removed.all().back(), R"(-a={"Game":{"x":1}})");
    // Nothing names L/b here, yet removing its only leaf makes it vanish. The event carries the
    // last value it had before that.
    ASSERT_TRUE(this->a().reference("L/b/Game/x").removeNow().ok()); // lost its last child
    ASSERT_TRUE(removed.waitFor(2));
    EXPECT_EQ(removed.all().back(), R"(-b={"Game":{"x":1}})");
    // Only c is left under L by now, so replacing L yields one removal and one addition. The
    // totals become three removed (a, b, c) and four added (a, b, c, d).
    this->set(this->a(), "L", R"({"d":{"Game":{"x":3}}})"); // by an ancestor's write
    ASSERT_TRUE(removed.waitFor(3));
    ASSERT_TRUE(added.waitFor(4));
    EXPECT_EQ(removed.all().back(), R"(-c={"Game":{"x":2}})");
    EXPECT_EQ(added.all().back(), R"(+d={"Game":{"x":3}})");
}

// Changes inside a child (its documents written, one added) fire nothing on
// the child listeners, yet child-removed later hands the writer's client the
// latest value.
TYPED_TEST_P(DbConformance, ChildRemovedHandsOverTheLatestValueAfterChangesInside) {
    this->set(this->a(), "L/r/Game", R"({"x":1})");
    Events& mineAdded = this->events();
    Events& mineRemoved = this->events();
    Events& theirsAdded = this->events();
    Events& theirsRemoved = this->events();
    auto mine = this->a().reference("L");
    auto theirs = this->b().reference("L");
    mine.addChildAddedListener(mineAdded.child("+"));
    mine.addChildRemovedListener(mineRemoved.child("-"));
    theirs.addChildAddedListener(theirsAdded.child("+"));
    theirs.addChildRemovedListener(theirsRemoved.child("-"));
    // Both clients must know r before it changes, or the first added event could already hold a
    // later value and the counts below would prove nothing.
    ASSERT_TRUE(mineAdded.waitFor(1) && theirsAdded.waitFor(1));
    this->set(this->a(), "L/r/Game/x", "2");
    this->set(this->a(), "L/r/Chat", R"({"m":1})");
    this->set(this->a(), "L/r/Game/y", "3");
    ASSERT_TRUE(this->a().reference("L/r").removeNow().ok());
    // Holds the results of all the writes above: x raised to 2, y added, and Chat from a second
    // document. Object keys come out sorted, so Chat stands before Game.
    const std::string gone = R"(-r={"Chat":{"m":1},"Game":{"x":2,"y":3}})";
    ASSERT_TRUE(mineRemoved.waitForLast(gone))
        << (mineRemoved.all().empty() ? "" : mineRemoved.all().back());
    // Another client may get a quick succession as fewer steps: the removal
    // comes once, with a value it saw.
    ASSERT_TRUE(theirsRemoved.waitFor(1));
    // A search limited to position 0 is a starts-with test. The value after it is left open
    // because the second client may have skipped steps.
    EXPECT_EQ(theirsRemoved.all().front().rfind("-r=", 0), 0u);
    // The three inner writes must not be reported as r being added anew, nor as a removal followed
    // by an addition.
    EXPECT_EQ(mineAdded.all().size(), 1u);
    EXPECT_EQ(theirsAdded.all().size(), 1u);
    EXPECT_EQ(mineRemoved.all().size(), 1u);
}

TYPED_TEST_P(DbConformance, RemovedListenerIsNotCalledAgain) {
    Events& events = this->events();
    auto ref = this->a().reference("t/n");
    ListenerId id = ref.addValueListener(events.value());
    ASSERT_TRUE(events.waitFor(1));
    ref.removeListener(id);
    this->set(this->a(), "t/n", "1");
    // Its feed closed with it: what the write brings has run after this.
    this->a().flush();
    EXPECT_EQ(events.all().size(), 1u);
}

TYPED_TEST_P(DbConformance, OneClientsWritesArriveInOrder) {
    Events& mine = this->events();
    Events& theirs = this->events();
    this->a().reference("t/seq/doc/v").addValueListener(mine.value());
    this->b().reference("t/seq/doc/v").addValueListener(theirs.value());
    ASSERT_TRUE(mine.waitFor(1) && theirs.waitFor(1));
    constexpr int kWrites = 40;
    // The loop does not look at a result before issuing the next write, so writes can queue up and
    // their order rests on the client.
    for (int i = 1; i <= kWrites; ++i)
        this->a().reference("t/seq/doc/v").setValue(i);
    // Forty round trips: slow under a sanitizer on a busy machine.
    ASSERT_TRUE(mine.waitForLast(std::to_string(kWrites), 30s));
    ASSERT_TRUE(theirs.waitForLast(std::to_string(kWrites), 30s));
    auto own = mine.all();
    // Entry 0 is the null from attaching, so entry i holds the value i and the size is 41.
    ASSERT_EQ(own.size(), kWrites + 1u); // the writer's own listener sees every write
    for (int i = 1; i <= kWrites; ++i)
        EXPECT_EQ(own[i], std::to_string(i));
    int last = 0;
    for (const auto& e : theirs.all()) {
        if (e == "null")
            continue;
        // Values must rise strictly but may leave gaps: 1, 5, 40 passes, while 5, 3 fails. The
        // initial null is skipped above because stoi would throw on it.
        EXPECT_GT(std::stoi(e), last);
        last = std::stoi(e);
    }
}

// Two members writing their own entries at the same moment both survive.
TYPED_TEST_P(DbConformance, ConcurrentEntryWritesBothSurvive) {
    this->set(this->a(), "L/r/Game", R"({"roomInfo":{"Name":"r"}})");
    constexpr int kRounds = 25;
    // Each thread writes its own index, but both entries lie in the one document L/r/Game. A
    // client that wrote the document back from an outdated copy would erase the other's entry.
    auto writer = [&](Database& db, int index) {
        for (int i = 1; i <= kRounds; ++i) {
            Status s = db.reference("L/r/Game/players/" + std::to_string(index))
                           .setNow(json{{"Name", "p" + std::to_string(index)}, {"N", i}});
            EXPECT_TRUE(s.ok()) << s.error();
        }
    };
    std::thread t0(writer, std::ref(this->a()), 0);
    std::thread t1(writer, std::ref(this->b()), 1);
    t0.join();
    t1.join();
    // Both threads are joined, so each entry must hold round 25. The entries 0 and 1 read back as
    // an array, and roomInfo must have survived too.
    EXPECT_EQ(this->raw(this->a(), "L/r/Game"),
              R"({"players":[{"N":25,"Name":"p0"},{"N":25,"Name":"p1"}],"roomInfo":{"Name":"r"}})");
}

// A whole-document write and a write below it end in one order or the other.
TYPED_TEST_P(DbConformance, WholeAndPartWritesNeverMix) {
    constexpr int kRounds = 25;
    // Set from both threads and checked after the joins, so a refused write is reported once
    // instead of in each round.
    std::atomic<bool> failed{false};
    std::thread whole([&] {
        for (int i = 0; i < kRounds; ++i)
            if (!this->a().reference("L/r/Game").setNow(json{{"v", i}, {"w", i}}).ok())
                failed = true;
    });
    std::thread part([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (!this->b().reference("L/r/Game/sub").setNow(i).ok())
                failed = true;
            auto snap = this->b().reference("L/r/Game").getNow();
            // The part write may come first and create a document that holds only sub, so v can be
            // absent. Once present, v and w were written together with one number, and unequal
            // values would mean a mix of two writes.
            if (snap && snap->child("v").exists()) {
                EXPECT_EQ(snap->child("v").rawJson(), snap->child("w").rawJson());
            }
        }
    });
    whole.join();
    part.join();
    EXPECT_FALSE(failed);
    auto final = this->a().reference("L/r/Game").getNow();
    ASSERT_TRUE(final.ok());
    // The part writes leave v and w alone, so the last whole write, with 24, must show. Whether
    // sub is still there depends on which thread finished last, so it is not checked.
    EXPECT_EQ(final->child("v").rawJson(), std::to_string(kRounds - 1));
    EXPECT_EQ(final->child("w").rawJson(), std::to_string(kRounds - 1));
}

// Keys are data: quotes, wildcards, unicode and long names change nothing else.
TYPED_TEST_P(DbConformance, HostileKeysAreJustKeys) {
    const std::string keys[] = {
        "it's",
        "a\"b",
        "100%",
        "a",
        "a%",
        "_",
        "a_",
        "a b",
        "a0",
        "ab",
        "x'); DROP TABLE documents;--",
        "\\",
        "غرفة",
        "😀",
        std::string(768, 'z'),
        "a?b=1&c",
        "%2F",
        "*",
    };
    for (const std::string& k : keys) {
        SCOPED_TRACE(k);
        this->set(this->a(), "t/" + k, json(k).dump());
        this->set(this->a(), "L/" + k + "/Game", json{{"k", k}}.dump());
    }
    for (const std::string& k : keys) {
        SCOPED_TRACE(k);
        this->expectReads(this->b(), "t/" + k, json(k).dump());
        const std::string expected = json{{"Game", {{"k", k}}}}.dump();
        this->expectReads(this->b(), "L/" + k, expected);
    }
    EXPECT_EQ(this->childrenOnceSettled(this->b(), "t", std::size(keys)), std::size(keys));
    ASSERT_TRUE(this->a().reference("L/a").removeNow().ok()); // not a prefix of the others
    ASSERT_TRUE(this->a().reference("L/a%").removeNow().ok());
    EXPECT_EQ(this->childrenOnceSettled(this->b(), "L", std::size(keys) - 2), std::size(keys) - 2);
}

TYPED_TEST_P(DbConformance, ListenerSeesAnotherClientsWrites) {
    Events& events = this->events();
    this->b().reference("Lobby5/room/Chat").addValueListener(events.value());
    ASSERT_TRUE(events.waitFor(1));
    this->set(this->a(), "Lobby5/room/Chat", R"({"Messages":["a_hi"]})");
    EXPECT_TRUE(events.waitForLast(R"({"Messages":["a_hi"]})"));
    // An empty object written at the top removes what lies below it, and the listener two levels
    // down has to report null.
    this->set(this->a(), "Lobby5", "{}");
    EXPECT_TRUE(events.waitForLast("null"));
}

// A listener below document depth is fed its own document's changes only,
// not those of the other documents of its top-level node.
TYPED_TEST_P(DbConformance, DeepListenerIsFedOnlyItsOwnDocument) {
    auto tally = std::make_shared<FeedCounter::Tally>();
    // Only this client's store is wrapped. The writes below go through client a and its own
    // connection, so the tally shows what the watcher receives and nothing else.
    auto watcher = Database::open(std::make_unique<FeedCounter>(this->m_backend.connect(), tally));
    Events& events = this->events();
    watcher->reference("t/r1/Game/players").addValueListener(events.value());
    ASSERT_TRUE(events.waitFor(1));

    this->set(this->a(), "t/r2/Game", R"({"players":["other room"]})");
    // Same room but another document, so filtering by room instead of by document would let this
    // id through.
    this->set(this->a(), "t/r1/Chat", R"({"Messages":["hi"]})");
    this->set(this->a(), "t/s", "5"); // a scalar document of its own
    this->set(this->a(), "t/r1/Game/players", R"(["p0"])");
    // The feed keeps commit order: an unwatched id would have come first.
    ASSERT_TRUE(events.waitForLast(R"(["p0"])"));
    // This does reach the feed, because the listener's node shares the document with roomInfo, but
    // it leaves players unchanged and so should not alter the listener's value.
    this->set(this->a(), "t/r1/Game/roomInfo", R"({"Name":"r1"})"); // same document
    this->set(this->a(), "t/r1/Game/players/1", R"("p1")");
    ASSERT_TRUE(events.waitForLast(R"(["p0","p1"])"));

    // Ids may repeat, one for each delivered change. The check is that no other document appears
    // and that the list is not empty, since an empty one would pass the loop without proving
    // anything.
    const auto fed = tally->all();
    EXPECT_FALSE(fed.empty());
    for (const auto& id : fed)
        EXPECT_EQ(id, "t/r1/Game");
    watcher.reset();
}

// Listeners coming and going on one top-level node change what its feed
// watches; the others keep hearing their changes, also one made meanwhile.
TYPED_TEST_P(DbConformance, ListenersComingAndGoingKeepTheOthersFed) {
    auto& b = this->b();
    Events& first = this->events();
    Events& second = this->events();
    Events& whole = this->events();
    ListenerId firstId = b.reference("t/r1/Game").addValueListener(first.value());
    ASSERT_TRUE(first.waitFor(1));
    this->set(this->a(), "t/r1/Game", R"({"v":1})");
    ASSERT_TRUE(first.waitForLast(R"({"v":1})"));

    // Written while the second listener widens the feed.
    this->a().reference("t/r1/Game/v").setValue(2);
    // The preceding write of 2 may be committed before, during or after this change of the feed.
    // In each case the first listener has to end up with it.
    ListenerId secondId = b.reference("t/r2/Game").addValueListener(second.value());
    ASSERT_TRUE(first.waitForLast(R"({"v":2})"));
    ASSERT_TRUE(second.waitFor(1));
    this->set(this->a(), "t/r2/Game", R"({"v":1})");
    this->set(this->a(), "t/r1/Game/v", "3");
    EXPECT_TRUE(second.waitForLast(R"({"v":1})"));
    EXPECT_TRUE(first.waitForLast(R"({"v":3})"));

    // A listener above document depth needs the whole node, and back.
    ListenerId wholeId = b.reference("t").addValueListener(whole.value());
    ASSERT_TRUE(whole.waitFor(1));
    // The listener on t/r1/Game must go on working while the feed covers the whole of t, so both
    // listeners are checked against the same writes.
    this->set(this->a(), "t/r1/Game/v", "4");
    this->set(this->a(), "t/s", "1");
    EXPECT_TRUE(first.waitForLast(R"({"v":4})"));
    EXPECT_TRUE(whole.waitForLast(R"({"r1":{"Game":{"v":4}},"r2":{"Game":{"v":1}},"s":1})"));
    b.reference("t").removeListener(wholeId);
    // The reference is t although the listener was attached at t/r2/Game: the id selects the
    // listener, not the path of the reference.
    b.reference("t").removeListener(secondId);
    this->a().reference("t/r2/Game/v").setValue(2);
    this->a().reference("t/r1/Game/v").setValue(5);
    EXPECT_TRUE(first.waitForLast(R"({"v":5})"));

    // With none left the feed closes; a new listener starts afresh.
    b.reference("t").removeListener(firstId);
    b.flush();
    // Written while client b listens to nothing. A new listener must therefore end up with 6 and
    // not with the 5 left over from the closed feed.
    this->set(this->a(), "t/r1/Game/v", "6");
    Events& again = this->events();
    b.reference("t/r1/Game").addValueListener(again.value());
    ASSERT_TRUE(again.waitForLast(R"({"v":6})"));
    this->set(this->a(), "t/r1/Game/v", "7");
    EXPECT_TRUE(again.waitForLast(R"({"v":7})"));
    // Null from attaching and {"v":1}. The later write of 2 to its node came after its removal and
    // must not appear.
    EXPECT_EQ(second.all().size(), 2u);
}

// A client in a room follows its "Game" and "Chat" as the room controller
// does: its feed brings no row of another room. Moving to a second room, it
// hears the second room, a write made during the move included, and never
// the first again.
TYPED_TEST_P(DbConformance, AClientMovingToAnotherRoomNeverHearsTheFirstAgain) {
    auto tally = std::make_shared<FeedCounter::Tally>();
    auto player = Database::open(std::make_unique<FeedCounter>(this->m_backend.connect(), tally));
    struct Room {
        Events* game;
        Events* chat;
        ListenerId gameId, chatId;
    };
    auto enter = [&](const std::string& room) {
        Room r{&this->events(), &this->events(), {}, {}};
        r.gameId = player->reference("Lobby5/" + room + "/Game").addValueListener(r.game->value());
        r.chatId = player->reference("Lobby5/" + room + "/Chat").addValueListener(r.chat->value());
        return r;
    };
    auto leave = [&](const std::string& room, const Room& r) {
        player->reference("Lobby5/" + room + "/Game").removeListener(r.gameId);
        player->reference("Lobby5/" + room + "/Chat").removeListener(r.chatId);
    };
    auto fedIds = [&] {
        const auto all = tally->all();
        return std::set<std::string>(all.begin(), all.end());
    };
    // On CouchDB the rooms are spread over buckets: A and B lie in two, and
    // each has a neighbour in its own, heard no more than a room elsewhere.
    auto neighbourOf = [](const std::string& room) {
        for (int i = 0;; ++i)
            if (const std::string other = room + std::to_string(i);
                db::couchBucketOf(other) == db::couchBucketOf(room))
                return other;
    };
    const std::string nearA = neighbourOf("A"), nearB = neighbourOf("B");
    this->set(this->a(), "Lobby5/B/Game", R"({"n":0})");
    Room first = enter("A");
    ASSERT_TRUE(first.game->waitFor(1));
    ASSERT_TRUE(first.chat->waitFor(1));

    this->set(this->a(), "Lobby5/B/Game", R"({"n":1})");
    this->set(this->a(), "Lobby5/B/Chat", R"({"Messages":["b"]})");
    this->set(this->a(), "Lobby5/" + nearA + "/Game", R"({"n":1})");
    this->set(this->a(), "Lobby5/A/Game", R"({"n":1})");
    ASSERT_TRUE(first.game->waitForLast(R"({"n":1})"));
    EXPECT_EQ(fedIds(), std::set<std::string>{"Lobby5/A/Game"});

    leave("A", first);
    this->a().reference("Lobby5/B/Game/n").setValue(2); // during the move
    Room second = enter("B");
    ASSERT_TRUE(second.game->waitForLast(R"({"n":2})"));
    ASSERT_TRUE(second.chat->waitFor(1));
    tally->clear();
    this->set(this->a(), "Lobby5/A/Game", R"({"n":2})");
    this->set(this->a(), "Lobby5/A/Chat", R"({"Messages":["a"]})");
    this->set(this->a(), "Lobby5/" + nearB + "/Game", R"({"n":1})");
    this->set(this->a(), "Lobby5/" + nearB + "/Chat", R"({"Messages":["x"]})");
    this->set(this->a(), "Lobby5/B/Chat", R"({"Messages":["b","c"]})");
    ASSERT_TRUE(second.chat->waitForLast(R"({"Messages":["b","c"]})"));
    player->flush();
    // The write made during the move may reach the feed only now.
    std::set<std::string> fed = fedIds();
    EXPECT_TRUE(fed.contains("Lobby5/B/Chat"));
    fed.erase("Lobby5/B/Game");
    EXPECT_EQ(fed, std::set<std::string>{"Lobby5/B/Chat"});
    EXPECT_EQ(first.game->all().back(), R"({"n":1})");
    EXPECT_EQ(first.chat->all().size(), 1u);
    player.reset();
}

// The merge of this test's list documents: every item of both, once.
inline nlohmann::json mergeItemLists(const nlohmann::ordered_json& kept,
                                     const nlohmann::ordered_json& other) {
    nlohmann::json out = kept;
    if (!other.is_object() || !other.contains("list") || !other["list"].is_array())
        return out;
    if (!out.is_object() || !out.contains("list") || !out["list"].is_array())
        return other;
    for (const nlohmann::json item : other["list"])
        if (std::find(out["list"].begin(), out["list"].end(), item) == out["list"].end())
            out["list"].push_back(item);
    return out;
}

// Clients appending to one list at once by transaction lose no item, and
// make none twice (on a cluster, through different nodes).
TYPED_TEST_P(DbConformance, ConcurrentTransactionsLoseNoAppend) {
    constexpr int kClients = 8, kAppends = 10;
    std::vector<std::unique_ptr<Database>> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.push_back(this->client());
        clients.back()->setConflictMerge("L/*/Game", mergeItemLists);
    }
    this->a().setConflictMerge("L/*/Game", mergeItemLists);
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&, c] {
            auto list = clients[c]->reference("L/r/Game/list");
            for (int i = 0; i < kAppends; ++i) {
                const std::string item = std::to_string(c) + "-" + std::to_string(i);
                auto outcome = list.runTransactionNow([&](const DataSnapshot& current) {
                    json items = current.exists() ? json(current.value()) : json::array();
                    items.push_back(item);
                    return TransactionResult::success(std::move(items));
                });
                EXPECT_TRUE(outcome.ok()) << outcome.error();
                EXPECT_TRUE(outcome && outcome->committed);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    std::multiset<std::string> expected;
    for (int c = 0; c < kClients; ++c)
        for (int i = 0; i < kAppends; ++i)
            expected.insert(std::to_string(c) + "-" + std::to_string(i));
    auto items = [&] {
        std::multiset<std::string> seen;
        Expected<DataSnapshot> list = this->a().reference("L/r/Game/list").getNow();
        EXPECT_TRUE(list.ok()) << list.error();
        if (list)
            for (const auto& item : list->value())
                seen.insert(item.get<std::string>());
        return seen;
    };
    // A cluster's copies may take a moment to agree.
    auto seen = items();
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         seen != expected && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        seen = items();
    }
    std::string missing, twice;
    for (const auto& e : expected)
        if (!seen.count(e))
            missing += e + " ";
    for (const auto& e : seen)
        if (seen.count(e) > 1)
            twice += e + " ";
    EXPECT_EQ(seen, expected) << "missing: " << missing << "; more than once: " << twice;
}

// What a transaction's function sees and what its result does to the node
// and its listeners: a commit fires once, an abort or a refusal not at all.
// A burst of transactions from one client, queued faster than the store
// answers, beside another client's: each runs on what the ones before it
// made, one refusing or failing leaves the others whole, and no append is
// lost or made twice.
TYPED_TEST_P(DbConformance, TransactionsQueuedBackToBackEachSeeTheOnesBefore) {
    constexpr int kEach = 30, kAbort = 10, kBad = 20;
    this->a().setConflictMerge("L/*/Game", mergeItemLists);
    this->b().setConflictMerge("L/*/Game", mergeItemLists);
    struct Told {
        Status error;
        bool committed = false;
        json value;
    };
    std::mutex mutex;
    std::map<std::string, Told> told;
    std::promise<void> all;
    const std::size_t expectedReplies = 2 * kEach;
    auto queue = [&](Database& db, const std::string& item, int kind) {
        db.reference("L/q/Game/list")
            .runTransaction(
                [item, kind](const DataSnapshot& current) {
                    if (kind == 1)
                        return TransactionResult::abort();
                    json items = current.exists() ? json(current.value()) : json::array();
                    items.push_back(kind == 2 ? json{{"bad.key", 1}} : json(item));
                    return TransactionResult::success(std::move(items));
                },
                [&, item](const Status& error, bool committed, const DataSnapshot& value) {
                    std::lock_guard lock(mutex);
                    told[item] = Told{error, committed, json(value.value())};
                    if (told.size() == expectedReplies)
                        all.set_value();
                });
    };
    std::thread other([&] {
        for (int i = 0; i < kEach; ++i)
            queue(this->b(), "b" + std::to_string(i), 0);
    });
    for (int i = 0; i < kEach; ++i)
        queue(this->a(), "a" + std::to_string(i), i == kAbort ? 1 : i == kBad ? 2 : 0);
    other.join();
    ASSERT_EQ(all.get_future().wait_for(60s), std::future_status::ready);

    std::multiset<std::string> expected;
    for (int i = 0; i < kEach; ++i) {
        const std::string a = "a" + std::to_string(i), b = "b" + std::to_string(i);
        SCOPED_TRACE(a);
        expected.insert(b);
        EXPECT_TRUE(told[b].error.ok() && told[b].committed) << told[b].error.error();
        if (i == kAbort) {
            EXPECT_TRUE(told[a].error.ok());
            EXPECT_FALSE(told[a].committed);
            continue;
        }
        if (i == kBad) {
            EXPECT_FALSE(told[a].error.ok());
            EXPECT_FALSE(told[a].committed);
            continue;
        }
        expected.insert(a);
        EXPECT_TRUE(told[a].error.ok()) << told[a].error.error();
        ASSERT_TRUE(told[a].committed);
        // What it committed ends with its own item, after every earlier one of a.
        const json& list = told[a].value;
        ASSERT_TRUE(list.is_array() && !list.empty());
        EXPECT_EQ(list.back(), a);
        std::vector<std::string> mine;
        for (const auto& item : list)
            if (item.get<std::string>().starts_with("a"))
                mine.push_back(item.get<std::string>());
        std::vector<std::string> before;
        for (int k = 0; k <= i; ++k)
            if (k != kAbort && k != kBad)
                before.push_back("a" + std::to_string(k));
        EXPECT_EQ(mine, before);
    }
    auto stored = [&] {
        std::multiset<std::string> seen;
        auto list = this->a().reference("L/q/Game/list").getNow();
        EXPECT_TRUE(list.ok()) << list.error();
        if (list)
            for (const auto& item : list->value())
                seen.insert(item.template get<std::string>());
        return seen;
    };
    auto seen = stored();
    for (auto end = std::chrono::steady_clock::now() + 10s;
         seen != expected && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(50ms);
        seen = stored();
    }
    EXPECT_EQ(seen, expected);
}

TYPED_TEST_P(DbConformance, TransactionSeesTheNodeAndWritesItsResult) {
    auto node = this->a().reference("L/r/Game/players");
    Events& events = this->events();
    this->b().reference("L/r/Game/players").addValueListener(events.value());
    Events& mine = this->events();
    node.addValueListener(mine.value());
    ASSERT_TRUE(events.waitFor(1) && mine.waitFor(1));

    int calls = 0;
    auto outcome = node.runTransactionNow([&](const DataSnapshot& current) {
        ++calls;
        EXPECT_FALSE(current.exists());
        EXPECT_EQ(current.key(), "players");
        return TransactionResult::success(json::array({{{"Name", "x"}}}));
    });
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_TRUE(outcome->committed);
    EXPECT_EQ(outcome->value.rawJson(), R"([{"Name":"x"}])");
    EXPECT_EQ(calls, 1);
    const std::string committed = R"([{"Name":"x"}])";
    ASSERT_TRUE(events.waitForLast(committed));

    // The asynchronous form sees the value in its read-back form; an abort
    // there writes nothing and reports what it saw.
    std::promise<std::tuple<bool, bool, std::string>> aborted;
    node.runTransaction(
        [&](const DataSnapshot& current) {
            EXPECT_EQ(current.value(), json::parse(committed));
            return TransactionResult::abort();
        },
        [&](const Status& error, bool done, const DataSnapshot& value) {
            aborted.set_value({error.ok(), done, value.rawJson()});
        });
    EXPECT_EQ(aborted.get_future().get(), std::make_tuple(true, false, committed));

    // Refused: a value with a bad key, and a path above document depth,
    // whose function never runs.
    auto bad = node.runTransactionNow([](const DataSnapshot&) {
        return TransactionResult::success(json{{"a.b", 1}});
    });
    EXPECT_FALSE(bad.ok());
    for (const char* path : {"L/r", "L", ""}) {
        SCOPED_TRACE(path);
        auto above = this->a().reference(path).runTransactionNow([&](const DataSnapshot&) {
            ADD_FAILURE() << "ran above document depth";
            return TransactionResult::success(1);
        });
        EXPECT_FALSE(above.ok());
        EXPECT_NE(above.error().find("inside one document"), std::string::npos) << above.error();
    }
    this->a().setOffline(true);
    EXPECT_FALSE(
        node.runTransactionNow([](const DataSnapshot&) { return TransactionResult::success(2); })
            .ok());
    this->a().setOffline(false);

    // Null removes the node, and with it its now empty document.
    outcome = node.runTransactionNow(
        [](const DataSnapshot&) { return TransactionResult::success(nullptr); });
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_TRUE(outcome->committed);
    EXPECT_FALSE(outcome->value.exists());
    this->expectReads(this->b(), "L", "null");
    ASSERT_TRUE(events.waitForLast("null"));

    this->settled({"L/r/Game"});
    const std::vector<std::string> expected = {"null", committed, "null"};
    EXPECT_EQ(mine.all(), expected);
    EXPECT_EQ(events.all(), expected);
}

// Listeners of a client on one top-level node (rooms, the lobby's children)
// share one feed, also as they come and go, and the feed carries what
// changed: another client's writes reach them with no read of the store.
TYPED_TEST_P(DbConformance, ManyListenersShareOneFeedThatCarriesTheDocuments) {
    auto tally = std::make_shared<FeedCounter::Tally>();
    auto watcher = Database::open(std::make_unique<FeedCounter>(this->m_backend.connect(), tally));
    constexpr int kRooms = 12;
    // Room 3 lives at t/r3/Game and is given the value {"n":3}, so an event delivered to the wrong
    // room shows by its number.
    auto game = [](int r) { return "t/r" + std::to_string(r) + "/Game"; };
    auto value = [](int r) { return R"({"n":)" + std::to_string(r) + "}"; };
    std::vector<Events*> rooms;
    std::vector<ListenerId> ids;
    for (int r = 0; r < kRooms; ++r) {
        rooms.push_back(&this->events());
        ids.push_back(watcher->reference(game(r)).addValueListener(rooms.back()->value()));
    }
    Events& lobby = this->events();
    // Watches the children of t itself, which lies above document depth, so the shared feed has to
    // serve it alongside the twelve single rooms.
    watcher->reference("t").addChildAddedListener(lobby.child("+"));
    for (Events* e : rooms)
        ASSERT_TRUE(e->waitFor(1));
    // Room 0 loses its listener and gets a new one while the feed is running; neither step may
    // open a second feed.
    watcher->reference(game(0)).removeListener(ids[0]);
    Events& again = this->events();
    watcher->reference(game(0)).addValueListener(again.value());
    ASSERT_TRUE(again.waitFor(1));
    watcher->flush();
    // Attaching may read the store, so the baseline is taken once the listeners have their first
    // values and the client is flushed.
    const int readsBefore = tally->reads;

    for (int r = 0; r < kRooms; ++r)
        this->set(this->a(), game(r), value(r));
    // Starts at 1 because the first listener of room 0 is gone; its successor is checked
    // separately below.
    for (int r = 1; r < kRooms; ++r)
        EXPECT_TRUE(rooms[static_cast<std::size_t>(r)]->waitForLast(value(r)));
    EXPECT_TRUE(again.waitForLast(value(0)));
    EXPECT_TRUE(lobby.waitFor(kRooms));
    watcher->flush();
    EXPECT_EQ(rooms[0]->all().size(), 1u); // removed before the writes
    // Counts from the opening of the watcher, so it covers the rooms, the lobby and the listener
    // that was attached again.
    EXPECT_EQ(tally->subscriptions, 1);
    // Twelve writes arrived with no further get or list, so the values must have come with the
    // feed itself.
    EXPECT_EQ(tally->reads, readsBefore);
    watcher.reset();
}

// A listener removed while another client's burst of writes arrives hears
// nothing after removeListener returns; its neighbour hears the burst out.
TYPED_TEST_P(DbConformance, ListenerRemovedMidBurstHearsNothingAfter) {
    auto ref = this->b().reference("t/r/Game/n");
    // Atomic because the callback runs on the client's worker while this thread sets the flag and
    // reads the counts.
    std::atomic<bool> removed{false};
    std::atomic<int> heard{0}, late{0};
    ListenerId id = ref.addValueListener([&](const DataSnapshot&) {
        if (removed)
            ++late;
        ++heard;
    });
    Events& other = this->events();
    ref.addValueListener(other.value());
    ASSERT_TRUE(other.waitFor(1));
    constexpr int kWrites = 150;
    for (int i = 1; i <= kWrites; ++i)
        this->a().reference("t/r/Game/n").setValue(json(i));
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Waits for three calls, the attach event and at least two from the burst, so that the removal
    // falls into running traffic. The deadline keeps the test from hanging if fewer arrive, since
    // values may be merged.
    while (heard < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ref.removeListener(id);
    // Set only after removeListener has returned, so a call that was still running during the
    // removal is not counted as late.
    removed = true;
    // Seeing 150 at the neighbour shows that the burst has been delivered to this client, so a
    // wrong late call would have had its chance to happen.
    EXPECT_TRUE(other.waitForLast(std::to_string(kWrites), 20s));
    this->b().flush();
    EXPECT_EQ(late, 0);
}

REGISTER_TYPED_TEST_SUITE_P(
    DbConformance, ArraysAndEmptiesReadBackByTheRule, RemovingTheLastChildRemovesTheParents,
    ChildRemovedHandsOverTheLatestValueAfterChangesInside,
    BadPathsAndKeysAreRefusedWithNothingWritten, ChildrenComeInKeyOrder,
    ValueListenerFiresOnAttachAndOnRealChanges, ChildAddedAndRemovedFollowTheChildren,
    RemovedListenerIsNotCalledAgain, OneClientsWritesArriveInOrder,
    ConcurrentEntryWritesBothSurvive, WholeAndPartWritesNeverMix, HostileKeysAreJustKeys,
    ListenerSeesAnotherClientsWrites, DeepListenerIsFedOnlyItsOwnDocument,
    ListenersComingAndGoingKeepTheOthersFed, AClientMovingToAnotherRoomNeverHearsTheFirstAgain,
    ConcurrentTransactionsLoseNoAppend, TransactionsQueuedBackToBackEachSeeTheOnesBefore,
    TransactionSeesTheNodeAndWritesItsResult, ManyListenersShareOneFeedThatCarriesTheDocuments,
    ListenerRemovedMidBurstHearsNothingAfter);

} // namespace chabaka::db::test
