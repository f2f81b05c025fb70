// The desktop clipboard (needs the window's video subsystem).
#pragma once

#include "platform/device/Status.h"

#include <string>

namespace chabaka::render {

Status setClipboardText(const std::string& text);

} // namespace chabaka::render
