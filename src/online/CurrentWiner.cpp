/*
 * Fills a winner's tile when it is enabled and adds the picture later. OnEnable writes the texts
 * that are set and starts the download; the reply only puts raw bytes into m_picture, which Update
 * takes, decodes and shows. A failed download or undecodable data leaves the logo as it was.
 */
#include "online/CurrentWiner.h"

#include "online/OnlineLinks.h"
#include "platform/device/Log.h"
#include "platform/render/ImageDecode.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

#include <span>

namespace chabaka::online {

void CurrentWiner::OnEnable() {
    if (NumberText)
        NumberText->text = std::to_string(Number);
    if (ScoreText)
        ScoreText->text = std::to_string(Score);
    if (CountryText)
        CountryText->text = Country;
    showName(NameText, Name, 12, stateOr(persistent));
    const std::string url = CheckImageUrl(UserImageUrl);
    if (!web || url.empty())
        return;
    // The callback holds the mailbox, not the tile, so a reply may arrive after the tile is gone.
    web->get(url, [box = m_picture, url](const Expected<net::Bytes>& bytes) {
        if (!bytes) {
            log::error("winner's picture not downloaded from " + url + ": " + bytes.error());
            return;
        }
        box->put(*bytes);
    });
}

void CurrentWiner::Update() {
    auto bytes = m_picture->take();
    if (!bytes || !Logo)
        return;
    // Decoded here: pictures are made on the main thread.
    auto picture = render::decodeImage(std::span<const std::uint8_t>(bytes->data(), bytes->size()));
    if (!picture) {
        log::error("winner's picture is not a picture: " + picture.error());
        return;
    }
    Logo->sprite = std::make_shared<const ui::ImageData>(*picture);
    Logo->colour = {1, 1, 1, 1};
}

} // namespace chabaka::online
