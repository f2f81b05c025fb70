// A named object of the scene tree: owned children, an active flag, a
// RectTransform and owned components. Nodes are made with addChild, never
// copied or moved; destroy() takes effect at the end of the frame.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/RectTransform.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace chabaka {

class Behaviour;
class Engine;

class Node {
public:
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node();

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    Engine& engine() const { return *m_engine; }

    // ---- tree
    Node* parent() const { return m_parent; }
    const std::vector<std::unique_ptr<Node>>& children() const { return m_children; }
    Node& addChild(std::string name);
    // Moves this node under another; refused (logged) for the root or a move into its own subtree.
    bool setParent(Node& newParent);
    std::size_t siblingIndex() const;
    void setSiblingIndex(std::size_t index);
    // Direct child by name (the first one).
    Node* child(std::string_view name) const;
    // Relative path "A/B/C" of child names; the empty path is this node. A
    // segment "#N" is the N-th child (0-based), for nodes whose names hold a
    // slash or repeat, such as the cells of a grid.
    Node* find(std::string_view path) const;
    // The child at a decimal index, or nullptr.
    Node* childAt(std::string_view index) const;
    // Names from below the root down to this node, e.g. "Canvas/Menu/PlayButton".
    std::string path() const;
    bool isRoot() const { return m_parent == nullptr; }
    bool isDescendantOf(const Node& other) const;

    // ---- activation
    void setActive(bool active);
    bool activeSelf() const { return m_activeSelf; }
    bool activeInHierarchy() const { return m_activeInHierarchy; }

    // ---- life
    // Deferred to the end of the frame; the node keeps working until then.
    void destroy();
    bool destroyPending() const { return m_destroyPending; }
    // Survives loadScene (with its subtree).
    void markPersistent() { m_persistent = true; }
    bool persistent() const { return m_persistent; }
    Handle<Node> handle() { return Handle<Node>(m_alive, this); }
    const LifeToken& lifeToken() const { return m_alive; }

    // ---- group alpha (a canvas group): multiplies down the tree
    float groupAlpha() const { return m_groupAlpha; }
    void setGroupAlpha(float alpha);
    float effectiveAlpha() const;

    // ---- components
    template <typename T, typename... Args> T& addComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "components derive from Component");
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        ref.m_node = this;
        m_components.push_back(std::move(owned));
        if constexpr (std::is_base_of_v<Behaviour, T>) {
            attachBehaviour(ref);
        }
        return ref;
    }
    template <typename T> T* getComponent() const {
        for (const auto& c : m_components) {
            if (auto* t = dynamic_cast<T*>(c.get())) {
                return t;
            }
        }
        return nullptr;
    }
    template <typename T> std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (const auto& c : m_components) {
            if (auto* t = dynamic_cast<T*>(c.get())) {
                out.push_back(t);
            }
        }
        return out;
    }
    // This node first, then its descendants in draw order.
    template <typename T> T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !m_activeInHierarchy) {
            return nullptr;
        }
        if (auto* t = getComponent<T>()) {
            return t;
        }
        for (const auto& ch : m_children) {
            if (auto* t = ch->getComponentInChildren<T>(includeInactive)) {
                return t;
            }
        }
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }

    // ---- placement
    RectTransform& rect() { return m_rect; }
    const RectTransform& rect() const { return m_rect; }
    // The parent's local rectangle (the canvas for the root).
    Rect parentRect() const;
    // This node's local rectangle (relative to its pivot).
    Rect localRect() const;
    Vec2 size() const { return localRect().size(); }
    // Pivot position in the parent's local space (Unity's localPosition).
    Vec2 localPosition() const;
    void setLocalPosition(Vec2 p);
    Affine2 localToParent() const;
    Affine2 localToCanvas() const;
    // Corners after the scale and rotation of this node and its ancestors:
    // bottom-left, top-left, top-right, bottom-right of the local rect.
    std::array<Vec2, 4> worldCorners() const;
    // Axis-aligned bounds of worldCorners.
    Rect worldRect() const;
    Vec2 worldCenter() const;
    // None when a scale of 0 collapses the node.
    std::optional<Vec2> canvasToLocal(Vec2 canvasPoint) const;
    bool containsCanvasPoint(Vec2 canvasPoint) const;

private:
    friend class Engine;
    Node(Engine& engine, Node* parent, std::string name);
    void attachBehaviour(Behaviour& b);
    void refreshActive();
    void notifyActivation(bool active);

    Engine* m_engine;
    Node* m_parent;
    std::string m_name;
    std::vector<std::unique_ptr<Node>> m_children;
    std::vector<std::unique_ptr<Component>> m_components;
    RectTransform m_rect;
    float m_groupAlpha = 1;
    bool m_activeSelf = true;
    bool m_activeInHierarchy = true;
    bool m_destroyPending = false;
    bool m_persistent = false;
    LifeToken m_alive = std::make_shared<char>();
};

} // namespace chabaka
