// Required wiring: the collaborators a component cannot work without, which
// the screen assembly sets. A component names them in `checkWiring`; the
// assembly runs `checkWiring(root)` once its scene is built. The check is on
// in debug builds and whenever CHABAKA_CHECK_WIRING is set to anything but
// "0" (the tests set it: the normal build defines NDEBUG). A missing one
// stops the program with the component, its node and the field.
#pragma once

#include <initializer_list>
#include <string_view>

namespace chabaka {

class Component;
class Node;

bool wiringChecksOn();

void requireWired(const Component& owner, std::string_view component, std::string_view field,
                  const void* value);
struct WiredField {
    std::string_view name;
    const void* value;
};
void requireWired(const Component& owner, std::string_view component,
                  std::initializer_list<WiredField> fields);

// Every component's checkWiring, in the tree under `root` (inactive nodes too).
void checkWiring(const Node& root);

} // namespace chabaka
