// Base of everything attached to a node. Components are made by
// Node::addComponent, owned by their node, never copied or moved.
#pragma once

#include "platform/engine/Handle.h"
#include "platform/engine/Input.h"

#include <memory>
#include <string>
#include <string_view>

namespace chabaka {

class DrawContext;
class Engine;
class Node;

class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    // Valid once addComponent has returned (not inside the constructor).
    Node& node() const { return *m_node; }
    bool hasNode() const { return m_node != nullptr; }
    Engine& engine() const;

    // The visible text of a text widget, for test scripts; others have none.
    virtual const std::string* textContent() const { return nullptr; }

    // Pointer input: the default router sends a press to the topmost component
    // that wants pointers and contains the point, then that pointer's moves and
    // release to the same component.
    virtual bool wantsPointer() const { return false; }
    virtual void onPointerDown(PointerEvent&) {}
    virtual void onPointerMove(PointerEvent&) {}
    virtual void onPointerUp(PointerEvent&) {}
    virtual void onScroll(PointerEvent&) {}
    // Text and keys go to the engine's focused component while its node is active.
    virtual void onTextInput(std::string_view) {}
    virtual void onKey(const KeyEvent&) {}
    // With no focused component, the widgets' router offers text and keys to
    // every active component, topmost first, until one returns true.
    virtual bool onFreeText(std::string_view) { return false; }
    virtual bool onFreeKey(const KeyEvent&) { return false; }
    // True while this component would take free text: a window then keeps
    // the system's text input (keyboard layouts, input methods) on.
    virtual bool wantsFreeText() const { return false; }

    // Drawing through the engine's draw walk: before and after the node's children.
    virtual void draw(DrawContext&) {}
    virtual void drawAfterChildren(DrawContext&) {}

    // The collaborators this component cannot work without, each named to
    // requireWired (platform/engine/Wiring.h); run once its scene is built.
    virtual void checkWiring() const {}

    const LifeToken& lifeToken() const { return m_alive; }
    template <typename T> Handle<T> handleAs() { return Handle<T>(m_alive, static_cast<T*>(this)); }

private:
    friend class Node;
    Node* m_node = nullptr;
    LifeToken m_alive = std::make_shared<char>();
};

} // namespace chabaka
