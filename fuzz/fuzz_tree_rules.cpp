// Database snapshots through the tree rules. The input is a path, a newline,
// then JSON: once as a value written at the path (the rules must keep it as
// it was), once as documents a server might send back, keyed by their ids.
#include "FuzzCommon.h"

#include <string>

namespace {

using chabaka::fuzz::broken;
using nlohmann::json;
namespace db = chabaka::db;

void checkOrder(const json& stored) {
    const auto keys = db::sortedKeys(stored);
    for (std::size_t i = 1; i < keys.size(); ++i)
        if (db::compareKeys(keys[i - 1], keys[i]) >= 0 ||
            db::compareKeys(keys[i], keys[i - 1]) <= 0)
            broken("children out of order");
}

void asWrittenValue(const db::Path& path, const json& value) {
    if (!db::checkValue(value, path.size()))
        return; // refused before anything is written
    const json stored = db::toStored(value);
    if (db::toStored(stored) != stored)
        broken("the stored form is not stable");
    const json readBack = db::readBack(stored);
    if (db::toStored(readBack) != stored)
        broken("a node read back stores differently");
    checkOrder(stored);
    if (path.empty() || stored.is_null())
        return;
    json tree = json::object();
    db::setAt(tree, path, 0, stored);
    if (db::nodeAt(tree, path) != stored)
        broken("a node set is not found at its path");
    if (path.size() >= db::kDocumentDepth)
        return;
    std::vector<db::Document> documents;
    for (auto& write : db::splitIntoDocuments(path, stored)) {
        if (db::pathOfDocumentId(write.id).size() > db::kDocumentDepth)
            broken("a document deeper than document depth");
        documents.push_back({write.id, write.value, {}});
    }
    if (db::assembleDocuments(path, documents) != stored)
        broken("documents do not assemble to the node they came from");
}

void asDocuments(const db::Path& path, const json& value) {
    if (!value.is_object())
        return;
    std::vector<db::Document> documents;
    for (const auto& [id, doc] : value.items())
        documents.push_back({id, doc, {}});
    const json assembled = db::assembleDocuments(path, documents);
    checkOrder(assembled);
    (void)db::readBack(assembled);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace chabaka;
    fuzz::quietLog();
    const std::string_view text = fuzz::asText(data, size);
    const auto newline = text.find('\n');
    if (newline == std::string_view::npos)
        return 0;
    auto path = db::parsePath(text.substr(0, newline));
    if (!path)
        return 0;
    (void)db::joinPath(*path);
    (void)db::documentIdFor(*path);
    const std::string_view body = text.substr(newline + 1);
    // As the stores read documents and replies.
    const json value = db::parseStoredText(body);
    if (value.is_discarded())
        return 0;
    asWrittenValue(*path, value);
    asDocuments(*path, value);
    return 0;
}
