/*
 * Picks the first non-empty message each frame and touches the text and panel only when it
 * changes.
 */
#include "ui/StatusLine.h"

#include "platform/engine/Node.h"
#include "platform/ui/Text.h"

namespace chabaka::anim {

void StatusLine::Update() {
    std::string message;
    for (const Source& source : sources) {
        if (source)
            message = source();
        if (!message.empty())
            break;
    }
    // m_shown starts empty, so the panel keeps its initial state until a first message.
    if (message == m_shown)
        return;
    m_shown = message;
    if (text)
        text->text = message;
    if (panel)
        panel->setActive(!message.empty());
}

} // namespace chabaka::anim
