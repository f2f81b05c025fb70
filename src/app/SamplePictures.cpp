/*
 * Walks the levels and grids of the sample content, draws a picture for each relative clue
 * address, uploads it and writes the download address back into the JSON. The hook at the end
 * wraps this for the database: it opens the store when it runs, and only logs a failure.
 */
#include "app/SamplePictures.h"

#include "content/Pictures.h"
#include "platform/device/Log.h"

#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace chabaka::app {
namespace {

bool isRelative(const std::string& url) {
    return url.find("://") == std::string::npos;
}

std::string fileNameOf(const std::string& url) {
    auto slash = url.find_last_of('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

} // namespace

// Stops at the first picture that fails. Entries handled before it stay rewritten, so content can
// come back half converted.
Status putSamplePictures(filestore::FileStore& store, nlohmann::json& content) {
    std::map<std::string, std::string> addresses; // file name -> download address
    // Remembers finished uploads by bare file name, so a picture used in several grids is stored
    // once, and "a/x.png" and "b/x.png" count as the same picture.
    auto addressOf = [&](const std::string& name) -> Expected<std::string> {
        if (auto it = addresses.find(name); it != addresses.end())
            return it->second;
        if (!content::findPictureSubject(name))
            return Expected<std::string>::failure("no picture is drawn for " + name);
        std::string png = content::renderPicturePng(name);
        Status put =
            store.putNow(name, std::vector<std::uint8_t>(png.begin(), png.end()), "Image/png");
        if (!put)
            return Expected<std::string>::failure(put.error());
        auto address = store.downloadAddressNow(name);
        if (address)
            addresses[name] = *address;
        return address;
    };

    if (!content.is_object() || !content.contains("level") || !content["level"].is_array())
        return Status::failure("content has no levels");
    for (auto& level : content["level"]) {
        // Malformed levels, grids and entries are skipped, whereas a missing level array is an
        // error.
        if (!level.is_object() || !level.contains("chabaka") || !level["chabaka"].is_array())
            continue;
        for (auto& grid : level["chabaka"]) {
            if (!grid.is_object() || !grid.contains("url") || !grid["url"].is_array())
                continue;
            for (auto& url : grid["url"]) {
                if (!url.is_string() || !isRelative(url.get<std::string>()))
                    continue;
                auto address = addressOf(fileNameOf(url.get<std::string>()));
                if (!address)
                    return Status::failure("sample picture " + url.get<std::string>() + ": " +
                                           address.error());
                // The loop variable is a reference, so this edits the content in place.
                url = *address;
            }
        }
    }
    return {};
}

db::Database::SamplePreparer samplePicturePreparer(const std::string& address,
                                                   const db::Credentials& credentials) {
    // Copies both arguments, because the hook may run after the caller's own are gone.
    return [address, credentials](nlohmann::json& content) {
        auto store = filestore::FileStore::open(address, credentials);
        if (!store) {
            log::error("Sample pictures not stored: " + store.error());
            return;
        }
        if (Status s = putSamplePictures(**store, content); !s)
            log::error(s.error());
    };
}

} // namespace chabaka::app
