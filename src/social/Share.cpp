/*
 * Runs each share as one task, with isProcessing turning away further presses until the task ends
 * or the button is disabled.
 */
#include "social/Share.h"

#include "core/Persistent.h"
#include "platform/device/Log.h"
#include "platform/device/ShareSheet.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"

namespace chabaka::social {

void Share::OnEnable() {
    isFocus = engine().applicationFocused();
}

void Share::ShareBtnPress() {
    if (isProcessing)
        return;
    isProcessing = true;
    startTask(run());
}

Task Share::run() {
    // The screen must be fully drawn before it is read back.
    co_await endOfFrame();
    const std::filesystem::path picture = screenshotPath();
    if (!capture) {
        log::error("Share: no screen capture in this run");
    } else if (Status s = capture(picture, 2); !s) {
        // A failed capture is only logged; the sheet is still offered the text and the picture's
        // path.
        log::error("Share: screenshot not taken: " + s.error());
    }
    // The capture may write its file up to a frame late, so the sheet waits for it.
    co_await realtimeSeconds(0.3);
    if (shareSheet) {
        Persistent* p = persistent ? persistent : Persistent::instance();
        ShareRequest request;
        request.picture = picture;
        request.text = std::string(kShareText) + (p ? p->LinkStore : std::string{});
        if (Status s = shareSheet->share(request); !s)
            log::error("Share failed: " + s.error());
        else if (confirmation)
            confirmation->setActive(true);
    }
    // Focus may not have dropped yet; without this pause the wait below could pass at once.
    co_await realtimeSeconds(1);
    co_await until([this] { return isFocus; });
    isProcessing = false;
}

} // namespace chabaka::social
