/*
 * Creates a room from a typed name and opens its screens once the write is confirmed. Looby checks
 * the name and fills Room_To_Creat with the room's details and the creator as its first player;
 * Distributeur_Controller adds a drawn grid and writes the record, with retries. Answers come back
 * through a mailbox that Update empties, and a name found taken at that point returns to
 * Looby::nameTaken. MyRoomName must be set before SendRoom, which builds the record's path from
 * it.
 */
#include "online/Looby.h"

#include "core/Persistent.h"
#include "menus/Demarage.h"
#include "online/Chat_Manager.h"
#include "online/LoobyManager.h"
#include "online/OnlineLinks.h"
#include "online/RoomController.h"
#include "online/Winer_Controller.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

#include <algorithm>

namespace chabaka::online {

namespace {

// "The room could not be created; try again"
constexpr const char* kCreateFailed =
    "\u062A\u0639\u0630\u0651\u0631 \u0625\u0646\u0634\u0627\u0621 \u0627\u0644\u063A\u0631\u0641"
    "\u0629\u060C \u062D\u0627\u0648\u0644 \u0645\u062C\u062F\u062F\u064B\u0627";

std::string fieldText(const ui::InputField* f) {
    return f ? f->text() : std::string();
}

} // namespace

void Looby::CreatRoom() {
    if (demarage) {
        setActive(demarage->Chat_Panel, false);
        setActive(demarage->score_Panel, false);
    }
    std::string name = fieldText(RoomName);
    if (!isAcceptableRoomName(name)) {
        refuse("Name!!!");
        return;
    }
    // Capitalised before the duplicate search, so the name compared is the same one that would be
    // stored.
    name = capitaliseRoomName(name);
    if (RoomName)
        RoomName->setTextWithoutNotify(name);
    verification_Double(name);
}

void Looby::OnEnable() {
    showWords(Placeholder, "Room Name...", stateOr(persistent)); // exact: players see it as written
}

// The notice is written into the name field itself, so the button goes off to keep it from being
// sent as a name. later() empties the field and turns the button on again.
void Looby::refuse(const char* notice) {
    const Persistent* p = stateOr(persistent);
    if (button)
        button->setInteractable(false);
    if (RoomName)
        RoomName->setTextWithoutNotify(
            words(notice, p ? p->language : chabaka::Language::Original));
    // The form may be destroyed during the wait; the handle then gives null and the call does
    // nothing.
    Handle<Looby> self = handleAs<Looby>();
    invoke(3, [self] {
        if (Looby* l = self.get())
            l->later();
    });
}

void Looby::verification_Double(const std::string& name) {
    // This looks only at the names the lobby has loaded, which spares a write for a known
    // duplicate. A room missing from that list is caught later by the Exists outcome.
    if (loobyManager && std::find(loobyManager->RoomsName.begin(), loobyManager->RoomsName.end(),
                                  name) != loobyManager->RoomsName.end()) {
        nameTaken();
        return;
    }
    Persistent* p = stateOr(persistent);
    if (!p || !distributeur_Controller)
        return;
    const std::string me = p->account.UserName.present() ? *p->account.UserName : "";
    // The final 1 is the player count and has to agree with the single entry put into players
    // below.
    roomInfo = RoomInfo{name, me, kMaxPlayers, 1};
    p->MyRoomName = name;
    players = {
        Players{me, roomTimeStamp(p->utcNow()), 0, 0, deviceOf(distributeur_Controller->services)}};
    Room room;
    room.roomInfo = roomInfo;
    room.players = players;
    distributeur_Controller->Room_To_Creat = room;
    // The creator needs the room and this pointer before Distributeur() runs: the room is copied
    // into the write, and looby is how a lost race for the name is reported.
    distributeur_Controller->looby = this;
    // Switched on before the write starts, since that node's Update drives the retry and takes the
    // answer.
    setActive(&distributeur_Controller->node(), true);
    distributeur_Controller->Distributeur();
    if (RoomName)
        RoomName->setTextWithoutNotify("");
}

// Called both for a name found in the lobby's list and for one the database turned out to hold.
void Looby::nameTaken() {
    log::debug("sorry! this name exist "); // exact: tests and operators match this line
    refuse("Exist!!!");
}

void Looby::later() {
    if (Placeholder)
        showWords(Placeholder, "Room Name...",
                  stateOr(persistent)); // exact: players see it as written
    if (RoomName)
        RoomName->setTextWithoutNotify("");
    if (button)
        button->setInteractable(true);
}

// ---- the room creator --------------------------------------------------

void Distributeur_Controller::Distributeur() {
    Persistent* p = stateOr(persistent);
    if (!p)
        return;
    // A failed draw ends here with a notice to the player, so no room is written without a grid.
    auto drawn = drawRoomGrid(p->chabakaData, range);
    if (!drawn) {
        log::error("no room created: " + drawn.error());
        if (tellPlayer)
            tellPlayer(kCreateFailed);
        return;
    }
    RDM_Lavel = drawn->Level_Number;
    RDM_Chabaka = drawn->Chabaka_Number;
    Room_To_Creat.chabaka_Proposed = *drawn;
    // The creator's own state gets the same grid as the record, just as joining a room copies the
    // grid from its tile.
    p->chabaka_Proposed = *drawn;
    SendRoom();
}

void Distributeur_Controller::SendRoom() {
    Persistent* p = stateOr(persistent);
    if (!p)
        return;
    Room_To_Creat.player_Winer = Player_Winer{false, "", 0, ""};
    auto ref = onlineReference(services, gamePath(p->MyRoomName));
    if (!ref) {
        log::error("room not created: " + ref.error());
        if (tellPlayer)
            tellPlayer(kCreateFailed);
        return;
    }
    // The room is copied into the callback, so a retry writes the same name, players and grid even
    // if Room_To_Creat has changed since. The shared mailbox outlives this object if an answer
    // comes late.
    m_retry.start([ref = *ref, room = Room_To_Creat, box = m_sent](std::uint64_t write) {
        createRoom(ref, room, [box, write](const RoomWriteResult& r) { box->put({write, r}); });
    });
}

void Distributeur_Controller::OnDisable() {
    m_retry.cancel(); // the lobby was left: no room is made behind the player's back
}

void Distributeur_Controller::Update() {
    m_retry.poll(engine().realtime());
    auto taken = m_sent->take();
    if (!taken)
        return;
    // Failed leaves the attempt open for another try and returns before settled(); the outcomes
    // below are final.
    if (taken->second.outcome == RoomWrite::Failed) {
        log::error("room not created, tried again soon: " + taken->second.error);
        m_retry.failed(taken->first, engine().realtime());
        return;
    }
    m_retry.settled(taken->first);
    const RoomWriteResult* sent = &taken->second;
    switch (sent->outcome) {
    // The screens open only now, so a room that was never written is never entered.
    case RoomWrite::Written:
        log::debug("Room Created"); // exact: tests and operators match this line
        setActive(roomController ? &roomController->node() : nullptr, true);
        setActive(winer_Controller ? &winer_Controller->node() : nullptr, true);
        if (chat_Manager) {
            setActive(&chat_Manager->node(), true);
            chat_Manager->Destroy_Chat();
        }
        break;
    case RoomWrite::Exists:
        // Lost the race for the name: another player created it first.
        if (looby)
            looby->nameTaken();
        break;
    // Any other outcome is not retried: the player is told, and has to press again.
    default:
        log::error("room not created: " + sent->error);
        if (tellPlayer)
            tellPlayer(kCreateFailed);
        break;
    }
}

} // namespace chabaka::online
