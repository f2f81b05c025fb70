#include "app/KeyNavigation.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/UiInput.h"

#include <algorithm>
#include <cmath>

namespace chabaka::app {
namespace {

ui::ScrollRect* scrollAround(Node& n) {
    for (Node* p = n.parent(); p; p = p->parent())
        if (auto* s = p->getComponent<ui::ScrollRect>())
            return s;
    return nullptr;
}

// Reachable: nothing drawn over it takes the press, or it is only scrolled
// out of its list's view while the list itself is uncovered.
bool uncovered(Engine& engine, ui::Selectable& b) {
    Node& n = b.node();
    const ui::Hit hit = ui::hitTest(engine, n.worldCenter());
    if (hit.handler == &b)
        return true;
    ui::ScrollRect* scroll = scrollAround(n);
    if (!scroll)
        return false;
    const ui::Hit view = ui::hitTest(engine, scroll->node().worldCenter());
    const bool listShows =
        view.node && (view.node == &scroll->node() || view.node->isDescendantOf(scroll->node()));
    return listShows && (hit.handler == scroll || !hit.node ||
                         !scroll->node().worldRect().contains(n.worldCenter()));
}

// Moves the list so that the node shows whole in its view.
void keepInView(Node& n) {
    ui::ScrollRect* scroll = scrollAround(n);
    Node* content = scroll ? scroll->content() : nullptr;
    if (!content)
        return;
    const Rect view = scroll->node().worldRect();
    const Rect r = n.worldRect();
    constexpr float kMargin = 20;
    if (r.min.y < view.min.y)
        content->rect().anchoredPosition.y += view.min.y - r.min.y + kMargin;
    else if (r.max.y > view.max.y)
        content->rect().anchoredPosition.y -= r.max.y - view.max.y + kMargin;
    scroll->stopMovement();
}

ui::InputField* asField(ui::Selectable* s) {
    return s && s->node().activeInHierarchy() && s->interactable()
               ? dynamic_cast<ui::InputField*>(s)
               : nullptr;
}

} // namespace

std::vector<ui::Selectable*> KeyNavigation::reachable() {
    std::vector<ui::Selectable*> out;
    Engine::visitDrawOrder(engine().root(), [&](Node& n) {
        ui::Selectable* s = n.getComponent<ui::Button>();
        if (!s)
            s = n.getComponent<ui::InputField>();
        if (s && s->interactable() && uncovered(engine(), *s))
            out.push_back(s);
        return true;
    });
    // Reading order: rows from the top, each from the right.
    std::stable_sort(out.begin(), out.end(), [](ui::Selectable* a, ui::Selectable* b) {
        const Vec2 pa = a->node().worldCenter(), pb = b->node().worldCenter();
        if (std::abs(pa.y - pb.y) > 40)
            return pa.y > pb.y;
        return pa.x > pb.x;
    });
    return out;
}

bool KeyNavigation::onFreeKey(const KeyEvent& e) {
    if (!e.down)
        return false;
    int step = 0;
    switch (e.key) {
    case Key::Tab:
        step = e.shift ? -1 : 1;
        break;
    case Key::Down:
    case Key::Left:
        step = 1;
        break;
    case Key::Up:
    case Key::Right:
        step = -1;
        break;
    case Key::Enter: {
        ui::Selectable* s = framed();
        if (!s || !s->node().activeInHierarchy())
            return false;
        if (ui::InputField* field = asField(s))
            field->focus();
        else if (auto* b = dynamic_cast<ui::Button*>(s))
            b->click();
        return true;
    }
    default:
        return false;
    }
    const std::vector<ui::Selectable*> buttons = reachable();
    if (buttons.empty())
        return false;
    const int n = static_cast<int>(buttons.size());
    const auto at = std::find(buttons.begin(), buttons.end(), framed());
    const int next = at == buttons.end() ? (step > 0 ? 0 : n - 1)
                                         : (static_cast<int>(at - buttons.begin()) + step + n) % n;
    frameOn(buttons[static_cast<std::size_t>(next)]);
    return true;
}

bool KeyNavigation::onFreeText(std::string_view text) {
    // Typing on a framed field starts editing it with what was typed.
    ui::InputField* field = asField(framed());
    if (!field)
        return false;
    field->focus();
    if (field->focused())
        field->onTextInput(text);
    return true;
}

bool KeyNavigation::wantsFreeText() const {
    // A window sends typed text only while its text input is on.
    return asField(framed()) != nullptr;
}

void KeyNavigation::frameOn(ui::Selectable* button) {
    if (Node* old = m_frameNode.get())
        old->destroy();
    m_frameNode = Handle<Node>();
    m_framed = button ? button->handleAs<ui::Selectable>() : Handle<ui::Selectable>();
    if (!button)
        return;
    keepInView(button->node());
    Node& f = button->node().addChild("KeyFrame");
    f.rect().stretch();
    f.rect().sizeDelta = {16, 16};
    // A ring over the button; without one, a tint under its caption.
    auto& img = f.addComponent<ui::Image>(Colour{1.0f, 0.62f, 0.10f, frame ? 1.0f : 0.45f});
    img.sprite = frame;
    img.raycastTarget = false;
    if (!frame)
        f.setSiblingIndex(0);
    m_frameNode = f.handle();
}

void KeyNavigation::LateUpdate() {
    // The framed button went away or was covered: no frame until the next key.
    ui::Selectable* b = framed();
    if (m_frameNode.get() && (!b || !b->node().activeInHierarchy()))
        frameOn(nullptr);
}

} // namespace chabaka::app
