// Open an address in the system's browser or store: xdg-open, started with an
// argument vector (never a shell). Only http, https, market and file addresses.
#pragma once

#include "platform/device/Status.h"

#include <string>
#include <string_view>

namespace chabaka {

bool isOpenableAddress(std::string_view url);

// Starts `program url` and returns at once; the child is reaped in the
// background. The program is a seam for tests.
Status openAddress(std::string_view url, const std::string& program = "xdg-open");

} // namespace chabaka
