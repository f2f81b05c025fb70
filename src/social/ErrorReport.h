// Error reports: a player flags a clue whose text or answer is wrong. The
// report goes to the hosted database under "Error", one child per player and
// clue, so a second report on the same clue replaces the first.
#pragma once

#include "core/Records.h"
#include "platform/device/Status.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace chabaka::sync {
struct Services;
}

namespace chabaka::social {

inline constexpr const char* kErrorNode = "Error";

struct ErrorReportInput {
    std::string email; // of the account record; may be empty
    int32_t level = 0; // 0-based, as the play state holds them
    int32_t grid = 0;
    std::string clueNumber; // as shown in the report panel
    std::string comment;
    std::string question; // the clue text as stored (unshaped)
    std::string answer;
};

Error makeError(const ErrorReportInput& input);

// The child of "Error" for this player's report.
std::string errorChildName(std::string_view userName, const Error& report);

// Writes the report, replacing any earlier one. A user name that is not one
// database key is refused here, so the report never lands under another path.
// The write's outcome is only logged. Where the services keep private values
// (a shared server), the e-mail address goes there, out of the report that
// every device reads, and the report names its device ("Device") instead.
Status uploadError(const sync::Services& services, std::string_view userName, const Error& report);

} // namespace chabaka::social
