/*
 * Holds the version text as a string literal, valid for the whole run.
 */
#include "app/Version.h"

namespace chabaka {
const char* versionText() {
    return "0.1";
}
} // namespace chabaka
