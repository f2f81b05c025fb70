// The room's chat on screen: one bubble per message (own and other templates),
// the new-message badge and the last-message line while the panel is closed.
//
// Only the newest `shownMessages` messages have bubbles, and a new list that
// only adds to the one on screen adds bubbles instead of rebuilding them all:
// a long conversation costs no more per message than a short one.
#pragma once

#include "core/Records.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace chabaka {
class Persistent;
}
namespace chabaka::ui {
class Text;
}

namespace chabaka::online {

class Chat_Controller;
class Scroll_Mouver;

class Chat_Manager : public Behaviour {
public:
    // The two bubble templates: each makes one bubble under the given parent.
    using BubblePrefab = std::function<Chat_Controller*(Node& parent)>;
    BubblePrefab My_Container;
    BubblePrefab Other_Container;
    // Set by buildOnlineScreens (app/OnlineScreens.cpp): observed, not owned, scene-long.
    Node* parent = nullptr;
    Chat CurrentChat;
    std::vector<Node*> instintiated_List; // bubbles on screen, oldest first
    ui::Text* Last_Message = nullptr;
    Node* Signe = nullptr;
    Node* Chat_Panel = nullptr;
    Scroll_Mouver* scroll_Mouver = nullptr;
    Persistent* persistent = nullptr; // unset: the process's one
    std::size_t shownMessages = 60;

    void Update_Chat(const Chat& chat);
    void Destroy_Chat();

    std::vector<Handle<Node>> bubbleHandles() const;

private:
    std::string userName() const;
    void addBubble(const std::string& message);
    void dropBubbles(std::size_t count);

    std::vector<std::string> m_shown; // the message of each bubble
};

} // namespace chabaka::online
