// The device's identifier: an app-specific hash of the machine id and the
// profile name, 40 hex characters. The raw machine id never leaves this file.
#pragma once

#include "platform/device/Status.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace chabaka {

// Machine id from the first readable file of `machineIdFiles`; when none is,
// a random seed kept in "device-seed" in the shared folder (made on first use).
Expected<std::string> deviceId(std::string_view profile, const std::filesystem::path& sharedDir,
                               const std::vector<std::filesystem::path>& machineIdFiles = {
                                   "/etc/machine-id", "/var/lib/dbus/machine-id"});

} // namespace chabaka
