/*
 * Start sets Account_Path and reads the account from it; a missing file or an empty name leads to
 * a save, and a successful save reads the file back. Loading, creating and renaming all end in
 * adopt, which copies the account into this component and the shared Persistent state, fills the
 * greeting and reveals the play control. Persistent and the widget pointers may be null, so they
 * are checked before use.
 */
#include "profile/Account_Manager.h"

#include "core/Json.h"
#include "core/LocalFiles.h"
#include "core/Persistent.h"
#include "platform/device/Log.h"
#include "platform/device/OpenAddress.h"
#include "platform/engine/Engine.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "social/GoogleAds.h"

namespace chabaka {

std::string defaultUserName(std::string_view deviceId) {
    // The prefix keeps the name non-empty even for an empty identifier, so Read_Account adopts the
    // file it has just had rewritten instead of saving again.
    return "User:" + utf8::substr(deviceId, 0, 10);
}

bool isAcceptableUserName(std::string_view name) {
    // Counts characters, not bytes: six Arabic letters pass as six although they take twelve bytes
    // in UTF-8.
    if (utf8::length(name) < 6)
        return false;
    return name.find_first_of("/.#$[]") == std::string_view::npos;
}

// The services are kept by reference and must outlive this component.
Account_Manager::Account_Manager(const sync::Services& services)
    : openLink([](std::string_view url) { return openAddress(url); }), m_services(services) {}

Persistent* Account_Manager::state() const {
    return persistent ? persistent : Persistent::instance();
}

std::string Account_Manager::defaultName() const {
    return defaultUserName(m_services.deviceId);
}

void Account_Manager::OnDisable() {
    if (social::GoogleAds* ads = social::GoogleAds::instance())
        ads->HideBannerMREC();
}

void Account_Manager::Start() {
    if (social::GoogleAds* ads = social::GoogleAds::instance())
        ads->ShowBannerMREC();
    log::debug("account manager active"); // exact: tests and operators match this line
    Account_Path = (m_services.dataFolder / "account_Path.json").string();
    account = Account{};
    Read_Account();
    // Brings the confirm control in line with the text already in the field, before any change
    // event arrives.
    if (inputField)
        Name_Changed(inputField->text());
}

void Account_Manager::Read_Account() {
    // A file that does not parse is kept aside by the loader and counts as missing.
    auto stored = loadAccountFile(Account_Path);
    if (!stored) {
        Creat_Account();
        return;
    }
    if (stored->UserName.get().empty()) {
        // Only the name is filled in; the other stored fields are saved back as they were read.
        stored->UserName = defaultName();
        Save_Account(*stored);
        return;
    }
    adopt(*stored);
}

void Account_Manager::Creat_Account() {
    Account created;
    created.UserID = m_services.deviceId;
    created.UserName = defaultName();
    Save_Account(created);
}

void Account_Manager::Save_Account(const Account& New_Account) {
    if (Status written = writeLocalFile(Account_Path, toJsonText(New_Account)); !written) {
        // Reading the file back would find the old one (or none) and try
        // again for ever: go on with the account in memory.
        log::error("Account not saved: " + written.error());
        adopt(New_Account);
        return;
    }
    Read_Account();
}

void Account_Manager::adopt(const Account& stored) {
    account = stored;
    if (Persistent* s = state())
        s->account = stored;
    if (Hello)
        Hello->text = stored.UserName.get();
    // Also reached when the save failed, so a write error does not keep the player from playing.
    if (playButton)
        playButton->setActive(true);
}

void Account_Manager::rename() {
    if (!inputField)
        return;
    const std::string name = inputField->text();
    // A refused name leaves the panel open and the account untouched.
    if (!isAcceptableUserName(name))
        return;
    // Starting from the current account changes the name alone and keeps UserID, the key the
    // avatar is uploaded under.
    Account changed = account;
    changed.UserName = name;
    Save_Account(changed);
    if (Hello)
        Hello->text = name;
    if (renamePanel)
        renamePanel->setActive(false);
}

void Account_Manager::Name_Changed(const std::string& typed) {
    const bool valid = isAcceptableUserName(typed);
    if (confirmButton)
        confirmButton->setInteractable(valid);
    if (!confirmCaption)
        return;
    // Length is tested before the forbidden characters: "ab/c" gets the six-letter message, while
    // "abc/def" is long enough and gets the one about characters.
    if (valid)
        confirmCaption->text = "تأكيد"; // "Confirm"
    else if (utf8::length(typed) < 6)
        confirmCaption->text = "ستة أحرف على الأقل"; // "Six letters at least"
    else
        confirmCaption->text = "بلا / . # $ [ ]"; // "Without / . # $ [ ]"
}

void Account_Manager::Quit() {
    engine().quit();
}

void Account_Manager::open(const std::string& link) {
    if (Status opened = openLink(link); !opened)
        log::error("Page not opened: " + opened.error());
}

void Account_Manager::To_Classic_Chabaka() {
    if (Persistent* s = state())
        open(s->Link_Chabaka_Classic);
}

void Account_Manager::To_Arabic_Chabaka() {
    if (Persistent* s = state())
        open(s->Link_Chabaka_Arabe);
}

void Account_Manager::To_Photos_Chabaka() {
    if (Persistent* s = state())
        open(s->Link_Chabaka_Photoss);
}

} // namespace chabaka
