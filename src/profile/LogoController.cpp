/*
 * Update_user_image shows the file on disk or, without one, asks the store for a download address.
 * Replies land in two mailboxes, one for the address and one for the picture bytes, and Update
 * empties both: an address starts a download, and a failed lookup turns to the account's own
 * address. Downloaded pictures are saved to Logo_Path, so the next refresh finds them on disk.
 */
#include "profile/LogoController.h"

#include "core/Persistent.h"
#include "platform/device/Files.h"
#include "platform/device/Log.h"
#include "platform/engine/Node.h"
#include "platform/filestore/FileStore.h"
#include "platform/net/WebClient.h"
#include "platform/render/ImageDecode.h"
#include "platform/ui/Image.h"

#include <span>

namespace chabaka {

LogoController::LogoController(const sync::Services& services)
    : storage(services.fileStore), m_services(services) {}

Persistent* LogoController::state() const {
    return persistent ? persistent : Persistent::instance();
}

void LogoController::OnEnable() {
    if (!Logo)
        Logo = node().getComponent<ui::Image>();
    if (Logo_Path.empty())
        Logo_Path = (m_services.dataFolder / "Logo.json").string();
    Update_user_image();
}

std::string LogoController::CheckImageUrl(const std::string& url) const {
    return url.empty() ? imageUrl : url;
}

void LogoController::Update_user_image() {
    std::error_code ec;
    // The error_code overload returns false instead of throwing, so a path that cannot be checked
    // goes to the server like a missing file.
    if (std::filesystem::exists(Logo_Path, ec))
        LoadImageFromDisk();
    else
        LoadImageFromServer();
}

void LogoController::show(const ui::ImageData& picture) {
    if (!Logo)
        return;
    Logo->colour = {1, 1, 1, 1};
    // The sprite gets its own copy, since callers pass a picture that is local to them.
    Logo->sprite = std::make_shared<const ui::ImageData>(picture);
}

void LogoController::LoadImageFromDisk() {
    auto bytes = files::readBytes(Logo_Path);
    // An unreadable or undecodable file leaves the current sprite in place and does not start a
    // download.
    if (!bytes) {
        log::error("Avatar not read: " + bytes.error());
        return;
    }
    auto picture = render::decodeImage(std::span<const std::uint8_t>(bytes->data(), bytes->size()));
    if (!picture) {
        log::error("Avatar file is not a picture: " + picture.error());
        return;
    }
    show(*picture);
}

void LogoController::LoadImageFromServer() {
    if (!storage) {
        // Posted as a failed lookup, so Update takes the same fallback to the account's address as
        // when the store reports an error.
        m_address->put(Expected<std::string>::failure("no file store"));
        return;
    }
    storage->downloadAddress(
        m_services.deviceId,
        [box = m_address](const Expected<std::string>& address) { box->put(address); });
}

void LogoController::request(const std::string& url, bool fromStore) {
    if (!m_services.web) {
        m_picture->put({Expected<Bytes>::failure("no web client"), fromStore});
        return;
    }
    // The origin travels with the bytes because Update treats the two kinds of picture
    // differently.
    m_services.web->get(url, [box = m_picture, fromStore](const Expected<Bytes>& bytes) {
        box->put({bytes, fromStore});
    });
}

void LogoController::LoadFirebaseImage(const std::string& MediaUrl) {
    request(MediaUrl, true);
}

void LogoController::LoadImage(const std::string& imageUri) {
    request(imageUri, false);
}

void LogoController::Update() {
    // Handled before the picture, so a failure that request posts at once, for want of a web
    // client, is picked up in the same call.
    if (auto address = m_address->take()) {
        if (*address) {
            LoadFirebaseImage(**address);
        } else {
            Persistent* s = state();
            const std::string own = s ? s->account.UserImageUrl.get() : std::string();
            if (!own.empty())
                LoadImage(CheckImageUrl(own));
        }
    }
    if (auto picture = m_picture->take()) {
        // A failed download is only logged; the account's address is tried after a failed lookup,
        // not here.
        if (!picture->bytes) {
            log::error(picture->bytes.error());
            return;
        }
        const Bytes& raw = *picture->bytes;
        auto decoded = render::decodeImage(std::span<const std::uint8_t>(raw.data(), raw.size()));
        // Decoding before saving keeps bytes that are not a picture, such as an error page, out of
        // Logo_Path.
        if (!decoded) {
            log::error("Avatar download is not a picture: " + decoded.error());
            return;
        }
        // A store picture is shown even if saving then fails. One from the account's address is
        // shown only after the save, when Update_user_image reads it back from disk.
        if (picture->fromStore)
            show(*decoded);
        if (!render::savePng(*decoded, Logo_Path))
            return;                          // logged by the writer
        log::debug("File Written On Disk!"); // exact: tests and operators match this line
        if (!picture->fromStore)
            Update_user_image();
    }
}

} // namespace chabaka
