// The sample content's picture clues live in the file store: the pictures are
// drawn by our own code, uploaded once, and each grid's `url` entry points at
// its download address.
#pragma once

#include "platform/db/Database.h"
#include "platform/device/Status.h"
#include "platform/filestore/FileStore.h"

#include <nlohmann/json_fwd.hpp>

namespace chabaka::app {

// Uploads every picture the content names by a relative address (as the
// generator writes them, "pictures/<file>.png") and rewrites those addresses.
// Absolute addresses are left as they are.
Status putSamplePictures(filestore::FileStore& store, nlohmann::json& content);

// The database's seeding hook for the embedded store at `address`.
db::Database::SamplePreparer samplePicturePreparer(const std::string& address,
                                                   const db::Credentials& credentials);

} // namespace chabaka::app
