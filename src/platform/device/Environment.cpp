/*
 * Copies the process environment into a map and looks names up there, so later changes do not show
 * in a copy already taken.
 */
#include "platform/device/Environment.h"

#include <unistd.h>

namespace chabaka {

Environment processEnvironment() {
    Environment env;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string line(*entry);
        auto eq = line.find('=');
        // Splits at the first '=' only: "A=b=c" gives A the value "b=c".
        if (eq != std::string::npos)
            env[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return env;
}

std::string envOr(const Environment& env, const std::string& name, const std::string& fallback) {
    auto it = env.find(name);
    return it != env.end() && !it->second.empty() ? it->second : fallback;
}

} // namespace chabaka
