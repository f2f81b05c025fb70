/*
 * Shows a member the winner or loser panel and starts the room's next game. Resetation uses up the
 * shared Reset_Ready flag, draws a grid and passes it to SendRoom, which starts the write under
 * m_retry. The result comes back through the mailbox m_sent, and Update takes it from there and
 * tells m_retry whether to go on. Leaving the screen while m_retry is still waiting undoes the
 * local half of the change.
 */
#include "online/Winer_Controller.h"

#include "core/Persistent.h"
#include "online/OnlineLinks.h"
#include "online/RoomController.h"
#include "online/Scors_spawner.h"
#include "platform/device/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/ui/Text.h"

namespace chabaka::online {

Persistent* Winer_Controller::state() const {
    return stateOr(persistent);
}

void Winer_Controller::Seppart_Winer_Losser() {
    if (scors_Spawner)
        setActive(&scors_Spawner->node(), false);
    setActive(chat_panel, false);
    Persistent* p = state();
    const std::string me = p && p->account.UserName.present() ? *p->account.UserName : "";
    const std::string winner = roomController ? roomController->WinerName : std::string();
    if (winner == me) {
        // A panel already up is left alone, so repeated calls do not write its text again.
        if (!showing(Winer_Panel)) {
            showWinner(Text_Winer_Panel, winner, p);
            setActive(Winer_Panel, true);
        }
    } else if (!showing(Losser_Panel)) {
        showWinner(Text_Losser_Panel, winner, p);
        setActive(Losser_Panel, true);
    }
}

void Winer_Controller::Resetation() {
    if (!Persistent::Reset_Ready())
        return;
    // Lowered before anything is drawn, so a second press stops at the check above.
    Persistent::Reset_Ready() = false;
    Persistent* p = state();
    if (!p || !roomController)
        return;
    Room next = roomController->RoomSelected;
    auto drawn = drawRoomGrid(p->chabakaData, range);
    // The grid just finished would be continued from today's record, already
    // complete: its winner would win again at once.
    for (int i = 0; i < 10 && drawn && *drawn == next.chabaka_Proposed; ++i)
        drawn = drawRoomGrid(p->chabakaData, range);
    if (!drawn) {
        log::error("no new game: " + drawn.error());
        return;
    }
    next.chabaka_Proposed = *drawn;
    // The local copy changes before the write is confirmed; RoomSelected keeps the old grid, from
    // which OnDisable can restore it.
    p->chabaka_Proposed = *drawn;
    SendRoom(next);
}

void Winer_Controller::SendRoom(const Room& NewRoom) {
    Persistent* p = state();
    if (!p)
        return;
    auto ref = onlineReference(services, gamePath(p->MyRoomName));
    if (!ref) {
        log::error("new game not sent: " + ref.error());
        return;
    }
    // The callback holds the mailbox itself and not this controller, so a late result still has
    // somewhere to go. The attempt's number travels with the result to tell m_retry which write it
    // belongs to.
    m_retry.start([ref = *ref, next = NewRoom.chabaka_Proposed, box = m_sent](std::uint64_t write) {
        startNewGame(ref, next, [box, write](const RoomWriteResult& r) { box->put({write, r}); });
    });
}

void Winer_Controller::OnDisable() {
    if (!m_retry.waiting())
        return;
    // The room was left with the new game unwritten: it still holds the finished one.
    m_retry.cancel();
    Persistent::Reset_Ready() = true;
    if (Persistent* p = state(); p && roomController)
        p->chabaka_Proposed = roomController->RoomSelected.chabaka_Proposed;
}

void Winer_Controller::Update() {
    m_retry.poll(engine().realtime());
    auto taken = m_sent->take();
    if (!taken)
        return;
    const RoomWriteResult& sent = taken->second;
    if (sent.outcome == RoomWrite::Failed) {
        // Everyone waits for this write: made again while the room is open.
        log::error("new game not written, tried again soon: " + sent.error);
        m_retry.failed(taken->first, engine().realtime());
        return;
    }
    // Any outcome but Failed ends the attempts, including one where nothing was written.
    m_retry.settled(taken->first);
    if (sent.outcome == RoomWrite::Written)
        log::debug("new game written");
    else
        log::debug(std::string("new game not written: ") + describe(sent.outcome));
}

} // namespace chabaka::online
