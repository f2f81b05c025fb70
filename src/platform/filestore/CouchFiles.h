// The CouchDB flavour of the file store: each object is a document of the
// database "<prefix>files" with the bytes as its one attachment.
#pragma once

#include "platform/db/CouchStore.h"
#include "platform/filestore/FileStore.h"

#include <memory>
#include <string>

namespace chabaka::filestore {

// The database of the objects: "<prefix>files".
std::string couchFilesDatabase(const std::string& prefix);

std::unique_ptr<Backend> makeCouchBackend(db::CouchAddress address,
                                          const FileStoreOptions& options);

} // namespace chabaka::filestore
