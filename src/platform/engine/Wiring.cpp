#include "platform/engine/Wiring.h"

#include "platform/device/Log.h"
#include "platform/engine/Component.h"
#include "platform/engine/Node.h"

#include <cstdlib>
#include <string>

namespace chabaka {

bool wiringChecksOn() {
#ifndef NDEBUG
    return true;
#else
    const char* on = std::getenv("CHABAKA_CHECK_WIRING");
    return on && *on && std::string_view(on) != "0";
#endif
}

void requireWired(const Component& owner, std::string_view component, std::string_view field,
                  const void* value) {
    if (value)
        return;
    const std::string where = owner.hasNode() ? owner.node().path() : std::string("(no node)");
    log::error("wiring: " + std::string(component) + "." + std::string(field) + " of " + where +
               " is not set");
    std::abort();
}

void checkWiring(const Node& root) {
    if (!wiringChecksOn())
        return;
    for (const auto& component : root.components())
        component->checkWiring();
    for (const auto& child : root.children())
        checkWiring(*child);
}

} // namespace chabaka
