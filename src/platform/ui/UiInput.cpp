/*
 * Finds the topmost node under a point and carries pointer, text and key events to components.
 * Each pointer id has its own Press entry, made on Down, consulted on Move and removed on Up or
 * Cancel. A press belongs either to its handler or, after the drag threshold, to the surrounding
 * drag handler. Text and keys go to the focused component first, and otherwise to active
 * components from the top down until one accepts.
 */
#include "platform/ui/UiInput.h"

#include "platform/engine/Behaviour.h"
#include "platform/engine/Node.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Mask.h"
#include "platform/ui/ScrollRect.h"

#include <algorithm>
#include <vector>

namespace chabaka::ui {

namespace {

// A graphic with raycastTarget counts even without a pointer handler, so it can block what lies
// under it.
bool isHitCandidate(const Node& node) {
    for (const auto& c : node.components()) {
        if (c->wantsPointer())
            return true;
        if (auto* g = dynamic_cast<const Graphic*>(c.get()); g && g->raycastTarget)
            return true;
    }
    return false;
}

// Starts at the node itself and climbs, so a press on a label inside a button reaches the button.
Component* pointerHandlerFrom(Node* node) {
    for (; node; node = node->parent()) {
        for (const auto& c : node->components()) {
            if (c->wantsPointer())
                return c.get();
        }
    }
    return nullptr;
}

// The nearest drag handler above the handler's node (or on it, when the handler is no drag handler
// itself).
Component* dragHandlerAround(Component* handler) {
    if (!handler)
        return nullptr;
    // A Slider, for example, is a DragHandler itself, so its moves stay with it and no outer view
    // takes over the press.
    if (dynamic_cast<DragHandler*>(handler))
        return nullptr; // it drags by itself
    for (Node* n = &handler->node(); n; n = n->parent()) {
        for (const auto& c : n->components()) {
            if (c.get() != handler && dynamic_cast<DragHandler*>(c.get()))
                return c.get();
        }
    }
    return nullptr;
}

// Works on a copy, so the caller's event keeps its phase. Selectable::onPointerUp calls onPressed
// only for Up, so a cancelled widget drops its pressed look without acting.
void cancelOn(Component* c, const PointerEvent& from) {
    PointerEvent cancel = from;
    cancel.phase = PointerPhase::Cancel;
    c->onPointerUp(cancel);
}

} // namespace

Hit hitTest(Engine& engine, Vec2 p) {
    Hit hit;
    Engine::visitDrawOrder(engine.root(), [&](Node& node) {
        // A mask that does not contain the point keeps its clipped content from being hit.
        if (node.getComponent<Mask>() && !node.containsCanvasPoint(p))
            return false;
        // Nodes come in draw order, so a later match overwrites an earlier one and the topmost
        // remains.
        if (isHitCandidate(node) && node.containsCanvasPoint(p))
            hit.node = &node;
        return true;
    });
    hit.handler = pointerHandlerFrom(hit.node);
    return hit;
}

void UiInputRouter::routePointer(Engine& engine, PointerEvent& event) {
    switch (event.phase) {
    case PointerPhase::Down: {
        // A second press of the same pointer without a release: end the first one.
        if (auto old = m_presses.find(event.pointerId); old != m_presses.end()) {
            // The raw drag pointer is used only after the dragger handle has shown that the
            // component still exists.
            if (old->second.dragging && old->second.dragger)
                old->second.drag->endDrag(event);
            else if (Component* h = old->second.handler.get())
                cancelOn(h, event);
            m_presses.erase(old);
        }
        const Hit hit = hitTest(engine, event.position);
        Component* focus = engine.focus();
        // Focus is dropped before onPointerDown, so the pressed component can take it for itself.
        if (focus && focus != hit.handler)
            engine.setFocus(nullptr);
        Press press;
        press.start = event.position;
        if (hit.handler) {
            press.handler = hit.handler->handleAs<Component>();
            if (Component* d = dragHandlerAround(hit.handler)) {
                press.dragger = d->handleAs<Component>();
                press.drag = dynamic_cast<DragHandler*>(d);
            }
        }
        // An entry is stored even with no handler; later moves and the release then find empty
        // handles and do nothing.
        m_presses[event.pointerId] = press;
        if (hit.handler)
            hit.handler->onPointerDown(event);
        break;
    }
    case PointerPhase::Move: {
        auto it = m_presses.find(event.pointerId);
        if (it == m_presses.end())
            return;
        Press& press = it->second;
        // The distance must exceed 20: a move of (12, 16) is exactly 20 and still a tap, while
        // (15, 20) is 25 and starts the drag.
        if (!press.dragging && press.dragger &&
            (event.position - press.start).length() > kDragThreshold) {
            // The widget is cancelled while its handle is still set; the reset then keeps the
            // final release from reaching it.
            if (Component* h = press.handler.get())
                cancelOn(h, event);
            press.handler.reset();
            press.dragging = true;
            press.drag->beginDrag(event, press.start);
        }
        // The move that begins a drag also falls through to here, so beginDrag is followed at once
        // by drag with the same event.
        if (press.dragging) {
            if (press.dragger)
                press.drag->drag(event);
        } else if (Component* h = press.handler.get()) {
            h->onPointerMove(event);
        }
        break;
    }
    case PointerPhase::Up:
    case PointerPhase::Cancel: {
        auto it = m_presses.find(event.pointerId);
        if (it == m_presses.end())
            return;
        // Copied and erased before any callback, so the entry is already gone if a handler routes
        // further input.
        Press press = it->second;
        m_presses.erase(it);
        if (press.dragging) {
            if (press.dragger)
                press.drag->endDrag(event);
        } else if (Component* h = press.handler.get()) {
            h->onPointerUp(event);
        }
        break;
    }
    case PointerPhase::Scroll: {
        const Hit hit = hitTest(engine, event.position);
        // The nearest drag handler at or above the hit node takes the scroll, and the search ends
        // there.
        for (Node* n = hit.node; n; n = n->parent()) {
            for (const auto& c : n->components()) {
                if (dynamic_cast<DragHandler*>(c.get())) {
                    c->onScroll(event);
                    return;
                }
            }
        }
        break;
    }
    }
}

namespace {

// Active components, topmost (last drawn) first.
std::vector<Handle<Component>> topmostFirst(Engine& engine) {
    // Handles are collected instead of pointers because a callback may destroy components later in
    // the list.
    std::vector<Handle<Component>> out;
    Engine::visitDrawOrder(engine.root(), [&](Node& n) {
        for (const auto& c : n.components()) {
            // Only a Behaviour has an enabled flag to check; other components are always listed.
            const auto* b = dynamic_cast<const Behaviour*>(c.get());
            if (!b || b->enabled())
                out.push_back(c->handleAs<Component>());
        }
        return true;
    });
    std::reverse(out.begin(), out.end());
    return out;
}

} // namespace

void UiInputRouter::routeText(Engine& engine, std::string_view text) {
    // An active focus takes the text whole, with no fallback; an inactive one is passed over and
    // the free-text search runs.
    if (Component* f = engine.focus(); f && f->node().activeInHierarchy()) {
        f->onTextInput(text);
        return;
    }
    for (const Handle<Component>& h : topmostFirst(engine))
        if (Component* c = h.get(); c && c->node().activeInHierarchy() && c->onFreeText(text))
            return;
}

void UiInputRouter::routeKey(Engine& engine, const KeyEvent& event) {
    if (Component* f = engine.focus(); f && f->node().activeInHierarchy()) {
        f->onKey(event);
        return;
    }
    // Activity is checked again for each component, since an earlier onFreeKey call may have
    // hidden its node.
    for (const Handle<Component>& h : topmostFirst(engine))
        if (Component* c = h.get(); c && c->node().activeInHierarchy() && c->onFreeKey(event))
            return;
}

bool anyWantsFreeText(Engine& engine) {
    bool wanted = false;
    Engine::visitDrawOrder(engine.root(), [&](Node& n) {
        for (const auto& c : n.components()) {
            const auto* b = dynamic_cast<const Behaviour*>(c.get());
            if ((!b || b->enabled()) && c->wantsFreeText())
                wanted = true;
        }
        // Once one is found, further visits cannot change the answer.
        return !wanted;
    });
    return wanted;
}

void installUi(Engine& engine) {
    engine.setInputRouter(std::make_unique<UiInputRouter>());
    engine.addLayoutPass([](Engine& e) { layoutNow(e.root()); });
}

} // namespace chabaka::ui
