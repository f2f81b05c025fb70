/*
 * Exercises the sample pictures along both ways in: a preparer handed to the opening of a new
 * database, and a direct call on a file store with content built by hand. Both walk the same JSON
 * path, from level to chabaka to url. Each test keeps its SQLite file in a temporary folder
 * declared first, so that the folder outlives the store using it.
 */
#include "app/SamplePictures.h"

#include "platform/db/Database.h"
#include "platform/net/WebClient.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace chabaka::app {
namespace {

// A new embedded store gets the sample pictures in its file store, and the
// content's picture addresses lead to them.
TEST(SamplePictures, NewEmbeddedStorePointsPicturesAtItsFileStore) {
    test::TempDir dir;
    const std::string address = "sqlite:" + (dir / "cloud.sqlite").string();
    auto db = db::Database::open(address, {}, samplePicturePreparer(address, {}));
    ASSERT_TRUE(db.ok()) << db.error();
    auto content = (*db)->reference("chabakaData").getNow();
    ASSERT_TRUE(content.ok()) << content.error();

    int pictures = 0;
    net::WebClient web;
    const auto tree = nlohmann::json::parse(content->rawJson());
    for (const auto& level : tree["level"])
        for (const auto& grid : level["chabaka"])
            for (const auto& url : grid.value("url", nlohmann::json::array())) {
                const std::string u = url.get<std::string>();
                // rfind with position 0 can match only at the start, so this is a prefix test.
                ASSERT_EQ(u.rfind("file://", 0), 0u) << u;
                // Every address is checked and counted, but only the first picture is fetched. The
                // count also keeps empty content from passing unnoticed.
                if (pictures++ == 0) {
                    auto bytes = web.getNow(u);
                    ASSERT_TRUE(bytes.ok()) << bytes.error();
                    // Guards the iterator arithmetic below: a PNG begins with an 8-byte signature
                    // whose bytes 1 to 3 spell "PNG".
                    ASSERT_GT(bytes->size(), 8u);
                    EXPECT_EQ(std::string(bytes->begin() + 1, bytes->begin() + 4), "PNG");
                }
            }
    EXPECT_GT(pictures, 0);
}

TEST(SamplePictures, AbsoluteAddressesStayAndUnknownPicturesFail) {
    test::TempDir dir;
    auto store = filestore::FileStore::open("sqlite:" + (dir / "c.sqlite").string());
    ASSERT_TRUE(store.ok()) << store.error();
    nlohmann::json content = {
        {"level", {{{"chabaka", {{{"url", {"https://example.org/a.png"}}}}}}}}};
    EXPECT_TRUE(putSamplePictures(**store, content).ok());
    EXPECT_EQ(content["level"][0]["chabaka"][0]["url"][0], "https://example.org/a.png");

    // A relative address is taken as the name of a sample picture, so an unknown one has to fail
    // and name the picture.
    content["level"][0]["chabaka"][0]["url"][0] = "pictures/no-such-picture.png";
    Status s = putSamplePictures(**store, content);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(s.error().find("no-such-picture.png"), std::string::npos);
}

} // namespace
} // namespace chabaka::app
