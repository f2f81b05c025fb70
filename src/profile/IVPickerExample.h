// The picture picker's handler: a picked picture is cropped to a square,
// written to "/Logo.json" as PNG at once, shown, then uploaded to the file
// store under the player's identifier.
#pragma once

#include "platform/device/ImagePicker.h"
#include "platform/engine/Behaviour.h"
#include "platform/ui/ImageData.h"
#include "sync/Mailbox.h"
#include "sync/Services.h"

#include <optional>
#include <string>

namespace chabaka {

class LogoController;
class Persistent;

class IVPickerExample : public Behaviour {
public:
    IVPickerExample(const sync::Services& services, ImagePicker* picker);

    std::optional<ui::ImageData> texture; // the picture received
    std::string path;                     // the global Logo_Path
    // Set by buildAccountScreen (app/AccountScreen.cpp): observed, not owned, scene-long.
    LogoController* logoController = nullptr;
    // Unset: Persistent::instance().
    Persistent* persistent = nullptr;

    void Edit_Photo_Profile();
    void OnImageSelect(const std::string& imgPath, int imgOrientation);
    void OnImageLoad(const std::string& imgPath, const ui::ImageData& tex, int imgOrientation);
    void OnError(const std::string& errorMsg);
    void OnCancel();
    void Save_user_image();
    void WriteImageOnDisk();
    void Upload_User_image_to_firebase(const ui::ImageData& picture);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    Persistent* state() const;
    const sync::Services& m_services;
    ImagePicker* m_picker;
    bool m_listening = false;
    std::shared_ptr<sync::Mailbox<PickResult>> m_picked = sync::makeMailbox<PickResult>();
};

// The largest centred square of the picture.
ui::ImageData cropToSquare(const ui::ImageData& picture);

} // namespace chabaka
