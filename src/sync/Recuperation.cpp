/*
 * Fetches the player's cloud copy on request and replaces the progress in memory with it.
 * Load_Data_lost shows the indicator and sends the read, and each of its outcomes, even one known
 * before any request, is posted as a Reply of one of three kinds. Update turns the kind into a
 * message, and finish shows it, stops the indicator and schedules the hiding of the panel.
 */
#include "sync/Recuperation.h"

#include "core/Json.h"
#include "core/Persistent.h"
#include "platform/device/Log.h"
#include "platform/engine/Node.h"
#include "platform/text/ArabicShaper.h"
#include "platform/ui/Text.h"

namespace chabaka {

// These two texts are written in logical order and so are shaped once here, while `EnCours` and
// `Ok` are already stored in their display form.
Recuperation::Recuperation(const sync::Services& services)
    // Shown as they are, like the other fixed texts of the panel.
    : NoCopy(text::shape("لا توجد نسخة محفوظة لمراحلك")),
      Failed(text::shape("تعذر استرجاع المراحل، حاول لاحقا")), m_services(services) {}

Persistent* Recuperation::state() const {
    return persistent ? persistent : Persistent::instance();
}

void Recuperation::Load_Data_lost() {
    if (SliderObject)
        SliderObject->setActive(true);
    if (text)
        text->text = EnCours;
    Persistent* s = state();
    auto player = sync::playerNode(m_services, s ? s->account.UserID.get() : std::string());
    if (!player) {
        log::error("Progress not restored: " + player.error());
        // Posted instead of handled on the spot, so that this failure also ends through Update and
        // finish.
        m_reply->put({Reply::Kind::Failed, {}});
        return;
    }
    player->getValue([box = m_reply](const Expected<db::DataSnapshot>& snap) {
        if (!snap) {
            log::error("Progress not restored: " + snap.error());
            box->put({Reply::Kind::Failed, {}});
            return;
        }
        // A missing node is told apart before parsing, since the player gets a different message
        // for it than for a copy that cannot be read.
        if (!snap->exists()) {
            log::debug("Progress not restored: no copy on the server");
            box->put({Reply::Kind::NoCopy, {}});
            return;
        }
        auto parsed = fromJson<PlayerData>(snap->value());
        // A copy that parses but has no levels is reported as Failed, which keeps it from
        // overwriting the progress in memory.
        if (!parsed || parsed->levelInfos.empty()) {
            log::error("Progress not restored: " +
                       (parsed ? std::string("no levels") : parsed.error()));
            box->put({Reply::Kind::Failed, {}});
            return;
        }
        box->put({Reply::Kind::Restored, std::move(*parsed)});
    });
}

void Recuperation::finish(const std::string& message) {
    if (text)
        text->text = message;
    if (SliderObject)
        SliderObject->setActive(false);
    // The delay leaves the message on screen for a while before Later hides the panel.
    invoke(2, [this] { Later(); });
}

void Recuperation::Update() {
    auto reply = m_reply->take();
    if (!reply)
        return;
    switch (reply->kind) {
    case Reply::Kind::Restored:
        if (Persistent* s = state())
            s->adoptPlayerData(std::move(reply->progress));
        log::debug("Progress restored from the server");
        finish(Ok);
        return;
    case Reply::Kind::NoCopy:
        finish(NoCopy);
        return;
    case Reply::Kind::Failed:
        finish(Failed);
        return;
    }
}

void Recuperation::Later() {
    node().setActive(false);
}

} // namespace chabaka
