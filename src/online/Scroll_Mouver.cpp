/*
 * Turns a request made through Update_Chate() into a single scroll: the last bubble's handle is
 * noted and a flag raised, which Update() lowers before it scrolls.
 */
#include "online/Scroll_Mouver.h"

#include "online/Chat_Manager.h"
#include "platform/engine/Node.h"
#include "platform/ui/ScrollRect.h"

namespace chabaka::online {

void Scroll_Mouver::OnEnable() {
    if (chat_Manager)
        instintiated_List = chat_Manager->bubbleHandles();
    if (!instintiated_List.empty())
        Update_Chate();
}

void Scroll_Mouver::Update_Chate() {
    target = instintiated_List.empty() ? Handle<Node>() : instintiated_List.back();
    go = true;
}

void Scroll_Mouver::Update() {
    if (!go)
        return;
    go = false;
    Node* t = target.get();
    // A bubble that is gone or waiting to be destroyed is not scrolled to.
    if (scrollRect && t && !t->destroyPending())
        scrollRect->bringToOrigin(*t);
}

void Scroll_Mouver::OnDisable() {
    target = {};
}

} // namespace chabaka::online
