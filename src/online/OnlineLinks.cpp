/*
 * Helpers shared by the room components: they reach the database and the global state when either
 * may be unset, and put names and labels into texts. A null node, text or state is accepted, so
 * callers need no test of their own. The text helpers set the shaping with every string, because a
 * text used for Arabic before would otherwise keep its shaping for a Latin one.
 */
#include "online/OnlineLinks.h"

#include "core/Persistent.h"
#include "online/RoomRecords.h"
#include "platform/engine/Node.h"
#include "platform/ui/Text.h"
#include "sync/Services.h"

namespace chabaka::online {

Expected<db::DatabaseReference> onlineReference(const sync::Services* services,
                                                std::string_view path) {
    if (!services)
        return Expected<db::DatabaseReference>::failure("no database for online play");
    return sync::reference(*services, path);
}

std::string deviceOf(const sync::Services* services) {
    return services ? services->deviceId : std::string();
}

Persistent* stateOr(Persistent* given) {
    return given ? given : Persistent::instance();
}

void setActive(Node* node, bool on) {
    if (node)
        node->setActive(on);
}

bool showing(const Node* node) {
    return node && node->activeSelf();
}

void showName(ui::Text* text, const std::string& name, std::size_t count, const Persistent* state) {
    if (!text)
        return;
    text->text = cutText(name, count);
    // Tested after the cut: an Arabic letter that was cut off does not count.
    if (state && state->isArabic(text->text))
        text->shaping = text::ShapeOptions{true, true};
    else
        text->shaping.reset();
}

void showWinner(ui::Text* text, const std::string& name, const Persistent* state) {
    showWords(text, "Mr: ", state, name); // exact: players see it as written
}

void showWords(ui::Text* text, std::string_view written, const Persistent* state,
               const std::string& tail) {
    if (!text)
        return;
    // A label without an Arabic form stays as written even in Arabic; then the tail alone decides
    // the shaping.
    const bool arabic =
        state && state->language == chabaka::Language::Arabic && !arabicForm(written).empty();
    text->text = (arabic ? std::string(arabicForm(written)) : std::string(written)) + tail;
    if (arabic)
        // Right to left as a whole, so a Latin name or a number after the
        // label reads on its left.
        text->shaping = text::ShapeOptions{true, false, text::Direction::RightToLeft};
    else if (state && !tail.empty() && state->isArabic(tail))
        // Unshaped, an Arabic name would show its letters apart and backwards.
        text->shaping = text::ShapeOptions{true, true};
    else
        text->shaping.reset();
}

} // namespace chabaka::online
