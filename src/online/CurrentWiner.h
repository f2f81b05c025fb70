// A winner's tile: number, name, score, country and an avatar downloaded from
// a web address (the default picture's address when the player has none).
#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/net/WebClient.h"
#include "sync/Mailbox.h"

#include <cstdint>
#include <memory>
#include <string>

namespace chabaka {
class Persistent;
}
namespace chabaka::ui {
class Image;
class Text;
} // namespace chabaka::ui

namespace chabaka::online {

class CurrentWiner : public Behaviour {
public:
    int32_t Number = 0;
    std::string Name;
    int32_t Score = 0;
    std::string Country;
    std::string UserImageUrl;
    std::string imageUrl; // the default avatar
    ui::Text* NumberText = nullptr;
    ui::Text* NameText = nullptr;
    ui::Text* ScoreText = nullptr;
    ui::Text* CountryText = nullptr;
    ui::Image* Logo = nullptr;

    net::WebClient* web = nullptr;
    Persistent* persistent = nullptr; // unset: the process's one

    std::string CheckImageUrl(const std::string& url) const { return url.empty() ? imageUrl : url; }

    void OnEnable() override;
    void Update() override;

private:
    std::shared_ptr<sync::Mailbox<net::Bytes>> m_picture = sync::makeMailbox<net::Bytes>();
};

} // namespace chabaka::online
