// The panels of sharing and error reports: the share button and its
// confirmation, the notice that starts report mode and the report panel.
#pragma once

#include "app/Art.h"
#include "platform/device/Status.h"
#include "platform/engine/DrawContext.h"
#include "platform/engine/Math.h"

#include <filesystem>
#include <functional>

namespace chabaka {
class Node;
class ShareSheet;
} // namespace chabaka
namespace chabaka::menus {
class Demarage;
}
namespace chabaka::social {
class Share;
}

namespace chabaka::app {

struct ShareSetup {
    // Writes the screen into a PNG file at `scale` times its size.
    std::function<Status(const std::filesystem::path&, int scale)> capture;
    ShareSheet* shareSheet = nullptr;
    std::filesystem::path dataFolder;
    Node* confirmation = nullptr; // from buildShareConfirmation
};

// "ShareConfirmation", hidden: shown for a few seconds after a share.
Node& buildShareConfirmation(Node& parent, const art::ArtLibrary& art);

// A share button with the share mark, at one anchor point of `parent`.
social::Share& buildShareButton(Node& parent, const char* name, Vec2 anchor, Vec2 position,
                                Vec2 size, Colour fill, Colour ink, const art::ArtLibrary& art,
                                const ShareSetup& setup);

struct ErrorReportPanels {
    Node* notice = nullptr; // "ErrorNotice", hidden; carries social::Send_Error
    Node* panel = nullptr;  // "ErrorSenderPanel", hidden
};

// Builds both under `parent` and wires the controller's report fields.
ErrorReportPanels buildErrorReportPanels(Node& parent, const art::ArtLibrary& art,
                                         menus::Demarage& demarage, Node* settingsPanel);

} // namespace chabaka::app
