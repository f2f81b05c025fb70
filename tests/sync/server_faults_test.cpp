// A server that fails the start-up loader in each way a server can: it
// answers 500, garbage, the right shapes with the wrong types, or nothing at
// all. The network itself is there (the probe answers). With the player's
// files on the device the game opens on them and changes none of them; a
// first start says it cannot load and offers a retry. Nothing crashes, hangs
// or is written over.
#include "ContentFixture.h"
#include "StartupFixture.h"

#include "core/LocalFiles.h"
#include "platform/db/CouchStore.h"
#include "platform/net/LocalServer.h"
#include "platform/ui/Text.h"
#include "sync/DataSaved_Loader.h"

#include <atomic>

namespace chabaka {
namespace {

namespace fs = std::filesystem;
using test::kDeviceId;
using test::LocalServer;
using test::makeContent;

// The order matters: faultName uses these values as indexes into its list of names.
enum class Fault { Status500, Garbage, WrongTypes, Nothing };

// Chooses the reply from the kind of fault and, for wrong types, from the request line alone, so
// that text in headers or body cannot affect the match. An empty result means that no reply is
// sent.
std::optional<std::string> faultyAnswer(Fault fault, const std::string& request) {
    const std::string line = request.substr(0, request.find("\r\n"));
    switch (fault) {
    case Fault::Status500:
        return LocalServer::status(500, R"({"error":"internal","reason":"boom"})");
    case Fault::Garbage:
        // The header promises JSON and the body breaks that promise, so the failure comes from
        // parsing and not from the status or the type.
        return LocalServer::ok("<html>\x01\x02 not json {", "application/json");
    case Fault::WrongTypes:
        // Everything in this case is valid JSON, so parsing succeeds and only the types are wrong.
        // Listings get a number for rows and an object for results.
        if (line.find("_all_docs") != std::string::npos ||
            line.find("_changes") != std::string::npos)
            return LocalServer::ok(R"({"rows":7,"results":{"id":1}})", "application/json");
        // A write is acknowledged with 201, but the revision is a list, so the status alone makes
        // it look accepted.
        if (line.rfind("PUT", 0) == 0)
            return LocalServer::status(201, R"({"ok":"yes","rev":[1]})");
        return LocalServer::ok(R"({"_rev":5,"value":{"levelInfos":3},"update_seq":[]})",
                               "application/json");
    case Fault::Nothing:
        return std::nullopt; // the connection stays silent
    }
    return std::nullopt;
}

// Runs the loader against a CouchDB-style server that fails in the way the parameter names, while
// a second server answers the probe normally. The loader therefore believes the network is up and
// has to cope with the database alone.
class ServerFaults : public test::StartupFixture, public ::testing::WithParamInterface<Fault> {
protected:
    ServerFaults()
        : server([this](const std::string& r) { return faultyAnswer(GetParam(), r); }),
          probe([](const std::string&) { return LocalServer::ok("up"); }) {
        db::CouchOptions options;
        // Kept short because a silent server is noticed only through a timeout, and the loader
        // must reach its outcome within the limit the tests wait for.
        options.connectTimeout = std::chrono::milliseconds(500);
        options.requestTimeout = std::chrono::milliseconds(800);
        options.heartbeat = std::chrono::milliseconds(300);
        auto store = db::makeCouchStore(server.url("/chabaka_"), {}, options);
        // GoogleTest's fatal assertions cannot be used in a constructor, so a store that cannot be
        // made is reported by throwing.
        if (!store)
            throw std::runtime_error(store.error());
        faulty = db::Database::open(std::move(*store));
        // Only a pointer is handed over; the fixture keeps ownership, and the database has to
        // outlive the scenes that use it.
        services.database = faulty.get();
        services.probeAddress = probe.url("/");
        engine->registerScene("Persistent", [this](Engine& e, Node& root) {
            buildPersistentScene(e, root, persistentSetup());
            // There is no account screen here, so the account is set by hand. This has to follow
            // the building of the persistent scene, which provides the instance.
            Persistent::instance()->account = Account{"Samira1", {}, kDeviceId, {}};
            Node& loaderNode = root.addChild("Loader");
            loader = &loaderNode.addComponent<DataSaved_Loader>(services);
            loader->Info = &root.addChild("Info").addComponent<ui::Text>();
            loader->retryButton = &root.addChild("Retry");
            // Hidden at first, so finding it active later proves that the loader turned it on.
            loader->retryButton->setActive(false);
        });
        engine->registerScene("Game", [](Engine&, Node& root) { root.addChild("Board"); });
    }
    ~ServerFaults() override {
        // The engine goes first because its scenes still use the database. Left to the default
        // order, the database, a member of this class, would be destroyed before the engine, which
        // belongs to the base.
        engine.reset();
        faulty.reset();
    }
    void start() {
        engine->loadScene("Persistent");
        engine->applyPending();
    }
    bool inGame() const { return engine->currentScene() == "Game"; }

    LocalServer server;
    LocalServer probe;
    std::unique_ptr<db::Database> faulty;
    DataSaved_Loader* loader = nullptr;
};

TEST_P(ServerFaults, TheGameOpensOnTheDevicesFilesAndChangesNoneOfThem) {
    const std::string progress = toJsonText(test::typedProgress());
    const std::string content = toJsonText(makeContent({3, 2}));
    ASSERT_TRUE(writeLocalFile(file("CharactersSaved.json"), progress));
    ASSERT_TRUE(writeLocalFile(file("Chabakat.json"), content));
    start();
    ASSERT_TRUE(runUntil([&] { return inGame(); }, 6000)) << loader->Info->text;
    Persistent::instance()->flushSaves();
    // The raw text is compared, not the parsed data, so even a rewrite with equal values but other
    // formatting would fail. A missing file reads as empty and fails too.
    EXPECT_EQ(readLocalFile(file("CharactersSaved.json"))->value_or(""), progress);
    EXPECT_EQ(readLocalFile(file("Chabakat.json"))->value_or(""), content);
    EXPECT_EQ(Persistent::instance()->playerData, test::typedProgress());
    // Shows that an upload was tried and its failure noticed, so the game did not open merely by
    // leaving the server alone.
    EXPECT_TRUE(log::contains("DataSaved not uploaded"));
}

TEST_P(ServerFaults, AFirstStartSaysItCannotLoadAndOffersARetry) {
    start();
    // Opening the game also ends the wait, so that mistake is reported by the next check and not
    // as a timeout.
    ASSERT_TRUE(runUntil(
        [&] { return loader->Info->text == DataSaved_Loader::kLoadError || inGame(); }, 6000))
        << loader->Info->text;
    EXPECT_FALSE(inGame());
    EXPECT_TRUE(loader->retryButton->activeSelf());
    // A failed first start must not leave a progress file behind, or the next start would take it
    // for the player's own.
    EXPECT_FALSE(fs::exists(file("CharactersSaved.json")));
}

std::string faultName(const ::testing::TestParamInfo<Fault>& info) {
    // Must list the names in the order of the Fault values: WrongTypes has the value 2 and picks
    // the third entry.
    static const char* const kNames[] = {"Status500", "Garbage", "WrongTypes", "Nothing"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Replies, ServerFaults,
                         ::testing::Values(Fault::Status500, Fault::Garbage, Fault::WrongTypes,
                                           Fault::Nothing),
                         faultName);

} // namespace
} // namespace chabaka
