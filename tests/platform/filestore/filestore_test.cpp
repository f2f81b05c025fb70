#include "platform/filestore/FileStore.h"
#include "platform/net/Http.h"
#include "platform/net/WebClient.h"

#include "platform/net/PouchServer.h"
#include "support/CouchNodes.h"
#include "support/TempDir.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <nlohmann/json.hpp>
#include <unistd.h>

using namespace chabaka;
using namespace chabaka::filestore;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// Every object name that must land inside the store, as a file or document
// of its own.
const std::vector<std::string> kOddNames = {
    "0123456789abcdef0123456789abcdef01234567",
    "../escape",
    "../../../../tmp/escape",
    "..",
    ".",
    "a/b",
    "/abs",
    "a.b",
    "quo\"te",
    "per%2Fcent",
    "sp ace",
    "\xd8\xb5\xd9\x88\xd8\xb1\xd8\xa9",
};

} // namespace

TEST(FolderFileStore, KeepsOddNamesInsideItsFolder) {
    test::TempDir dir;
    auto opened = FileStore::open("sqlite:" + (dir / "cloud.sqlite").string());
    ASSERT_TRUE(opened.ok()) << opened.error();
    auto& store = **opened;
    net::WebClient web;
    for (const auto& name : kOddNames) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(store.putNow(name, bytes("v:" + name), "Image/png").ok());
        auto address = store.downloadAddressNow(name);
        ASSERT_TRUE(address.ok()) << address.error();
        EXPECT_EQ(address->rfind("file:///", 0), 0u) << *address;
        auto got = web.getNow(*address);
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_EQ(*got, bytes("v:" + name));
    }
    // One file per name, all in "<db file>.files/", nothing anywhere else.
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        if (entry.is_directory())
            continue;
        EXPECT_EQ(entry.path().parent_path(), dir / "cloud.sqlite.files") << entry.path();
        ++count;
    }
    EXPECT_EQ(count, kOddNames.size());

    // A second put replaces the object.
    ASSERT_TRUE(store.putNow("a/b", bytes("new"), "Image/png").ok());
    EXPECT_EQ(*web.getNow(*store.downloadAddressNow("a/b")), bytes("new"));
}

TEST(FolderFileStore, RefusalsAndMissingObjects) {
    test::TempDir dir;
    FileStore store(makeFolderBackend(dir / "f"));
    EXPECT_TRUE(store.downloadAddressNow("nobody").isMissing());
    EXPECT_FALSE(store.putNow("", bytes("x"), "Image/png").ok());
    EXPECT_FALSE(store.putNow(std::string(200, '/'), bytes("x"), "Image/png").ok());
    EXPECT_FALSE(FileStore::open("sqlite:").ok());
    EXPECT_FALSE(FileStore::open("ftp://h/x").ok());

    store.setOffline(true);
    const Status offline = store.putNow("me", bytes("x"), "Image/png");
    ASSERT_FALSE(offline.ok());
    EXPECT_NE(offline.error().find(net::kOfflineError), std::string::npos);
    EXPECT_FALSE(store.downloadAddressNow("me").ok());
    EXPECT_FALSE(fs::exists(dir / "f" / "me"));
    store.setOffline(false);
    EXPECT_TRUE(store.putNow("me", bytes("x"), "Image/png").ok());
}

TEST(FolderFileStore, HandlersRunOnTheWorker) {
    test::Watchdog dog(30);
    test::TempDir dir;
    FileStore store(makeFolderBackend(dir / "f"));
    std::promise<Status> put;
    auto putF = put.get_future();
    store.put("me", bytes("png"), "Image/png", [&](const Status& s) { put.set_value(s); });
    ASSERT_TRUE(putF.get().ok());
    std::promise<Expected<std::string>> address;
    auto addressF = address.get_future();
    store.downloadAddress("me", [&](const Expected<std::string>& a) { address.set_value(a); });
    EXPECT_TRUE(addressF.get().ok());

    // Calls still queued when the store closes fail instead of vanishing.
    std::atomic<int> answered{0};
    {
        FileStore closing(makeFolderBackend(dir / "g"));
        for (int i = 0; i < 50; ++i)
            closing.downloadAddress("x", [&](const Expected<std::string>&) { ++answered; });
    }
    EXPECT_EQ(answered, 50);
}

TEST(CouchFileStore, AttachmentsInADatabaseOfTheirOwn) {
    CHABAKA_NEED_COUCHDB(url);
    test::Watchdog dog(60);
    const std::string prefix = test::freshCouchPrefix("f");
    auto opened = FileStore::open(url + "/" + prefix);
    ASSERT_TRUE(opened.ok()) << opened.error();
    auto& store = **opened;
    net::WebClient web;

    EXPECT_TRUE(store.downloadAddressNow("nobody").isMissing());
    for (const auto& name : kOddNames) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(store.putNow(name, bytes("v:" + name), "Image/png").ok());
        auto address = store.downloadAddressNow(name);
        ASSERT_TRUE(address.ok()) << address.error();
        // The address never carries the login a server's URL may hold.
        EXPECT_EQ(address->rfind(net::scrubUrl(url) + "/" + prefix + "files/", 0), 0u) << *address;
        EXPECT_EQ(*web.getNow(*address), bytes("v:" + name));
    }
    // A new picture replaces the old one (a new revision of the document).
    ASSERT_TRUE(store.putNow(kOddNames[0], bytes("second"), "Image/png").ok());
    const auto address = *store.downloadAddressNow(kOddNames[0]);
    EXPECT_EQ(*web.getNow(address), bytes("second"));
    net::Request head;
    head.method = "HEAD";
    head.url = address;
    const auto answer = net::perform(head);
    ASSERT_TRUE(answer.ok());
    EXPECT_NE(answer->headers.find("Image/png"), std::string::npos) << answer->headers;

    // Nothing escaped into other databases: the files database holds one
    // document per name.
    net::Request all;
    all.url = url + "/" + prefix + "files/_all_docs";
    const auto docs = net::perform(all);
    ASSERT_TRUE(docs.ok());
    EXPECT_EQ(nlohmann::json::parse(docs->text())["total_rows"], kOddNames.size());
    EXPECT_FALSE(store.putNow("_design", bytes("x"), "Image/png").ok());
}

TEST(CouchFileStore, AddressesNeverCarryTheLogin) {
    auto opened = FileStore::open("http://erin:pw-secret@127.0.0.1:1/chabaka_", {},
                                  FileStoreOptions{500ms, 1s});
    ASSERT_TRUE(opened.ok()) << opened.error();
    const Status put = (*opened)->putNow("me", bytes("x"), "Image/png");
    const auto address = (*opened)->downloadAddressNow("me");
    ASSERT_FALSE(put.ok());
    ASSERT_FALSE(address.ok());
    for (const auto& text : {put.error(), address.error()}) {
        EXPECT_EQ(text.find("pw-secret"), std::string::npos) << text;
        EXPECT_EQ(text.find("erin"), std::string::npos) << text;
    }
}
