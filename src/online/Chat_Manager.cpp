/*
 * Keeps the row of message bubbles in step with the room's chat list. Update_Chat is given the
 * whole list, picks the newest window, drops bubbles from the front and adds new ones at the back,
 * then sees to the badge and passes the bubbles to the scroller. The bubble list and m_shown run
 * in parallel, one message per bubble at the same index, so they must change together, as
 * dropBubbles and addBubble do.
 */
#include "online/Chat_Manager.h"

#include "core/Persistent.h"
#include "online/ChatRecords.h"
#include "online/Chat_Controller.h"
#include "online/OnlineLinks.h"
#include "online/Scroll_Mouver.h"
#include "platform/engine/Node.h"
#include "platform/ui/Text.h"

#include <algorithm>

namespace chabaka::online {

namespace {
// The last-message line is one short line.
constexpr std::size_t kLastLineLength = 60;
} // namespace

std::string Chat_Manager::userName() const {
    const Persistent* p = stateOr(persistent);
    return p && p->account.UserName.present() ? *p->account.UserName : std::string();
}

// Removes the oldest bubbles; a count above the number on screen is cut down to it, so the erase
// ranges below stay valid.
void Chat_Manager::dropBubbles(std::size_t count) {
    count = std::min(count, instintiated_List.size());
    for (std::size_t i = 0; i < count; ++i) {
        // Out of the layout now; gone at the end of the frame.
        instintiated_List[i]->setActive(false);
        instintiated_List[i]->destroy();
    }
    instintiated_List.erase(instintiated_List.begin(),
                            instintiated_List.begin() + static_cast<std::ptrdiff_t>(count));
    m_shown.erase(m_shown.begin(), m_shown.begin() + static_cast<std::ptrdiff_t>(count));
}

void Chat_Manager::Destroy_Chat() {
    dropBubbles(instintiated_List.size());
    CurrentChat = Chat{};
}

// With no parent or no template nothing is recorded either, which keeps both lists the same
// length.
void Chat_Manager::addBubble(const std::string& message) {
    if (!parent)
        return;
    const std::string me = userName();
    const bool own = isOwnMessage(message, me);
    const BubblePrefab& prefab = own ? My_Container : Other_Container;
    if (!prefab)
        return;
    Chat_Controller* bubble = prefab(*parent);
    if (!bubble)
        return;
    // Show looks up the state through this pointer, so it has to be set first.
    bubble->persistent = persistent;
    MessageParts parts = messageParts(message, me);
    bubble->Show(std::move(parts.sender), std::move(parts.text));
    instintiated_List.push_back(&bubble->node());
    // The whole message is kept, sender included, because Update_Chat compares it with the stored
    // list.
    m_shown.push_back(message);
}

void Chat_Manager::Update_Chat(const Chat& chat) {
    const std::vector<std::string>& all = chat.Messages.get();
    if (all.empty()) {
        Destroy_Chat();
        if (Last_Message)
            Last_Message->text.clear();
        return;
    }
    CurrentChat = chat;
    // With 76 messages and a window of 60, first is 16 and wanted is 60.
    const std::size_t first = all.size() > shownMessages ? all.size() - shownMessages : 0;
    const std::size_t wanted = all.size() - first;
    // The longest run of bubbles on screen that the new window begins with:
    // those stay, the older ones go, and only the rest is made.
    std::size_t keepFrom = m_shown.size();
    // The drop count rises, so the first match is the longest run. Say messages 15 to 74 are on
    // screen and number 75 arrives: drop 0 compares 15 with 16 and fails, drop 1 matches 59
    // messages, so one bubble goes and one is made. With no match keepFrom stays at the full size
    // and the row is rebuilt.
    for (std::size_t drop = 0; drop < m_shown.size(); ++drop) {
        const std::size_t kept = m_shown.size() - drop;
        // A run longer than the window would make std::equal read past the end of the list.
        if (kept > wanted)
            continue;
        if (std::equal(m_shown.begin() + static_cast<std::ptrdiff_t>(drop), m_shown.end(),
                       all.begin() + static_cast<std::ptrdiff_t>(first))) {
            keepFrom = drop;
            break;
        }
    }
    dropBubbles(keepFrom);
    // The start is worked out once, before addBubble makes m_shown grow: in the case above 16 + 59
    // = 75.
    for (std::size_t i = first + m_shown.size(); i < all.size(); ++i)
        addBubble(all[i]);

    // The badge: another member's new text while the panel is closed.
    const std::string me = userName();
    const std::string& last = all.back();
    const MessageParts parts = messageParts(last, me);
    const std::string line = cutDisplayText(
        parts.text, kLastLineLength, countArabicLetters(parts.text, stateOr(persistent)) > 0);
    // Comparing with the line already there keeps the badge from lighting again when a list comes
    // in with the same last text.
    if (Last_Message && Last_Message->text != line && !isOwnMessage(last, me) &&
        !showing(Chat_Panel)) {
        Last_Message->text = line;
        setActive(Signe, true);
    }

    if (scroll_Mouver && scroll_Mouver->isActiveAndEnabled()) {
        scroll_Mouver->instintiated_List = bubbleHandles();
        scroll_Mouver->Update_Chate();
    }
}

// Handles instead of raw pointers, because a later update may destroy bubbles that the receiver
// still lists.
std::vector<Handle<Node>> Chat_Manager::bubbleHandles() const {
    std::vector<Handle<Node>> out;
    out.reserve(instintiated_List.size());
    for (Node* n : instintiated_List)
        out.push_back(n->handle());
    return out;
}

} // namespace chabaka::online
