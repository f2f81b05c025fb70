/*
 * Clears finished and deserted rooms out of the lobby when its node is enabled. OnEnable fixes the
 * time, the room list and the waits, then the two checks turn verdicts into text lines that the
 * removal() task reads back. The task removes one room at a time, and judges each again inside a
 * transaction on its stored record, so a room used since the lobby read it stays. Chats left
 * without a room follow, then the menu is shown again. Database callbacks report back through a
 * shared atomic flag that the task waits on, and they capture values rather than the component.
 */
#include "online/Rooms_Inactive_Deleter.h"

#include "core/Persistent.h"
#include "menus/Demarage.h"
#include "online/LoobyManager.h"
#include "online/OnlineLinks.h"
#include "online/RoomRecords.h"
#include "platform/device/Log.h"
#include "platform/engine/Node.h"
#include "sync/Services.h"

#include <atomic>
#include <ctime>
#include <nlohmann/json.hpp>

namespace chabaka::online {

namespace {

// Both orders accept the same three separators; they differ in which is tried first.
constexpr const char* kClosedOrder = "-/.";
constexpr const char* kAbandonedOrder = "/-.";

// "Ali/ Reste -15 Pour Supprimer Cette Room Because: /Closed" gives "Ali", the middle text and
// "Closed". Text without a slash comes back as a single part, which removal() skips.
std::vector<std::string> splitLine(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const auto at = line.find('/', from);
        parts.push_back(line.substr(from, at == std::string::npos ? at : at - from));
        if (at == std::string::npos)
            return parts;
        from = at + 1;
    }
}

// These words must match, letter for letter, the line endings written by checkClosed and
// checkAbandoned. A changed spelling on one side gives None, and removal() then passes the room
// over.
Verdict verdictOf(const std::string& word) {
    if (word == "Closed")
        return Verdict::Closed;
    if (word == "Abondoned")
        return Verdict::Abondoned;
    if (word == "Not Yet!")
        return Verdict::NotYet;
    return Verdict::None;
}

} // namespace

// A stamp later than now gives a negative count: 12:05 read at 12:00 is -5, which exceeds no
// positive wait.
std::optional<long long> elapsedMinutes(const std::string& stamp, UtcTime now,
                                        std::string_view order) {
    auto at = readRoomTimeStamp(stamp, order);
    if (!at)
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::minutes>(now - *at).count();
}

Verdict judgeClosed(const Room& room, UtcTime now, int32_t minutes, long long* remaining) {
    // A winner the game does not believe leaves the race open: such a room
    // goes only as an abandoned one.
    if (!hasBelievableWinner(room))
        return Verdict::None;
    const auto elapsed = elapsedMinutes(room.player_Winer.Time, now, kClosedOrder);
    if (!elapsed)
        return Verdict::Unreadable;
    // Set whenever the time reads, whatever the verdict. With a wait of 30 and 45 minutes elapsed
    // it is -15, so a closed room's line shows a negative number.
    if (remaining)
        *remaining = minutes - *elapsed;
    // A wait of 0 turns this removal off. The limit itself still keeps the room: with a wait of
    // 30, 30 minutes stays and 31 goes.
    return minutes != 0 && *elapsed > minutes ? Verdict::Closed : Verdict::None;
}

Verdict judgeAbandoned(const Room& room, UtcTime now, int32_t minutes) {
    if (hasBelievableWinner(room))
        return Verdict::None;
    std::size_t out = 0;
    for (const Players& p : room.players) {
        const auto elapsed = elapsedMinutes(p.Time, now, kAbandonedOrder);
        // A single unreadable stamp settles the whole room as Unreadable, because that member
        // might still be playing.
        if (!elapsed)
            return Verdict::Unreadable;
        if (minutes != 0 && *elapsed > minutes)
            ++out;
    }
    // All members must be past the wait: with 60 minutes and members idle for 50, 70 and 90, out
    // is 2 of 3 and the verdict is NotYet. An empty list passes as 0 >= 0.
    return out >= room.players.size() ? Verdict::Abondoned : Verdict::NotYet;
}

void Rooms_Inactive_Deleter::takeTime() {
    Persistent* p = stateOr(persistent);
    const UtcTime now = p && p->utcNow ? p->utcNow() : std::chrono::system_clock::now();
    // Room stamps carry no seconds, so now is cut to the minute too and the differences come out
    // in whole minutes.
    currentDate = std::chrono::floor<std::chrono::minutes>(now);
    Date = roomTimeStamp(currentDate);
    const std::time_t t = std::chrono::system_clock::to_time_t(currentDate);
    std::tm tm{};
    gmtime_r(&t, &tm);
    Jour = tm.tm_mday;
    // std::tm counts months from 0 and years from 1900, so both are shifted to calendar numbers.
    Mois = tm.tm_mon + 1;
    Ans = tm.tm_year + 1900;
    Hour = tm.tm_hour;
    Minute = tm.tm_min;
}

// The order matters: the checks need currentDate, rooms and m_settings, and removal() needs the
// lines the checks write. Lists from an earlier run are cleared first, or their rooms would be
// handled again.
void Rooms_Inactive_Deleter::OnEnable() {
    setActive(Wait_Panel, true);
    takeTime();
    rooms = loobyManager ? loobyManager->room : std::vector<std::optional<Room>>{};
    m_leftChats = loobyManager ? loobyManager->withoutGame : std::vector<std::string>{};
    Room_Closed.clear();
    Room_Abondoned.clear();
    m_finished = false;
    Persistent* p = stateOr(persistent);
    // Without the remote settings both waits count as 0.
    m_settings = p && p->firebase_Controller ? *p->firebase_Controller : Firebase_Controller{};
    checkClosed(m_settings);
    checkAbandoned(m_settings);
    startTask(removal());
}

void Rooms_Inactive_Deleter::checkClosed(const Firebase_Controller& s) {
    for (const auto& slot : rooms) {
        // The opposite test in checkAbandoned sends each filled slot to just one of the two
        // checks.
        if (!slot || !hasBelievableWinner(*slot))
            continue;
        long long remaining = 0;
        const Verdict v =
            judgeClosed(*slot, currentDate, s.Time_To_Delete_winning_Rooms, &remaining);
        // An unreadable time is logged and the room kept. A room still within its wait gives
        // neither a log entry nor a line.
        if (v == Verdict::Unreadable)
            log::error("room " + slot->roomInfo.Name + " skipped: its winning time \"" +
                       slot->player_Winer.Time + "\" does not read");
        else if (v == Verdict::Closed)
            Room_Closed.push_back(slot->roomInfo.Name + "/ Reste " + std::to_string(remaining) +
                                  " Pour Supprimer Cette Room Because: /Closed");
    }
}

void Rooms_Inactive_Deleter::checkAbandoned(const Firebase_Controller& s) {
    for (const auto& slot : rooms) {
        if (!slot || hasBelievableWinner(*slot))
            continue;
        // Both readable verdicts add a line here; the last word tells removal() which rooms to
        // take and which to leave.
        const Verdict v = judgeAbandoned(*slot, currentDate, s.Time_To_Delete_abandoned_Rooms);
        if (v == Verdict::Unreadable)
            log::error("room " + slot->roomInfo.Name +
                       " skipped: a member's time stamp does not read");
        else if (v == Verdict::Abondoned)
            Room_Abondoned.push_back(slot->roomInfo.Name +
                                     "/All players have been out for a while /Abondoned");
        else
            Room_Abondoned.push_back(slot->roomInfo.Name +
                                     "/Same Players not out for a while /Not Yet!");
    }
}

// Every path must end by setting done, because removal() waits on it before going on to the next
// room.
void Rooms_Inactive_Deleter::removeIfStill(const std::string& name, Verdict verdict,
                                           std::shared_ptr<std::atomic<bool>> done) {
    auto game = onlineReference(services, gamePath(name));
    auto chat = onlineReference(services, chatPath(name));
    if (!game || !chat) {
        log::error("room " + name + " not removed: " + (game ? chat.error() : game.error()));
        done->store(true);
        return;
    }
    // Copied for the transaction, which may run on another thread and after this function returns.
    // It judges by the same clock and waits as the checks did, so a different verdict comes from a
    // changed record.
    const UtcTime now = currentDate;
    const Firebase_Controller s = m_settings;
    // Decided on the stored record: the room's "Game" goes only while it
    // still meets the rule, then its "Chat", and with both the room's key.
    game->runTransaction(
        [name, verdict, now, s](const db::DataSnapshot& current) {
            if (!current.exists())
                return db::TransactionResult::success(nullptr); // gone already
            // The strict readRoom is used, not the mending one: a record that reads only in part
            // might hide an active member, so it is kept. So is one whose own name differs from
            // its key.
            auto room = readRoom(current.value());
            if (!room || room->roomInfo.Name != name)
                return db::TransactionResult::abort();
            const Verdict still =
                verdict == Verdict::Closed
                    ? judgeClosed(*room, now, s.Time_To_Delete_winning_Rooms)
                    : judgeAbandoned(*room, now, s.Time_To_Delete_abandoned_Rooms);
            // For example, a member who sent an entry after the lobby was read has a fresh Time,
            // which turns Abondoned into NotYet and aborts the removal.
            if (still != verdict)
                return db::TransactionResult::abort();
            return db::TransactionResult::success(nullptr);
        },
        [name, chat = *chat, done](const Status& error, bool committed, const db::DataSnapshot&) {
            if (!error) {
                log::error("room " + name + " not removed: " + error.error());
                done->store(true);
                return;
            }
            // The chat is untouched on this path, since the room that uses it stays.
            if (!committed) {
                log::debug("room " + name + " kept: it was written into since the lobby read it");
                done->store(true);
                return;
            }
            // Begun after the room's removal is committed, so a kept room does not lose its
            // messages. The flag waits for this answer too.
            chat.removeValue([name, done](const Status& removed) {
                if (!removed)
                    log::error("chat of room " + name + " not removed: " + removed.error());
                done->store(true);
            });
        });
}

void Rooms_Inactive_Deleter::removeLeftChat(const std::string& name,
                                            std::shared_ptr<std::atomic<bool>> done) {
    int32_t wait = 0;
    // Picks the shorter of the waits that are switched on: 30 and 60 give 30, 0 and 60 give 60. If
    // both are 0, wait stays 0 and the chat is kept.
    for (int32_t m :
         {m_settings.Time_To_Delete_winning_Rooms, m_settings.Time_To_Delete_abandoned_Rooms})
        if (m > 0 && (wait == 0 || m < wait))
            wait = m;
    auto game = onlineReference(services, gamePath(name));
    auto chat = onlineReference(services, chatPath(name));
    if (wait == 0 || !game || !chat) {
        done->store(true);
        return;
    }
    const UtcTime now = currentDate;
    game->getValue([name, chat = *chat, now, wait, done](const Expected<db::DataSnapshot>& snap) {
        if (!snap || snap->exists()) {
            done->store(true); // a room again, or not known: left alone
            return;
        }
        // A transaction, so that a message appended after the check above is seen: its newer Time
        // makes the chat count as in use.
        chat.runTransaction(
            [now, wait](const db::DataSnapshot& current) {
                if (!current.exists())
                    return db::TransactionResult::success(nullptr);
                const auto& v = current.value();
                const std::string time =
                    v.is_object() && v.contains("Time") && v["Time"].is_string()
                        ? v["Time"].get<std::string>()
                        : std::string();
                const auto idle = elapsedMinutes(time, now, kAbandonedOrder);
                // A chat without a time goes at once. One whose time does not read, or lies within
                // the wait, is kept.
                if (!time.empty() && (!idle || *idle <= wait))
                    return db::TransactionResult::abort();
                return db::TransactionResult::success(nullptr);
            },
            [name, done](const Status& error, bool committed, const db::DataSnapshot&) {
                if (!error)
                    log::error("chat left by room " + name + " not removed: " + error.error());
                else if (committed)
                    log::debug("chat left by room " + name + " removed");
                done->store(true);
            });
    });
}

Task Rooms_Inactive_Deleter::removal() {
    for (std::size_t i = 0; i < Room_Closed.size(); ++i) {
        const auto parts = splitLine(Room_Closed[i]);
        if (parts.size() < 3 || verdictOf(parts[2]) != Verdict::Closed)
            continue;
        // A new flag for each removal: a callback still holding an earlier one cannot release the
        // wait for this room.
        m_removed = std::make_shared<std::atomic<bool>>(false);
        removeIfStill(parts[0], Verdict::Closed, m_removed);
        co_await untilDone(m_removed, [](const std::atomic<bool>& done) { return done.load(); });
    }
    co_await seconds(2);
    for (std::size_t i = 0; i < Room_Abondoned.size(); ++i) {
        const auto parts = splitLine(Room_Abondoned[i]);
        if (parts.size() < 3 || verdictOf(parts[2]) != Verdict::Abondoned)
            continue;
        m_removed = std::make_shared<std::atomic<bool>>(false);
        removeIfStill(parts[0], Verdict::Abondoned, m_removed);
        co_await untilDone(m_removed, [](const std::atomic<bool>& done) { return done.load(); });
    }
    // These names come straight from the lobby, not from text lines, so there is no verdict to
    // read back; removeLeftChat decides.
    for (const std::string& name : m_leftChats) {
        m_removed = std::make_shared<std::atomic<bool>>(false);
        removeLeftChat(name, m_removed);
        co_await untilDone(m_removed, [](const std::atomic<bool>& done) { return done.load(); });
    }
    co_await seconds(2);
    if (demarage)
        demarage->From_Lobby_To_Menu2();
    setActive(Wait_Panel, false);
    // Deactivating stops this task: done by the next frame's step, not from inside it.
    m_finished = true;
}

void Rooms_Inactive_Deleter::Update() {
    // Cleared before the node is switched off, so the request is carried out once and does not
    // shut the panel again when it is next enabled.
    if (m_finished) {
        m_finished = false;
        node().setActive(false);
    }
}

// Takes the player's own room by its top path, so Game and Chat go in one write, without the
// verdicts that removal() depends on.
void Rooms_Inactive_Deleter::Delete_Room() {
    Persistent* p = stateOr(persistent);
    if (!p)
        return;
    auto ref = onlineReference(services, roomPath(p->MyRoomName));
    if (!ref) {
        log::error("room not removed: " + ref.error());
        return;
    }
    ref->removeValue();
}

} // namespace chabaka::online
