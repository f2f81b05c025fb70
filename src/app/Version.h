#pragma once

namespace chabaka {
const char* versionText();
} // namespace chabaka
