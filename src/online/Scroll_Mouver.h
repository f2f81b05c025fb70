// Keeps the newest chat bubble in view: asked after each rebuild, it scrolls
// on the next frame, once the new bubbles have been laid out.
#pragma once

#include "platform/engine/Behaviour.h"
#include "platform/engine/Handle.h"

#include <vector>

namespace chabaka::ui {
class ScrollRect;
}

namespace chabaka::online {

class Chat_Manager;

class Scroll_Mouver : public Behaviour {
public:
    // Set by buildChatPanel (app/OnlineScreens.cpp): observed, not owned,  -long.
    ui::ScrollRect* scrollRect = nullptr;
    Node* contentPanel = nullptr;
    Chat_Manager* chat_Manager = nullptr;
    Handle<Node> target;
    std::vector<Handle<Node>> instintiated_List;
    bool go = false;

    void Update_Chate();

    void OnEnable() override;
    void Update() override;
    void OnDisable() override;
};

} // namespace chabaka::online
