// What every room component reaches: the database, the global state, the
// stored settings, and small helpers over them.
#pragma once

#include "platform/db/Database.h"
#include "platform/device/Status.h"

#include <string>
#include <string_view>

namespace chabaka {
class Node;
class Persistent;
} // namespace chabaka
namespace chabaka::sync {
struct Services;
}
namespace chabaka::ui {
class Text;
}

namespace chabaka::online {

// A reference to `path` in the services' database, or an error.
Expected<db::DatabaseReference> onlineReference(const sync::Services* services,
                                                std::string_view path);

// The device's identifier: the owner named in its room entries and messages.
std::string deviceOf(const sync::Services* services);

// The global state given, else the process's one.
Persistent* stateOr(Persistent* given);

void setActive(Node* node, bool on);
bool showing(const Node* node);

// Puts a player's name (or any text typed by a player) into a text: cut to
// `count` characters, shaped when it holds an Arabic letter.
void showName(ui::Text* text, const std::string& name, std::size_t count, const Persistent* state);
// The panels' name line, "Mr: " and the winner's name (shaped when Arabic).
void showWinner(ui::Text* text, const std::string& name, const Persistent* state);
// Puts a text as written, or its Arabic form in the state's language, into a
// text, followed by `tail` (a number, a player's name); shaped where Arabic
// shows.
void showWords(ui::Text* text, std::string_view written, const Persistent* state,
               const std::string& tail = {});

} // namespace chabaka::online
