/*
 * Implements the scene tree: each node owns its children and components, and reads its placement
 * from its parent on demand. Positions, sizes and canvas transforms are recomputed up the parent
 * chain at each call, so a change to an ancestor or the canvas size shows at the next read.
 * Activity is cached instead: setActive and setParent go through refreshActive, which updates the
 * flags and then tells the engine about the behaviours concerned. Destruction is only queued here,
 * and the engine carries it out later.
 */
#include "platform/engine/Node.h"

#include "platform/device/Log.h"
#include "platform/engine/Behaviour.h"
#include "platform/engine/Engine.h"

#include <algorithm>

namespace chabaka {

// addComponent sets m_node after the component is constructed, so a component's constructor must
// not call this.
Engine& Component::engine() const {
    return m_node->engine();
}

Node::Node(Engine& engine, Node* parent, std::string name)
    : m_engine(&engine), m_parent(parent), m_name(std::move(name)) {
    m_rect.m_owner = this;
    // A new node has its own flag on, so its state in the tree is simply the parent's.
    m_activeInHierarchy = parent ? parent->m_activeInHierarchy : true;
}

// Descendants go before this node's own components. Handles to this node still resolve meanwhile,
// because m_alive is released only after the body.
Node::~Node() {
    // Children and components go inside the body, while this node is whole.
    m_children.clear();
    m_components.clear();
}

Node& Node::addChild(std::string name) {
    // The constructor is private, which rules out make_unique. The returned reference survives
    // growth of the vector, since it holds pointers.
    m_children.push_back(std::unique_ptr<Node>(new Node(*m_engine, this, std::move(name))));
    return *m_children.back();
}

bool Node::isDescendantOf(const Node& other) const {
    for (const Node* n = m_parent; n; n = n->m_parent) {
        if (n == &other) {
            return true;
        }
    }
    return false;
}

bool Node::setParent(Node& newParent) {
    if (!m_parent) {
        log::error("setParent: the root cannot move");
        return false;
    }
    // Moving a node below itself would make a cycle of owners cut off from the root.
    if (&newParent == this || newParent.isDescendantOf(*this) || newParent.m_engine != m_engine) {
        log::error("setParent: cannot move " + path() + " under " + newParent.path());
        return false;
    }
    if (&newParent == m_parent) {
        return true;
    }
    auto& siblings = m_parent->m_children;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [this](const auto& c) { return c.get() == this; });
    // Ownership is taken out before the erase, which would otherwise delete this node. It then
    // becomes the last child of the new parent, with its RectTransform values unchanged.
    std::unique_ptr<Node> self = std::move(*it);
    siblings.erase(it);
    m_parent = &newParent;
    newParent.m_children.push_back(std::move(self));
    // Must follow the change of m_parent, whose active flag it reads.
    refreshActive();
    return true;
}

std::size_t Node::siblingIndex() const {
    if (!m_parent) {
        return 0;
    }
    const auto& siblings = m_parent->m_children;
    for (std::size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == this) {
            return i;
        }
    }
    return 0;
}

void Node::setSiblingIndex(std::size_t index) {
    if (!m_parent) {
        return;
    }
    auto& siblings = m_parent->m_children;
    const std::size_t from = siblingIndex();
    // Too large an index means last place. The size is at least 1, as this node is among its
    // siblings.
    const std::size_t to = std::min(index, siblings.size() - 1);
    if (from < to) {
        // The nodes in between shift by one and keep their order: in A B C D, moving B from 1 to 3
        // gives A C D B.
        std::rotate(siblings.begin() + from, siblings.begin() + from + 1,
                    siblings.begin() + to + 1);
    } else if (to < from) {
        std::rotate(siblings.begin() + to, siblings.begin() + from, siblings.begin() + from + 1);
    }
}

Node* Node::child(std::string_view name) const {
    for (const auto& c : m_children) {
        if (c->m_name == name) {
            return c.get();
        }
    }
    return nullptr;
}

// Empty segments are skipped, so "A//B" equals "A/B". In "Grid/#2/Icon" the middle part picks the
// third child, while a lone "#" is looked up as a name. A missing segment ends the walk with
// nullptr.
Node* Node::find(std::string_view path) const {
    const Node* at = this;
    while (!path.empty() && at) {
        const auto slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty()) {
            continue;
        }
        at = part.size() > 1 && part[0] == '#' ? at->childAt(part.substr(1)) : at->child(part);
    }
    return const_cast<Node*>(at);
}

Node* Node::childAt(std::string_view index) const {
    std::size_t n = 0;
    for (char c : index) {
        // Stopping once n exceeds the child count keeps long digit strings from overflowing: with
        // 3 children, "999" fails at the second digit.
        if (c < '0' || c > '9' || n > m_children.size())
            return nullptr;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n < m_children.size() ? m_children[n].get() : nullptr;
}

// The root's name is left out, so the root itself gives an empty string.
std::string Node::path() const {
    std::vector<const std::string*> names;
    for (const Node* n = this; n && n->m_parent; n = n->m_parent) {
        names.push_back(&n->m_name);
    }
    std::string out;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!out.empty()) {
            out += '/';
        }
        out += **it;
    }
    return out;
}

void Node::setActive(bool active) {
    if (m_activeSelf == active) {
        return;
    }
    m_activeSelf = active;
    refreshActive();
}

void Node::refreshActive() {
    const bool want = m_activeSelf && (!m_parent || m_parent->m_activeInHierarchy);
    if (want == m_activeInHierarchy) {
        return;
    }
    // Flags of the whole subtree change first, so callbacks see a settled tree;
    // then each changed node is told in draw order, unless a callback changed it again.
    std::vector<Handle<Node>> changed;
    std::vector<Node*> stack{this};
    m_activeInHierarchy = want;
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        changed.push_back(n->handle());
        // Pushed in reverse so that siblings pop in order. A child whose state stays the same is
        // not entered, since nothing below it changes either.
        for (auto it = n->m_children.rbegin(); it != n->m_children.rend(); ++it) {
            Node* c = it->get();
            const bool childWant = c->m_activeSelf && want;
            if (childWant != c->m_activeInHierarchy) {
                c->m_activeInHierarchy = childWant;
                stack.push_back(c);
            }
        }
    }
    for (auto& h : changed) {
        if (Node* n = h.get(); n && n->m_activeInHierarchy == want) {
            n->notifyActivation(want);
        }
    }
}

void Node::notifyActivation(bool active) {
    // Goes by index because a callback may add components and reallocate the vector.
    for (std::size_t i = 0; i < m_components.size(); ++i) {
        if (m_activeInHierarchy != active) {
            return;
        }
        auto* b = dynamic_cast<Behaviour*>(m_components[i].get());
        if (!b) {
            continue;
        }
        if (active) {
            m_engine->behaviourActivated(*b);
        } else {
            m_engine->behaviourDeactivated(*b);
        }
    }
}

void Node::attachBehaviour(Behaviour& b) {
    m_engine->registerBehaviour(b);
    if (m_activeInHierarchy) {
        m_engine->behaviourActivated(b);
    }
}

void Node::destroy() {
    if (!m_parent) {
        log::error("destroy: the root cannot be destroyed");
        return;
    }
    if (m_destroyPending) {
        return;
    }
    // Repeated calls queue the node only once.
    m_destroyPending = true;
    m_engine->queueDestroy(*this);
}

void Node::setGroupAlpha(float alpha) {
    m_groupAlpha = std::clamp(alpha, 0.0f, 1.0f);
}

float Node::effectiveAlpha() const {
    float a = 1;
    for (const Node* n = this; n; n = n->m_parent) {
        a *= n->m_groupAlpha;
    }
    return a;
}

Rect Node::parentRect() const {
    if (m_parent) {
        return m_parent->localRect();
    }
    return {{0, 0}, m_engine->canvasSize()};
}

Rect Node::localRect() const {
    return m_rect.rectIn(parentRect().size());
}

Vec2 Node::localPosition() const {
    return m_rect.pivotInParent(parentRect());
}

void Node::setLocalPosition(Vec2 p) {
    // Taking the current offset from the pivot leaves the anchor point. With the pivot at (100,
    // 50) and an offset of (30, 10) it is (70, 40), so moving to (90, 40) stores (20, 0).
    const Vec2 anchorPoint = m_rect.pivotInParent(parentRect()) - m_rect.anchoredPosition;
    m_rect.anchoredPosition = p - anchorPoint;
}

Affine2 Node::localToParent() const {
    // Applied right to left: scale, rotate, then move. With scale 2, 90 degrees and position (10,
    // 0), the point (1, 0) becomes (2, 0), (0, 2) and finally (10, 2).
    return Affine2::translation(localPosition()) * Affine2::rotation(m_rect.localRotation) *
           Affine2::scaling(m_rect.localScale);
}

Affine2 Node::localToCanvas() const {
    Affine2 m = localToParent();
    for (const Node* n = m_parent; n; n = n->m_parent) {
        // Each ancestor multiplies on the left, so it applies after the transforms below it.
        m = n->localToParent() * m;
    }
    return m;
}

std::array<Vec2, 4> Node::worldCorners() const {
    const Rect r = localRect();
    const Affine2 m = localToCanvas();
    return {m.apply(r.min), m.apply({r.min.x, r.max.y}), m.apply(r.max),
            m.apply({r.max.x, r.min.y})};
}

Rect Node::worldRect() const {
    const auto c = worldCorners();
    // Starts from a real corner, since starting from zero would stretch the bounds to the origin.
    Rect out{c[0], c[0]};
    for (const Vec2& p : c) {
        out.min = {std::min(out.min.x, p.x), std::min(out.min.y, p.y)};
        out.max = {std::max(out.max.x, p.x), std::max(out.max.y, p.y)};
    }
    return out;
}

Vec2 Node::worldCenter() const {
    return localToCanvas().apply(localRect().center());
}

std::optional<Vec2> Node::canvasToLocal(Vec2 canvasPoint) const {
    const auto inverse = localToCanvas().inverse();
    if (!inverse) {
        return std::nullopt;
    }
    return inverse->apply(canvasPoint);
}

// Testing in local space keeps the hit exact for rotated nodes, where worldRect would be too
// large. A collapsed node contains nothing.
bool Node::containsCanvasPoint(Vec2 canvasPoint) const {
    const auto local = canvasToLocal(canvasPoint);
    return local && localRect().contains(*local);
}

} // namespace chabaka
