// Environment variables as a value, so that configuration can be read from a
// table in tests and from the process at start-up.
#pragma once

#include <map>
#include <string>

namespace chabaka {

using Environment = std::map<std::string, std::string>;

// A copy of the process environment.
Environment processEnvironment();

// The variable's value, or the fallback when it is unset or empty.
std::string envOr(const Environment& env, const std::string& name, const std::string& fallback);

} // namespace chabaka
