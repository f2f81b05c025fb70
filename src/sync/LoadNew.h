// The new-grids button: downloads the whole content again on the player's
// request, caches it and shows the information panel. A second press while
// it loads does nothing.
#pragma once

#include "core/Records.h"
#include "platform/engine/Behaviour.h"
#include "sync/Mailbox.h"
#include "sync/Services.h"

#include <memory>
#include <string>

namespace chabaka {

class Persistent;
namespace ui {
class Button;
class Text;
} // namespace ui

class LoadNew : public Behaviour {
public:
    explicit LoadNew(const sync::Services& services);

    // Set by buildMenu (app/GameScene.cpp): observed, not owned, scene-long.
    ui::Text* info = nullptr; // the caption
    Node* sliderObject = nullptr;
    Node* InfoPanel = nullptr;
    bool buttonClicked = false;
    bool JsonLoaded() const { return m_loaded->raised(); }
    // Unset: Persistent::instance().
    Persistent* persistent = nullptr;

    // Exact text below: players see it as written
    static constexpr const char* kIdle = "!! ﺎﻬﻠﻴﻤﺤﺘﺑ ﻢﻗ ،ﻮﺘﻠﻟ ﺓﺪﻳﺪﺟ ﺕﺎﻜﺒﺷ ﺔﻓﺎﺿﺇ ﻢﺗ";
    // Exact text below: players see it as written
    static constexpr const char* kLoading = "...ﺕﺎﻜﺒﺸﻟﺍ ﻞﻴﻤﺤﺗ ﻱﺭﺎﺟ";

    void LoadJson();

    void OnEnable() override;
    void Update() override;

private:
    Persistent* state() const;
    ui::Button* button() const;
    const sync::Services& m_services;
    // The content, or nullopt when the download failed.
    std::shared_ptr<sync::Mailbox<std::optional<ChabakaData>>> m_loaded =
        sync::makeMailbox<std::optional<ChabakaData>>();
};

} // namespace chabaka
