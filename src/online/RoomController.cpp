// A room, step by step (everything but the database replies runs in Update):
//
//   join (CurrentRoom.JoinToRoom)  the lobby writes our entry, sets MyRoomName
//                                  and shows this controller's node
//   OnEnable    the week known, the home button bound (rating offer or leave),
//               GetRoom and GetChat: value listeners on the room's "Game" and
//               "Chat"; their replies only fill a mailbox
//   Update      a newer room record -> xxx; a chat -> Chat_Manager.Update_Chat;
//               a send's outcome -> handleSend; Player_Leave_Room -> lobby
//   xxx         the counts copied, Resultat_Origine rebuilt; then the first
//               step that applies: just entered -> play (the grid starts);
//               scoreboard rebuilt; a winner -> Winer_Controller picks the
//               panel; our entry complete -> Send_GameFinish; a panel up and
//               no winner -> the winner's new game: offer the replay
//   the grid    each save of a room grid calls Send_ChabakaInfo (our entry)
//   leave       Quit_Room / Quitt_Because_Error / Delete_Room -> leave: grid
//               torn down, lobby shown; OnDisable drops the listeners
//
// Every room write is one conditional update decided on the stored record
// (RoomStore), so two members never overwrite each other's entry.

#include "online/RoomController.h"

#include "core/Json.h"
#include "core/Persistent.h"
#include "grid/InstintiateCareaux.h"
#include "menus/Modes.h"
#include "online/ChatRecords.h"
#include "online/Chat_Manager.h"
#include "online/LoobyManager.h"
#include "online/OnlineLinks.h"
#include "online/RoomRecords.h"
#include "online/Scors_spawner.h"
#include "online/Winer_Controller.h"
#include "platform/device/Log.h"
#include "platform/device/Settings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "social/GoogleAds.h"
#include "sync/Services.h"

#include <algorithm>
#include <chrono>

namespace chabaka::online {

namespace {

// "This room was removed"
constexpr const char* kRoomRemoved =
    "\u0623\u064F\u0632\u064A\u0644\u062A \u0647\u0630\u0647 \u0627\u0644\u063A\u0631\u0641\u0629";

} // namespace

// A steady clock never steps back when the device's time is set, so a larger stamp means a later
// read. Stamps can be compared only within one run of the program.
std::int64_t readStamp() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

// The state set on this component wins, then the grid's, then the process's one, so a test or a
// second screen can work on its own state.
Persistent* RoomController::state() const {
    if (persistent)
        return persistent;
    if (demarage)
        return demarage->state();
    return Persistent::instance();
}

std::string RoomController::userName() const {
    Persistent* p = state();
    return p && p->account.UserName.present() ? *p->account.UserName : std::string();
}

void RoomController::OnEnable() {
    Persistent* p = state();
    // Worked out once and kept for later rooms; bindHomeButton reads it, so it comes first.
    if (!m_weekKnown) {
        week = menus::weekOfYear(today ? today() : menus::localToday());
        m_weekKnown = true;
    }
    if (p)
        p->roomController = this;
    bindHomeButton();
    // Before GetChat, which listens under the reference that GetRoom stores.
    GetRoom();
    GetChat();
}

void RoomController::bindHomeButton() {
    if (!Home_MenuSetting_Online)
        return;
    auto& click = Home_MenuSetting_Online->onClick;
    // OnEnable runs at each entry into a room: without this, one click would act once for each
    // earlier entry.
    click.removeAllListeners();
    const std::string rate = settings ? settings->getString(menus::kKeyRate) : std::string();
    // The button may outlive this controller, so the callbacks hold a handle and do nothing once
    // it is empty.
    Handle<RoomController> self = handleAs<RoomController>();
    // The rating panel comes from week 17 on, until the stored setting reads "Rated"; in week 16
    // the button still asks to leave.
    if (rate != "Rated" && week > 16)
        click.addListener([self] {
            if (RoomController* r = self.get())
                r->View_Rating_panel();
        });
    else
        click.addListener([self] {
            if (RoomController* r = self.get())
                r->Ask_Quit_Room();
        });
}

void RoomController::OnDisable() {
    // An old room's listeners must never reach the next room's screen.
    detach();
}

// Runs when the node goes off and again at the start of GetRoom. The listeners go first and the
// mailboxes are emptied after them, so that no record or chat of the old room waits for the next
// Update.
void RoomController::detach() {
    if (m_roomListener)
        m_listenRef.child("Game").removeListener(m_roomListener);
    if (m_chatListener)
        m_listenRef.child("Chat").removeListener(m_chatListener);
    m_roomListener = {};
    m_chatListener = {};
    m_listening.clear();
    m_room->clear();
    m_chat->clear();
    m_sent->clear();
    m_finished->clear();
    // Writes wait only while the room is open.
    m_sendRetry.cancel();
    m_finishRetry.cancel();
    m_chatRetry.cancel();
    m_chatSent->clear();
    if (!m_chatOutbox.empty())
        log::error(std::to_string(m_chatOutbox.size()) +
                   " chat messages not sent: the room was left before the network came back");
    m_chatOutbox.clear();
    m_gone->store(false);
    // Otherwise restoreOwnEntry could compare the next room with an entry sent to this one.
    m_lastSent.reset();
    // Lets a doubted winner of the same name be logged again in the next room.
    m_doubted.clear();
}

void RoomController::GetRoom() {
    Persistent* p = state();
    if (!p)
        return;
    // Before m_listenRef is replaced: the old listeners can be removed only through the old
    // reference.
    detach();
    auto ref = onlineReference(services, roomPath(p->MyRoomName));
    if (!ref) {
        log::error("room not followed: " + ref.error());
        return;
    }
    m_listenRef = *ref;
    m_listening = p->MyRoomName;
    // Any stamp is newer than 0, so the first record of this room is taken.
    m_selectedAt = 0;
    db::DatabaseReference game = ref->child("Game");
    // The listener's snapshot is the node's value: no second read is needed.
    m_gone->store(false);
    // Belongs to this one listener. A first snapshot without a record is a room not written yet;
    // only one that comes after a record was seen counts as a removal.
    auto seen = std::make_shared<std::atomic<bool>>(false);
    m_roomListener = game.addValueListener(
        [box = m_room, gone = m_gone, seen, name = m_listening](const db::DataSnapshot& snap) {
            log::debug(snap.key());
            if (!snap.exists()) {
                // Removed after we saw it: every member goes back to the lobby.
                if (seen->load())
                    gone->store(true);
                return;
            }
            seen->store(true);
            auto room = readOrMendRoom(snap.value(), name);
            if (!room) {
                log::error("room " + name + " does not read: " + room.error());
                return;
            }
            // A record that carries another room's name is dropped here, before it can reach the
            // mailbox.
            if (room->roomInfo.Name != name)
                return;
            // Exact text below: tests and operators match this line
            log::debug(room->roomInfo.Name + " Room Updated");
            // Stamped on arrival, not when Update takes it, so that it compares rightly with
            // records read elsewhere in between.
            box->put({std::move(*room), readStamp()});
        });
}

void RoomController::GetChat() {
    // Emptied at once, so the last room's messages do not stand in for this one's until the first
    // snapshot comes.
    ChatSelected = Chat{};
    if (!m_listenRef.valid())
        return;
    m_chatListener = m_listenRef.child("Chat").addValueListener(
        [box = m_chat, name = m_listening](const db::DataSnapshot& snap) {
            log::debug(snap.key());
            Chat chat; // a chat nobody wrote in yet is an empty one
            if (snap.exists()) {
                std::size_t skipped = 0;
                // Entries that are not messages are counted and left out; the others still show.
                chat = readChat(snap.value(), &skipped);
                if (skipped)
                    log::error("chat of " + name + ": " + std::to_string(skipped) +
                               " entries are not messages");
            }
            log::debug(name + " Chat Updated"); // exact: tests and operators match this line
            box->put(std::move(chat));
        });
}

// Takes a record read outside the listener, under the same tests as Update: our room, and newer
// than the one held. If the record held was read at 60, one read at 50 is dropped. It only stores
// the record; the steps of xxx wait for the next one that the listener brings.
void RoomController::offerRecord(const Room& room, std::int64_t readAt) {
    Persistent* p = state();
    if (!p || room.roomInfo.Name != p->MyRoomName || readAt <= m_selectedAt)
        return;
    RoomSelected = room;
    m_selectedAt = readAt;
}

// Outcomes are taken before the polls, so a write that has just settled is not made again, and one
// that has just failed gets its pause first. The removal and the leave request come last because
// they switch this node off.
void RoomController::Update() {
    Persistent* p = state();
    if (auto room = m_room->take()) {
        // Only a record of the room we are in counts.
        if (p && room->record.roomInfo.Name == p->MyRoomName && room->readAt > m_selectedAt) {
            RoomSelected = std::move(room->record);
            m_selectedAt = room->readAt;
            xxx();
        }
    }
    if (auto chat = m_chat->take()) {
        ChatSelected = std::move(*chat);
        if (chat_Manager) {
            setActive(&chat_Manager->node(), true);
            if (ChatSelected.Messages.present())
                chat_Manager->Update_Chat(ChatSelected);
        }
    }
    // The pair is the write's number and its result. Only Failed is tried again: any other
    // outcome, such as Gone, Full or Stale, would not change by repeating the write.
    if (auto sent = m_sent->take()) {
        if (sent->second.outcome == RoomWrite::Failed)
            m_sendRetry.failed(sent->first, engine().realtime());
        else
            m_sendRetry.settled(sent->first);
        handleSend(sent->second);
    }
    if (auto finished = m_finished->take()) {
        if (finished->second.outcome == RoomWrite::Failed)
            m_finishRetry.failed(finished->first, engine().realtime());
        else
            m_finishRetry.settled(finished->first);
        handleFinish(finished->second);
    }
    if (auto chat = m_chatSent->take()) {
        if (!chat->second) {
            m_chatRetry.failed(chat->first, engine().realtime());
        } else {
            // A message leaves the outbox only once it is written, and only then does the next one
            // go out. This keeps the messages in the order they were typed.
            m_chatRetry.settled(chat->first);
            if (!m_chatOutbox.empty())
                m_chatOutbox.pop_front();
            sendNextChatMessage();
        }
    }
    m_sendRetry.poll(engine().realtime());
    m_finishRetry.poll(engine().realtime());
    m_chatRetry.poll(engine().realtime());
    // exchange clears the flag as it reads it, so one removal acts once. The name test ignores a
    // removal seen for a room we are no longer in.
    if (m_gone->exchange(false) && p && m_listening == p->MyRoomName) {
        log::error("room " + p->MyRoomName + " was removed: back to the lobby");
        if (tellPlayer)
            tellPlayer(kRoomRemoved);
        Quitt_Because_Error();
        return;
    }
    if (Player_Leave_Room) {
        // Cleared first, so that one request makes one departure.
        Player_Leave_Room = false;
        if (instintiateCareaux)
            instintiateCareaux->ClearGrid();
        if (demarage)
            setActive(demarage->GrandChabakaPanel, false);
        setActive(LoobyPanel, true);
        node().setActive(false);
    }
}

// Runs for each record that Update accepts. Each return ends the steps for that record, so their
// order decides which applies.
void RoomController::xxx() {
    Persistent* p = state();
    if (!p)
        return;
    Persistent::Total() = RoomSelected.chabaka_Proposed.Total;
    Persistent::Winer_Name() = RoomSelected.player_Winer.WinerName;
    const std::string me = userName();
    Resultat_Origine.clear();
    for (std::size_t i = 0; i < RoomSelected.players.size(); ++i) {
        const Players& m = RoomSelected.players[i];
        // Members are matched by name, and the stored entry becomes This_Player. If no entry
        // carries our name, the previous entry, place and score stay.
        if (m.Name == me) {
            p->This_Player = m;
            p->Order_Player = static_cast<int32_t>(i);
            Persistent::Score() = m.TotalCorrectCharacters;
        }
        // One "name/score" string for each member, in the record's order: a member A with 12
        // correct characters gives "A/12".
        Resultat_Origine.push_back(m.Name + "/" + std::to_string(m.TotalCorrectCharacters));
    }
    // A visible lobby is the sign that we have just entered. play hides it, so the next record
    // goes on to the steps below.
    if (showing(LoobyPanel)) {
        play();
        return;
    }
    if (scors_Spawner)
        scors_Spawner->Update_Scores();
    // Before the finish tests: it may put our complete entry back into RoomSelected and
    // This_Player, which those tests read.
    restoreOwnEntry();
    const Player_Winer& recorded = RoomSelected.player_Winer;
    // A winner is recorded but does not stand up to the members' entries. m_doubted keeps the
    // name, so it is logged once and not at every record.
    if (recorded.onbe_player_finished && !hasBelievableWinner(RoomSelected) &&
        m_doubted != recorded.WinerName) {
        m_doubted = recorded.WinerName;
        log::error("room " + p->MyRoomName + ": the recorded winner \"" + recorded.WinerName +
                   "\" is no member with a complete entry; the race goes on");
    }
    if (hasBelievableWinner(RoomSelected)) {
        // Kept apart from RoomSelected: once a record names no winner, the panels and
        // newGameStarted still need the one we saw.
        WinerName = RoomSelected.player_Winer.WinerName;
        WinerScore = RoomSelected.player_Winer.WinerScore;
        if (winer_Controller)
            winer_Controller->Seppart_Winer_Losser();
        return;
    }
    Winer_Controller* w = winer_Controller;
    const bool winShowing = w && showing(w->Winer_Panel);
    const bool loseShowing = w && showing(w->Losser_Panel);
    if (!winShowing && !loseShowing) {
        // Each new record starts this again while our entry is complete and no winner stands. The
        // newer write replaces the one before it in m_finishRetry.
        if (isComplete(p->This_Player))
            Send_GameFinish();
        return;
    }
    // A panel shows and no winner is recorded. Either the winner started a
    // new game, or another client wrote the room from a copy older than the
    // finish: then the finish is ours to write back, or the winner's.
    if (!newGameStarted()) {
        if (winShowing && isComplete(p->This_Player))
            Send_GameFinish();
        return;
    }
    m_lastSent.reset(); // that game's entry is never written back
    if (winShowing) {
        // The reset button marks work not done yet. Once it is hidden, later records neither set
        // the name nor clear the grid again.
        if (showing(w->Winer_Reset_Button)) {
            showWinner(w->Text_Winer_Panel, WinerName, state());
            setActive(w->Winer_Reset_Button, false);
            if (instintiateCareaux)
                instintiateCareaux->ClearGrid();
        }
        setActive(w->Winer_Replay_Button, true);
    }
    // The replay button already showing means the offer was made by an earlier record.
    if (loseShowing && !showing(w->Losser_Replay_Button))
        offerLoserReplay();
}

bool RoomController::newGameStarted() const {
    const Persistent* p = state();
    if (!p)
        return false;
    // startGrid copies the room's grid into the state, so a difference lasts until we start the
    // new grid ourselves.
    if (!(RoomSelected.chabaka_Proposed == p->chabaka_Proposed))
        return true;
    // The same grid drawn again: every member back at 0 of it, and the
    // winner we saw kept (a copy from before the finish names nobody).
    const int32_t total = RoomSelected.chabaka_Proposed.Total;
    // With a total of 40, members at 0 of 40 mean a new game, while one member at 3 of 40 does
    // not. The test for an empty list is needed because all_of is true of no members at all.
    return RoomSelected.player_Winer.WinerName == WinerName && !RoomSelected.players.empty() &&
           std::all_of(RoomSelected.players.begin(), RoomSelected.players.end(),
                       [total](const Players& m) {
                           return m.TotalCharacters == total && m.TotalCorrectCharacters == 0;
                       });
}

// Sends our entry again when a record shows other counts than we last sent. With a send in flight
// or waiting, the record may simply be older than it, so nothing is done. The grid sent, the
// room's and the one we play must be the same, and no new game may have begun, or old counts would
// land in another game.
void RoomController::restoreOwnEntry() {
    Persistent* p = state();
    if (!p || !m_lastSent || m_entriesInFlight->load() > 0 || m_sendRetry.waiting() ||
        !(m_lastSentGrid == RoomSelected.chabaka_Proposed) ||
        !(m_lastSentGrid == p->chabaka_Proposed) || newGameStarted())
        return;
    // A negative index means our entry is not in the record at all. It is then sent again, but
    // RoomSelected gets no entry for us.
    const int i = indexOfMember(RoomSelected, m_lastSent->Name, m_lastSent->Device);
    if (i >= 0) {
        const Players& stored = RoomSelected.players[static_cast<std::size_t>(i)];
        // Having sent 12 of 40, a record with 12 of 40 ends here; one with 9 of 40 goes on to be
        // corrected.
        if (stored.TotalCharacters == m_lastSent->TotalCharacters &&
            stored.TotalCorrectCharacters == m_lastSent->TotalCorrectCharacters)
            return;
    }
    auto ref = onlineReference(services, gamePath(p->MyRoomName));
    if (!ref)
        return;
    log::debug("room " + p->MyRoomName + ": our entry was written over; sent again");
    // Our own entry in this record too, so that the finish test sees it.
    if (i >= 0)
        p->This_Player = RoomSelected.players[static_cast<std::size_t>(i)] = *m_lastSent;
    sendEntry(*ref, *m_lastSent, m_lastSentGrid);
}

// Makes the write through m_sendRetry, for Send_ChabakaInfo and restoreOwnEntry alike. Entry and
// grid are captured by value, so a later try sends these counts even if the state has moved on.
// The callbacks share the mailbox and the counter and never touch the controller.
void RoomController::sendEntry(const db::DatabaseReference& ref, const Players& me,
                               const Chabaka_proposed& playing) {
    // The newest counts replace a send still waiting for the network.
    m_sendRetry.start(
        [ref, me, playing, box = m_sent, inFlight = m_entriesInFlight](std::uint64_t write) {
            // Counted for each try and lowered only after the outcome is in the mailbox;
            // restoreOwnEntry holds back while it is above 0.
            inFlight->fetch_add(1);
            sendOwnEntry(ref, me, playing, [box, write, inFlight](const RoomWriteResult& r) {
                box->put({write, r});
                inFlight->fetch_sub(1);
            });
        });
}

// Uses winer_Controller without a test, so callers must have checked it, as xxx and Force_Reset
// do. Clearing the grid here prepares the replay that the button offers.
void RoomController::offerLoserReplay() {
    Winer_Controller* w = winer_Controller;
    showWinner(w->Text_Losser_Panel, WinerName, state());
    setActive(w->Message1_Text, false);
    if (instintiateCareaux)
        instintiateCareaux->ClearGrid();
    setActive(w->Message2_Text, true);
    setActive(w->Losser_Replay_Button, true);
}

void RoomController::Send_GameFinish() {
    Persistent* p = state();
    if (!p)
        return;
    auto ref = onlineReference(services, gamePath(p->MyRoomName));
    if (!ref) {
        log::error("finish not sent: " + ref.error());
        return;
    }
    // The score and the time are fixed here, outside the attempt, so a finish written on a later
    // try still carries the moment it was first sent.
    Player_Winer w;
    w.onbe_player_finished = true;
    w.WinerName = userName();
    w.WinerScore = p->This_Player.TotalCorrectCharacters;
    w.Time = roomTimeStamp(p->utcNow());
    // Grid and result are copied into the attempt: if we start another grid while this waits, the
    // finish still names the one it was made on.
    m_finishRetry.start(
        [ref = *ref, w, playing = p->chabaka_Proposed, box = m_finished](std::uint64_t write) {
            recordWinner(ref, w, playing, [box, write](const RoomWriteResult& r) {
                box->put({write, r});
            });
        });
}

// Only logs. Update has already set the next try or ended the write, and an outcome other than
// Written or Failed does not send the player back to the lobby from here.
void RoomController::handleFinish(const RoomWriteResult& r) {
    const std::string room = state() ? state()->MyRoomName : std::string();
    if (r.outcome == RoomWrite::Written)
        log::debug(room + " finished first");
    else if (r.outcome == RoomWrite::Failed)
        log::error("finish of " + room + " not written, tried again soon: " + r.error);
    else
        log::debug("finish of " + room + " not recorded: " + describe(r.outcome));
}

void RoomController::Send_ChabakaInfo() {
    Persistent* p = state();
    if (!p)
        return;
    // The lobby registered in the global state is preferred to the one set here. A room its list
    // does not name is treated as gone: we leave, and nothing is sent or saved.
    LoobyManager* lobby = p->loobyManager ? p->loobyManager : loobyManager;
    if (!lobby || std::find(lobby->RoomsName.begin(), lobby->RoomsName.end(), p->MyRoomName) ==
                      lobby->RoomsName.end()) {
        Quitt_Because_Error();
        return;
    }
    p->This_Player.Name = userName();
    p->This_Player.Device = deviceOf(services);
    p->This_Player.Time = roomTimeStamp(p->utcNow());
    p->This_Player.Away = {}; // playing: present again
    // Without a current grid record, the counts stay as This_Player had them, which may be those
    // xxx copied from the room.
    if (ChabakaInfo* info = p->Current_ChabakaInfo) {
        p->This_Player.TotalCharacters = info->TotalCharacters;
        p->This_Player.TotalCorrectCharacters = info->TotalCorrectCharacters;
    }
    auto ref = onlineReference(services, gamePath(p->MyRoomName));
    if (ref) {
        // Noted as soon as the write is started, together with its grid: restoreOwnEntry measures
        // later records against these two.
        m_lastSent = p->This_Player;
        m_lastSentGrid = p->chabaka_Proposed;
        sendEntry(*ref, p->This_Player, p->chabaka_Proposed);
    } else {
        log::error("room send not made: " + ref.error());
    }
    // Also reached when no reference could be made, so the progress is saved on the device's side
    // of things even without a send.
    p->Save_Rooms_Played();
}

// Only a message that finds the outbox empty starts a send. Of three typed quickly, the first goes
// out and the others wait until Update sees the one ahead written.
void RoomController::sendChatMessage(const std::string& message) {
    m_chatOutbox.push_back(message);
    if (m_chatOutbox.size() == 1)
        sendNextChatMessage();
}

void RoomController::sendNextChatMessage() {
    Persistent* p = state();
    if (!p || m_chatOutbox.empty())
        return;
    auto ref = onlineReference(services, chatPath(p->MyRoomName));
    if (!ref) {
        log::error("chat message not sent: " + ref.error());
        // Emptied because sendChatMessage starts a send only when the outbox grows from 0 to 1: a
        // message left here would hold up all later ones.
        m_chatOutbox.clear();
        return;
    }
    // The list comes back through the room's chat listener, for us as for everyone.
    const ChatSender sender{p->account.UserName.present() ? *p->account.UserName : "",
                            deviceOf(services)};
    // The front message is copied and stays in the outbox, so a later try sends the same text,
    // sender and room.
    m_chatRetry.start([ref = *ref, message = m_chatOutbox.front(), sender, room = p->MyRoomName,
                       box = m_chatSent](std::uint64_t write) {
        appendChatMessage(ref, message, sender, [box, write, room](const Status& done) {
            if (!done)
                log::error("chat message to " + room +
                           " not written, tried again soon: " + done.error());
            box->put({write, done.ok()});
        });
    });
}

void RoomController::handleSend(const RoomWriteResult& r) {
    Persistent* p = state();
    switch (r.outcome) {
    case RoomWrite::Written:
        // The place in the stored list may differ from the one we had, so it is taken from the
        // write's result.
        if (p && r.index >= 0)
            p->Order_Player = r.index;
        break;
    case RoomWrite::Gone:
        log::error("room " + (p ? p->MyRoomName : std::string()) + " is gone: back to the lobby");
        // Told as when the feed brings the removal: which comes first is chance.
        if (tellPlayer)
            tellPlayer(kRoomRemoved);
        Quitt_Because_Error();
        break;
    case RoomWrite::Full:
        log::error("our entry was dropped from a full room: back to the lobby");
        Quitt_Because_Error();
        break;
    // No reason to leave: the listener brings the record with the new grid.
    case RoomWrite::Stale:
        log::debug("room send dropped: the room plays another grid now");
        break;
    case RoomWrite::Failed:
        log::error("room send not written, tried again soon: " + r.error);
        // Nothing more to do here, since Update has already handed the failure to m_sendRetry.
        break;
    default:
        log::error(std::string("room send not written: ") + describe(r.outcome) +
                   (r.error.empty() ? "" : ": " + r.error));
        break;
    }
}

// Shared by the first entry and by replays. It closes the panels of the last game, copies the
// room's grid into the state and then has SetupPref called, so the choice of grid is in place by
// then. Without a global state only the panels change.
void RoomController::startGrid() {
    Persistent* p = state();
    setActive(Score_Panel, false);
    setActive(Chat_Panel, false);
    if (Winer_Controller* w = winer_Controller) {
        if (showing(w->Winer_Panel))
            setActive(w->Winer_Panel, false);
        else if (showing(w->Losser_Panel))
            setActive(w->Losser_Panel, false);
    }
    if (!p)
        return;
    p->typeChabaka = TypeChabaka::OnLine;
    // From here on newGameStarted no longer sees a different grid, and our sends carry this one.
    p->chabaka_Proposed = RoomSelected.chabaka_Proposed;
    PlayState::LevelNumber() = RoomSelected.chabaka_Proposed.Level_Number;
    PlayState::ChabakaNumber() = RoomSelected.chabaka_Proposed.Chabaka_Number;
    if (demarage) {
        setActive(demarage->GrandChabakaPanel, true);
        setActive(demarage->Menu1, false);
        if (demarage->rdmPref)
            demarage->rdmPref->SetupPref();
    }
}

void RoomController::play() {
    setActive(LoobyPanel, false);
    startGrid();
}

void RoomController::Play_Again() {
    // Lets go of the controller held by the ads component, as the replay it was held for begins
    // now.
    if (social::GoogleAds* ads = googleAds ? googleAds : social::GoogleAds::instance())
        ads->roomController.reset();
    startGrid();
}

// Without an ads component the replay starts at once.
void RoomController::Request_Ads() {
    if (social::GoogleAds* ads = googleAds ? googleAds : social::GoogleAds::instance())
        ads->PlayAgainWithAdvert(*this);
    else
        Play_Again();
}

void RoomController::Force_Reset() {
    Winer_Controller* w = winer_Controller;
    // Needed here because offerLoserReplay uses the pointer unchecked.
    if (!w)
        return;
    setActive(w->Losser_Panel, true);
    offerLoserReplay();
}

// Changes the screens only. The stored record, the listeners and this node are left to the
// callers, which must switch the node off afterwards: a record arriving while the lobby shows
// would make xxx start the grid again.
void RoomController::leave() {
    if (instintiateCareaux)
        instintiateCareaux->ClearGrid();
    if (demarage)
        setActive(demarage->GrandChabakaPanel, false);
    setActive(SettingMenu_Online, false);
    setActive(Leave_Confirm, false);
    setActive(Chat_Panel, false);
    setActive(Score_Panel, false);
    setActive(LoobyPanel, true);
}

bool RoomController::raceLive() const {
    return !RoomSelected.player_Winer.onbe_player_finished;
}

void RoomController::Ask_Quit_Room() {
    // Asks only while the race is undecided, a confirm panel is set and the lobby is hidden; in
    // any other case the player leaves at once.
    if (Leave_Confirm && raceLive() && !showing(LoobyPanel)) {
        setActive(Leave_Confirm, true);
        return;
    }
    Quit_Room();
}

void RoomController::Quit_Room() {
    Persistent* p = state();
    // With the setting on, a room where we are the only member is removed; with two members our
    // entry is marked away instead. An empty member list counts as one player too.
    const bool deleteIt = p && RoomSelected.players.size() <= 1 && p->firebase_Controller &&
                          p->firebase_Controller->Delete_Room_if_One_Player;
    leave();
    if (deleteIt)
        Delete_Room();
    else
        markLeft();
    // Last of the room steps: switching the node off brings OnDisable, and with it detach.
    node().setActive(false);
    if (social::GoogleAds* ads = googleAds ? googleAds : social::GoogleAds::instance())
        ads->ShowInterstitialIfReady();
}

void RoomController::markLeft() {
    Persistent* p = state();
    if (!p)
        return;
    auto ref = onlineReference(services, gamePath(p->MyRoomName));
    if (!ref) {
        log::error("leave not written: " + ref.error());
        return;
    }
    // The callback holds only this copy and never the controller. The write does not go through a
    // RetryWithBackoff, since detach cancels those as the node goes off.
    const std::string room = p->MyRoomName;
    // Not awaited: the controller is off by the time it completes.
    markAway(*ref, userName(), [room](const RoomWriteResult& r) {
        if (r.outcome == RoomWrite::Failed)
            log::error("leave of " + room + " not written: " + r.error);
    });
}

// Writes nothing to the room, unlike Quit_Room: its callers come here when the room is gone, full
// or not in the lobby's list.
void RoomController::Quitt_Because_Error() {
    leave();
    node().setActive(false);
}

void RoomController::Delete_Room() {
    Persistent* p = state();
    if (!p)
        return;
    // The room's own path, above "Game" and "Chat", so both go with it; the other writes here
    // address one of the two.
    auto ref = onlineReference(services, roomPath(p->MyRoomName));
    if (!ref) {
        log::error("room not removed: " + ref.error());
        return;
    }
    ref->removeValue();
}

void RoomController::View_Rating_panel() {
    setActive(Rating_panel, true);
}

} // namespace chabaka::online
