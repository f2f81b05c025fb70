// The share button: a screenshot of the screen at twice its resolution, then
// the invitation text and the store link handed to the share sheet, one share
// at a time. The sequence ends when the application has the focus again (the
// player came back from the share sheet).
#pragma once

#include "platform/device/Status.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Task.h"

#include <filesystem>
#include <functional>
#include <string>

namespace chabaka {
class Persistent;
class ShareSheet;
} // namespace chabaka

namespace chabaka::social {

inline constexpr const char* kScreenshotFile = "screenshot.png";
// "Arabic crosswords, get it from here: "
// Exact text below: players see it as written
inline constexpr const char* kShareText = "كلمات متقاطعة عربية، حمّلها من هنا: ";

class Share : public Behaviour {
public:
    bool isProcessing = false;
    bool isFocus = true;

    // Writes the screen into the file at `scale` times its size (the file
    // may appear up to a frame later).
    std::function<Status(const std::filesystem::path&, int scale)> capture;
    // Set by buildShareButton (app/SocialPanels.cpp): observed, not owned,  -long.
    ShareSheet* shareSheet = nullptr; // none: capture only, as in the editor
    std::filesystem::path dataFolder;
    Persistent* persistent = nullptr; // unset: Persistent::instance()
    // Shown after the share sheet took the share (may be null).
    Node* confirmation = nullptr;

    void ShareBtnPress();

    void OnEnable() override;
    // A share cut short by hiding the button must not leave it dead.
    void OnDisable() override { isProcessing = false; }
    void OnApplicationFocus(bool focused) override { isFocus = focused; }

    std::filesystem::path screenshotPath() const { return dataFolder / kScreenshotFile; }

private:
    Task run();
};

} // namespace chabaka::social
