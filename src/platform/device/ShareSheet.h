// Handing a picture and a text to the system's share sheet. A phone build puts
// its own form behind ShareSheet; the desktop one copies the text to the
// clipboard and leaves the picture where it was written.
#pragma once

#include "platform/device/Status.h"

#include <filesystem>
#include <functional>
#include <string>

namespace chabaka {

struct ShareRequest {
    std::filesystem::path picture;
    std::string text;
    // What a phone's share sheet is told; the desktop form keeps them for the log.
    std::string type = "image/jpeg";
    std::string chooserTitle = "Share your new score";
};

class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    virtual Status share(const ShareRequest& request) = 0;
};

class DesktopShareSheet final : public ShareSheet {
public:
    using SetClipboard = std::function<Status(const std::string&)>;
    explicit DesktopShareSheet(SetClipboard setClipboard)
        : m_setClipboard(std::move(setClipboard)) {}

    // Fails when the picture is missing or the clipboard refuses the text.
    Status share(const ShareRequest& request) override;

private:
    SetClipboard m_setClipboard;
};

} // namespace chabaka
