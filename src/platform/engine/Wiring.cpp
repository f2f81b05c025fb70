/*
 * Walks a node tree, parent before children, and aborts the process at the first required pointer
 * found null. The on/off switch is read only by the tree walk, so a direct call to requireWired
 * stops the program even when checks are off.
 */
#include "platform/engine/Wiring.h"

#include "platform/engine/Component.h"
#include "platform/engine/Node.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace chabaka {

bool wiringChecksOn() {
#ifndef NDEBUG
    return true;
#else
    const char* on = std::getenv("CHABAKA_CHECK_WIRING");
    // Unset, empty and exactly "0" mean off; "false" or "00" still turn the checks on.
    return on && *on && std::string_view(on) != "0";
#endif
}

void requireWired(const Component& owner, std::string_view component, std::string_view field,
                  const void* value) {
    if (value)
        return;
    const std::string where = owner.hasNode() ? owner.node().path() : std::string("(no node)");
    // A fault of the build, not of the run: straight to stderr, whatever the
    // log echoes, before stopping.
    std::fprintf(stderr, "wiring: %.*s.%.*s of %s is not set\n", static_cast<int>(component.size()),
                 component.data(), static_cast<int>(field.size()), field.data(), where.c_str());
    std::fflush(stderr);
    std::abort();
}

void requireWired(const Component& owner, std::string_view component,
                  std::initializer_list<WiredField> fields) {
    // Fields are tested in list order, so only the first null one is reported.
    for (const WiredField& f : fields)
        requireWired(owner, component, f.name, f.value);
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
