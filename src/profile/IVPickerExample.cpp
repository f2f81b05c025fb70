/*
 * Edit_Photo_Profile starts the picker, whose reply waits in a mailbox until Update takes it.
 * Update then loads and crops the picture and passes it through OnImageLoad and Save_user_image to
 * WriteImageOnDisk. The file comes first because both later steps depend on it: the logo
 * controller reloads from disk, and the upload sends the bytes read back from there.
 */
#include "profile/IVPickerExample.h"

#include "core/Persistent.h"
#include "platform/device/Files.h"
#include "platform/device/Log.h"
#include "platform/filestore/FileStore.h"
#include "platform/render/ImageDecode.h"
#include "profile/LogoController.h"

#include <algorithm>
#include <cstring>

namespace chabaka {

// Integer division rounds the margins down. A 1920x1080 picture gives side 1080, x0 = 420 and y0 =
// 0; a 5x4 one gives x0 = 0 and loses its last column.
ui::ImageData cropToSquare(const ui::ImageData& picture) {
    const int side = std::min(picture.width, picture.height);
    ui::ImageData out(side, side);
    const int x0 = (picture.width - side) / 2;
    const int y0 = (picture.height - side) / 2;
    // Copied row by row, at four bytes per pixel, because a source row can be longer than a row of
    // the square.
    for (int y = 0; y < side; ++y)
        std::memcpy(out.at(0, y), picture.at(x0, y0 + y), static_cast<size_t>(side) * 4);
    return out;
}

IVPickerExample::IVPickerExample(const sync::Services& services, ImagePicker* picker)
    : m_services(services), m_picker(picker) {}

Persistent* IVPickerExample::state() const {
    return persistent ? persistent : Persistent::instance();
}

void IVPickerExample::OnEnable() {
    // May leave the path empty; WriteImageOnDisk then falls back to the data folder.
    if (Persistent* s = state())
        path = s->Logo_Path;
    m_listening = true;
    if (m_picker && !m_picker->permissionGranted())
        m_picker->requestPermission();
}

void IVPickerExample::OnDisable() {
    m_listening = false;
    m_picked->clear();
}

void IVPickerExample::Edit_Photo_Profile() {
    if (!m_picker) {
        OnError("no picture picker");
        return;
    }
    // The callback holds the mailbox and not this object, so a reply that comes after the
    // component is gone still has somewhere to land.
    m_picker->pick([box = m_picked](const PickResult& result) { box->put(result); });
}

void IVPickerExample::Update() {
    // Taken before the listening check, so a result found while not listening is dropped and not
    // kept for later.
    auto result = m_picked->take();
    if (!result || !m_listening)
        return;
    switch (result->kind) {
    case PickResult::Kind::Cancelled:
        OnCancel();
        return;
    case PickResult::Kind::Failed:
        OnError(result->error);
        return;
    case PickResult::Kind::Selected:
        break;
    }
    OnImageSelect(result->path, 0);
    auto picture = render::loadImageFile(result->path);
    // On a failed load the previous texture and the file on disk stay as they were.
    if (!picture) {
        OnError(picture.error());
        return;
    }
    OnImageLoad(result->path, cropToSquare(*picture), 0);
}

void IVPickerExample::OnImageSelect(const std::string& imgPath, int) {
    log::debug("Image Location : " + imgPath); // exact: tests and operators match this line
}

void IVPickerExample::OnImageLoad(const std::string& imgPath, const ui::ImageData& tex, int) {
    log::debug("Image Location : " + imgPath); // exact: tests and operators match this line
    texture = tex;
    Save_user_image();
}

void IVPickerExample::OnError(const std::string& errorMsg) {
    log::debug("Error : " + errorMsg); // exact: tests and operators match this line
}

void IVPickerExample::OnCancel() {
    log::debug("Cancel by user"); // exact: tests and operators match this line
}

void IVPickerExample::Save_user_image() {
    if (!texture || texture->width <= 0 || texture->height <= 0) {
        log::error("No Image to Save!"); // exact: tests and operators match this line
        return;
    }
    WriteImageOnDisk();
}

// Needs a texture, which Save_user_image has checked; calling this with none would dereference an
// empty optional.
void IVPickerExample::WriteImageOnDisk() {
    if (path.empty())
        path = (m_services.dataFolder / "Logo.json").string();
    if (!render::savePng(*texture, path))
        return;                          // logged by the writer; the old avatar stays
    log::debug("File Written On Disk!"); // exact: tests and operators match this line
    // The controller reads its own Logo_Path, so the new picture appears only if both paths name
    // the same file. When both start empty, each falls back to Logo.json in the data folder.
    if (logoController)
        logoController->Update_user_image();
    Upload_User_image_to_firebase(*texture);
}

void IVPickerExample::Upload_User_image_to_firebase(const ui::ImageData&) {
    // The file just written holds this picture's PNG bytes.
    auto bytes = files::readBytes(path);
    if (!bytes) {
        log::error("Avatar not uploaded: " + bytes.error());
        return;
    }
    Persistent* s = state();
    // The device identifier stands in only when there is no Persistent; an empty UserID there ends
    // in the error below. Creat_Account sets UserID to the device identifier, the key
    // LogoController uses for its download.
    const std::string userId = s ? s->account.UserID.get() : m_services.deviceId;
    if (!m_services.fileStore || userId.empty()) {
        log::error("Avatar not uploaded: no file store or no player identifier");
        return;
    }
    // The callback captures nothing, so it can run after this component is gone.
    m_services.fileStore->put(userId, std::move(*bytes), "Image/png", [](const Status& done) {
        if (!done)
            log::error(done.error());
        else
            log::debug("File Uploaded Successfully!"); // exact: tests and operators match this line
    });
}

} // namespace chabaka
