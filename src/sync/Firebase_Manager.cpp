/*
 * Reads the remote settings record and carries it over to the main loop. Start checks the version
 * text and issues the read, the completion handler parses the reply and parks it in a mailbox, and
 * Update moves it from there into the member and the global state. A failure at any of these steps
 * is logged and leaves the settings as they were, with no retry here.
 */
#include "sync/Firebase_Manager.h"

#include "core/Json.h"
#include "core/Persistent.h"
#include "platform/device/Log.h"
#include "platform/device/OpenAddress.h"
#include "platform/engine/Engine.h"

#include <charconv>

namespace chabaka {

Firebase_Manager::Firebase_Manager(const sync::Services& services, std::string versionText)
    : openLink([](std::string_view url) { return openAddress(url); }), m_services(services),
      m_versionText(std::move(versionText)) {}

std::optional<int32_t> parseVersion(std::string_view text) {
    int32_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no blanks and stops at the first character that does not fit, so the end
    // pointer has to be compared too: "12" gives 12, "1.2" stops at the dot and is refused, and
    // "99999999999" fails as out of range.
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

Persistent* Firebase_Manager::state() const {
    return persistent ? persistent : Persistent::instance();
}

void Firebase_Manager::Start() {
    log::debug("FBC active"); // exact: tests and operators match this line
    auto version = parseVersion(m_versionText);
    if (!version) {
        // Without a usable build number the settings are not read this run.
        log::error("Version text is not a whole number: \"" + m_versionText + "\"");
        return;
    }
    Current_Version = *version;
    // Must come before the request: cleared afterwards, a quick reply could be lost.
    m_arrived->clear();
    Load_Firebase_Controller();
}

void Firebase_Manager::Load_Firebase_Controller() {
    auto ref = sync::reference(m_services, sync::kSettingsNode);
    if (!ref) {
        log::error("Firebase_Controller not read: " + ref.error());
        return;
    }
    // The handler captures the mailbox and not `this`, so it touches no member from the worker
    // thread.
    ref->getValue([box = m_arrived](const Expected<db::DataSnapshot>& snap) {
        if (!snap) {
            log::error("Firebase_Controller not read: " + snap.error());
            return;
        }
        if (!snap->exists()) {
            log::error("Firebase_Controller not read: the node is missing");
            return;
        }
        auto record = fromJson<Firebase_Controller>(snap->value());
        if (!record) {
            log::error("Firebase_Controller not read: " + record.error());
            return;
        }
        box->put(std::move(*record));
        log::debug("Firebase_Controller Loaded"); // exact: tests and operators match this line
    });
}

void Firebase_Manager::Update() {
    auto record = m_arrived->take();
    if (!record)
        return;
    log::debug("Firebase_Controller Loaded"); // exact: tests and operators match this line
    // Copied here because the next step moves the record away.
    firebase_Controller = *record;
    if (Persistent* s = state())
        s->firebase_Controller = std::move(*record);
}

void Firebase_Manager::Update_App() {
    Persistent* s = state();
    const std::string link = s ? s->LinkApp : std::string();
    if (Status opened = openLink(link); !opened)
        log::error("Store page not opened: " + opened.error());
    // Reached also when the link did not open; that failure is only logged.
    engine().quit();
}

void Firebase_Manager::Quitt() {
    engine().quit();
}

} // namespace chabaka
