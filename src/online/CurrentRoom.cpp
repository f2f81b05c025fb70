/*
 * Keeps a lobby tile in step with one room's record and carries a join from the press to the
 * opening of the room's screens. Database callbacks only put results into shared mailboxes; Update
 * takes them out, replaces Roma and redraws. A press runs JoinToRoom and then Verification_Double,
 * which hands over at once for a name already listed, or else starts a retried write whose outcome
 * Update settles. Start has to obtain the room's reference before OnEnable can attach the listener
 * again.
 */
#include "online/CurrentRoom.h"

#include "core/Persistent.h"
#include "online/Chat_Manager.h"
#include "online/OnlineLinks.h"
#include "online/RoomRecords.h"
#include "online/Winer_Controller.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace chabaka::online {

namespace {

// Shaping is dropped so that scores, counts and empty strings appear exactly as given, whatever
// options the widget had before.
void setText(ui::Text* t, std::string s) {
    if (t) {
        t->text = std::move(s);
        t->shaping.reset();
    }
}

// "Could not join the room; try again"
constexpr const char* kJoinFailed =
    "\u062A\u0639\u0630\u0651\u0631 \u0627\u0644\u0627\u0646\u0636\u0645\u0627\u0645 \u0625\u0644"
    "\u0649 \u0627\u0644\u063A\u0631\u0641\u0629\u060C \u062D\u0627\u0648\u0644 \u0645\u062C\u062F"
    "\u062F\u064B\u0627";

} // namespace

Persistent* CurrentRoom::state() const {
    return stateOr(persistent);
}

void CurrentRoom::Start() {
    setActive(Clignotant, false);
    Persistent* p = state();
    showName(RoomNameText, Roma.roomInfo.Name, 10, p);
    showWords(Text[0], "Created by: ", p, Roma.roomInfo.Admin); // exact: players see it as written
    // Draws the record the tile was given, so it is filled in even if no reference can be had
    // below.
    Update_Room();
    auto ref = onlineReference(services, gamePath(Roma.roomInfo.Name));
    if (!ref) {
        log::error("room tile not followed: " + ref.error());
        return;
    }
    m_game = *ref;
    // Set only once m_game is usable; until then OnEnable leaves the attaching to Start.
    m_started = true;
    follow();
}

// Start and OnEnable may both call this: a listener already attached makes the second call do
// nothing.
void CurrentRoom::follow() {
    if (m_listener || !m_game.valid())
        return;
    // Attaching reads the room once: a tile shown again catches up with it.
    const std::string name = Roma.roomInfo.Name;
    // The callback captures the mailbox and a copy of the name, not this, so a late record never
    // reaches a destroyed tile.
    m_listener = m_game.addValueListener([box = m_updated, name](const db::DataSnapshot& snap) {
        if (!snap.exists())
            return; // gone: the next reload drops the tile
        auto room = readOrMendRoom(snap.value(), name);
        if (!room) {
            log::error("room " + name + " does not read: " + room.error());
            return;
        }
        // The time of reading travels with the record, because the record may wait in the mailbox
        // before Update_Room passes both on.
        box->put({std::move(*room), readStamp()});
    });
}

void CurrentRoom::OnEnable() {
    if (m_started)
        follow();
}

void CurrentRoom::OnDisable() {
    m_joinRetry.cancel(); // the lobby was left
    if (m_listener)
        m_game.removeListener(m_listener);
    // Clearing the id lets follow() attach again on the next OnEnable, and makes OnDestroy skip a
    // second removal.
    m_listener = {};
}

void CurrentRoom::OnDestroy() {
    if (m_listener)
        m_game.removeListener(m_listener);
    m_listener = {};
}

void CurrentRoom::Update() {
    const double now = engine().time();
    // The time is tested before take(), since taking empties the mailbox. A record that comes 0.1
    // s after a redraw stays there until the 0.25 s are over, and a newer one may replace it
    // meanwhile.
    if (now >= m_nextUpdate)
        if (auto room = m_updated->take()) {
            Roma = std::move(room->record);
            m_readAt = room->readAt;
            m_nextUpdate = now + kUpdateInterval;
            Update_Room();
        }
    m_joinRetry.poll(engine().realtime());
    if (auto taken = m_joined->take()) {
        // Failed is the one outcome that is tried again, so it returns before settled() closes the
        // attempt. The number in taken->first tells the retry which write the answer belongs to.
        if (taken->second.outcome == RoomWrite::Failed) {
            log::error("join of " + Roma.roomInfo.Name +
                       " not written, tried again soon: " + taken->second.error);
            m_joinRetry.failed(taken->first, engine().realtime());
            return;
        }
        m_joinRetry.settled(taken->first);
        const RoomWriteResult* joined = &taken->second;
        switch (joined->outcome) {
        // Unchanged counts as joined too: the result's room is taken over and the screens open
        // just as after a write.
        case RoomWrite::Written:
        case RoomWrite::Unchanged:
            Roma = joined->room;
            handOver();
            break;
        case RoomWrite::Full:
            log::debug("this room is full!"); // exact: tests and operators match this line
            showFull();
            break;
        case RoomWrite::Gone:
            log::error("room " + Roma.roomInfo.Name + " is gone; not joined");
            if (tellPlayer)
                tellPlayer(kJoinFailed);
            break;
        default:
            log::error("join of " + Roma.roomInfo.Name + " not written: " + joined->error);
            if (tellPlayer)
                tellPlayer(kJoinFailed);
            break;
        }
    }
}

void CurrentRoom::Update_Room() {
    const Chabaka_proposed& g = Roma.chabaka_Proposed;
    // As the player counts: levels from 1; a room's grid is never 0, so its
    // index is already its stage number.
    Persistent* p = state();
    showWords(Text[1], "  Level: ", p, std::to_string(g.Level_Number + 1));
    showWords(Text[2], "  Chabaka: ", p, std::to_string(g.Chabaka_Number));
    showWords(Text[3], "  Total: ", p, std::to_string(g.Total));
    setActive(Clignotant, false);
    // Finds the leader by index. The strict comparison keeps the earlier entry on a tie: counts 5,
    // 9, 9 give index 1.
    std::size_t best = 0;
    for (std::size_t i = 1; i < Roma.players.size(); ++i)
        if (Roma.players[i].TotalCorrectCharacters > Roma.players[best].TotalCorrectCharacters)
            best = i;
    // With no players, best is still 0 but points at nothing; the count of 0 then leads to the
    // "Null!" branch below, which does not index the list.
    const int32_t bestCount = Roma.players.empty() ? 0 : Roma.players[best].TotalCorrectCharacters;
    // A winner closes the tile whatever the number of players, so this is decided before the open
    // or full test.
    if (hasBelievableWinner(Roma)) {
        if (Background)
            Background->colour = W;
        if (Join)
            Join->setInteractable(false);
        setText(ButtonText, "");
        showWords(HightScoreText, "Winner is :", p);
        setActive(Locker, true);
        setActive(Taj, true);
        setActive(Clignotant, false);
    } else {
        if (Background)
            Background->colour = N;
        showWords(HightScoreText, "Hignt Score :", p);
        setActive(Taj, false);
        if (Roma.roomInfo.playersCount < Roma.roomInfo.MaxPlayers) {
            if (Join)
                Join->setInteractable(true);
            showWords(ButtonText, "Join", p);
            setActive(Locker, false);
            setActive(Clignotant, true);
            // Each redraw of an open room shows Clignotant briefly. The delayed call holds a
            // handle because the node may be destroyed before it runs, and get() then gives null.
            Handle<Node> blink = Clignotant ? Clignotant->handle() : Handle<Node>();
            invoke(0.1, [blink] {
                if (Node* n = blink.get())
                    n->setActive(false);
            });
        } else {
            showFull();
        }
    }
    setText(First_score, std::to_string(bestCount) + " / " + std::to_string(g.Total));
    if (bestCount == 0)
        showWords(first_Player, "Null!", p);
    else
        showName(first_Player, Roma.players[best].Name, 12, p);
    // Members who left keep their entry: the count is of those still in.
    const auto away = std::count_if(Roma.players.begin(), Roma.players.end(),
                                    [](const Players& m) { return m.away(); });
    // With playersCount 5 and two members away the tile shows 3. The clamp covers a record with
    // more away than counted: 1 and 2 give 0, not -1. The open or full test above uses
    // playersCount with those away included.
    const auto present = std::max<std::int64_t>(0, Roma.roomInfo.playersCount - away);
    setText(CountText, std::to_string(present) + "/" + std::to_string(Roma.roomInfo.MaxPlayers));
    // Only the tile of the player's own room passes its record on. m_readAt is 0 until Update has
    // taken a first record from the listener.
    if (p && roomController && p->MyRoomName == Roma.roomInfo.Name)
        roomController->offerRecord(Roma, m_readAt);
}

void CurrentRoom::showFull() {
    if (Join)
        Join->setInteractable(false);
    setText(ButtonText, "");
    setActive(Locker, true);
    setActive(Clignotant, false);
}

void CurrentRoom::JoinToRoom() {
    // Counts the entries in the list, so members who left but kept their entry still take a place
    // here.
    if (static_cast<int>(Roma.players.size()) >= kMaxPlayers) {
        log::debug("this room is full!"); // exact: tests and operators match this line
        showFull();
        return;
    }
    Verification_Double();
}

void CurrentRoom::Verification_Double() {
    Persistent* p = state();
    if (!p)
        return;
    const std::string stamp = roomTimeStamp(p->utcNow());
    const std::string me = p->account.UserName.present() ? *p->account.UserName : "";
    bool known = false;
    // The loop runs on after a match so that each name is logged.
    for (const Players& m : Roma.players) {
        log::debug("Names in ALL = " + m.Name); // exact: tests and operators match this line
        known = known || m.Name == me;
    }
    // Set before either way in, because Submit in the chat input and the offerRecord test in
    // Update_Room both go by MyRoomName.
    p->MyRoomName = Roma.roomInfo.Name;
    p->chabaka_Proposed = Roma.chabaka_Proposed;
    if (known) {
        log::debug("this name exist in ALL"); // exact: tests and operators match this line
        handOver();
        return;
    }
    log::debug("this name not exist in ALL"); // exact: tests and operators match this line
    Players entry{me, stamp, 0, 0, deviceOf(services)};
    players = Roma.players;
    players.push_back(entry);
    auto ref = onlineReference(services, gamePath(Roma.roomInfo.Name));
    if (!ref) {
        log::error("join not written: " + ref.error());
        if (tellPlayer)
            tellPlayer(kJoinFailed);
        return;
    }
    // The retry may call this more than once, so it owns copies of all it needs. Only the new
    // entry is passed to joinRoom, not this tile's player list, which may be older than the stored
    // one.
    m_joinRetry.start([ref = *ref, entry, box = m_joined](std::uint64_t write) {
        joinRoom(ref, entry, [box, write](const RoomWriteResult& r) { box->put({write, r}); });
    });
}

// Reached by a name already in the list and by a join just written. It only switches the screens
// on, so MyRoomName and the proposed grid must be in place already.
void CurrentRoom::handOver() {
    if (chat_Manager) {
        setActive(&chat_Manager->node(), true);
        chat_Manager->Destroy_Chat();
    }
    if (roomController)
        setActive(&roomController->node(), true);
    if (winerController)
        setActive(&winerController->node(), true);
}

} // namespace chabaka::online
