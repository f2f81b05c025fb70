// The avatar image: the picture in "/Logo.json" when there is one, else the
// player's object in the file store (then cached in the file), else the
// account's picture address.
#pragma once

#include "platform/device/Status.h"
#include "platform/engine/Behaviour.h"
#include "sync/Mailbox.h"
#include "sync/Services.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace chabaka {

class Persistent;
namespace ui {
class Image;
struct ImageData;
} // namespace ui
namespace filestore {
class FileStore;
}

class LogoController : public Behaviour {
public:
    explicit LogoController(const sync::Services& services);

    std::string imageUrl; // the default avatar's address
    std::string Logo_Path;
    // Set by buildAccountScreen (app/AccountScreen.cpp): observed, not owned, scene-long.
    ui::Image* Logo = nullptr; // unset: the image on this node
    filestore::FileStore* storage = nullptr;
    // Unset: Persistent::instance().
    Persistent* persistent = nullptr;

    void Update_user_image();
    std::string CheckImageUrl(const std::string& url) const;
    void LoadImageFromDisk();
    void LoadImageFromServer();
    void LoadFirebaseImage(const std::string& MediaUrl);
    void LoadImage(const std::string& imageUri);

    void OnEnable() override;
    void Update() override;

private:
    using Bytes = std::vector<std::uint8_t>;
    struct Picture {
        Expected<Bytes> bytes;
        bool fromStore = false; // the store's object (else the account's address)
    };
    Persistent* state() const;
    void request(const std::string& url, bool fromStore);
    void show(const ui::ImageData& picture);
    const sync::Services& m_services;
    std::shared_ptr<sync::Mailbox<Expected<std::string>>> m_address =
        sync::makeMailbox<Expected<std::string>>();
    std::shared_ptr<sync::Mailbox<Picture>> m_picture = sync::makeMailbox<Picture>();
};

} // namespace chabaka
