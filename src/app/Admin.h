// chabaka-admin: the operators' command line for a database (seed the sample
// content and remote settings, import and export content, show and change
// settings, list rooms, read and write any node).
#pragma once

#include "platform/device/Environment.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace chabaka::admin {

// Runs one command; what it prints goes to `out`, errors to `err`.
// Returns the process exit code: 0 done, 1 failed, 2 bad usage.
int run(const std::vector<std::string>& args, const Environment& env, std::ostream& out,
        std::ostream& err);

} // namespace chabaka::admin
