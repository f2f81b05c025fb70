// A path in the JSON tree: its keys from the root.
#pragma once

#include <string>
#include <vector>

namespace chabaka::db {

using Path = std::vector<std::string>;

} // namespace chabaka::db
