/*
 * Shares by passing the text to the clipboard function given at construction. The picture is
 * checked first, so a missing one leaves the clipboard as it was; the file itself is neither
 * copied nor opened, only named in the log.
 */
#include "platform/device/ShareSheet.h"

#include "platform/device/Log.h"

#include <system_error>

namespace chabaka {

Status DesktopShareSheet::share(const ShareRequest& request) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(request.picture, ec))
        return Status::failure("share: no picture at " + request.picture.string());
    if (!m_setClipboard)
        return Status::failure("share: no clipboard");
    if (Status s = m_setClipboard(request.text); !s)
        return Status::failure("share: " + s.error());
    log::debug("Shared \"" + request.chooserTitle + "\" (" + request.type +
               "): text on the clipboard, picture at " + request.picture.string());
    return {};
}

} // namespace chabaka
