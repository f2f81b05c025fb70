// The account screen: reads or creates the player's account (the identity is
// the device), greets the player, renames, opens the three external pages and
// quits. The play control shows once the account is known.
#pragma once

#include "core/Records.h"
#include "platform/device/Status.h"
#include "platform/engine/Behaviour.h"
#include "sync/Services.h"

#include <functional>
#include <string>
#include <string_view>

namespace chabaka {

class Persistent;
namespace ui {
class Button;
class InputField;
class Text;
} // namespace ui

class Account_Manager : public Behaviour {
public:
    explicit Account_Manager(const sync::Services& services);

    Account account;
    // Set by buildAccountScreen (app/AccountScreen.cpp): observed, not owned, scene-long.
    ui::Text* Hello = nullptr;
    std::string Account_Path;
    Node* playButton = nullptr;
    Node* renamePanel = nullptr;
    ui::InputField* inputField = nullptr;
    // The rename panel's confirm control and its caption: it says what the
    // name still lacks, and takes a tap only once the name is valid.
    ui::Button* confirmButton = nullptr;
    ui::Text* confirmCaption = nullptr;
    // Unset: Persistent::instance().
    Persistent* persistent = nullptr;
    // Opens an address in the browser or store (a seam for tests).
    std::function<Status(std::string_view)> openLink;

    void Read_Account();
    void Creat_Account();
    void Save_Account(const Account& New_Account);
    void rename();
    // Bound to the rename entry's change event.
    void Name_Changed(const std::string& typed);
    void Quit();
    void To_Classic_Chabaka();
    void To_Arabic_Chabaka();
    void To_Photos_Chabaka();

    void Start() override;
    void OnDisable() override;

private:
    Persistent* state() const;
    void adopt(const Account& stored);
    void open(const std::string& link);
    std::string defaultName() const;
    const sync::Services& m_services;
};

// "User:" followed by the first 10 characters of the device identifier.
std::string defaultUserName(std::string_view deviceId);
// At least 6 characters and none of / . # $ [ ] (the name becomes part of a
// database key).
bool isAcceptableUserName(std::string_view name);

} // namespace chabaka
