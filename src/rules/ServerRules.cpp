/*
 * Builds the write rules of a shared CouchDB server as JavaScript text. The rules are fragments
 * that expect id, newDoc, oldDoc and userCtx in scope; they refuse a write by throwing an object
 * with a forbidden message, and accept it by returning or running to the end. Most are fixed text,
 * but the room rule is a template: roomRules copies it and put swaps its upper-case marks for the
 * game's limits and the remote settings. serverRules then pairs each text with its node or
 * database. As the values become plain text, a changed limit or setting counts only once the rules
 * are built and installed again.
 */
#include "rules/ServerRules.h"

#include "online/ChatRecords.h"
#include "online/RoomRecords.h"
#include "platform/filestore/CouchFiles.h"
#include "social/ErrorReport.h"
#include "sync/Services.h"

namespace chabaka::rules {

namespace {

// Documents carry their node's value under "value" (CouchStore); ids are the
// path below the top-level node.

const char* kOwnProgress = R"(
  if (id !== userCtx.name && id.indexOf(userCtx.name + '/') !== 0)
    throw({forbidden: 'Only your own progress can be written.'});)";

// Tests nothing, so every write it is run on is refused, deletions included. It holds no exception
// for operators itself.
const char* kOperatorsOnly = R"(
  throw({forbidden: 'Only the operators write here.'});)";

// Each field of a report is a document of its own, so an id has exactly two parts, such as
// "player_2_0_7/text", and the value must be a string. The deletion test comes first because a
// deleted document need not carry a value. A stored document that is itself deleted does not count
// as existing, so its id can be written again. uploadError meets the last two tests by clearing
// Email and adding Device before it writes to a shared server.
const char* kErrorReports = R"(
  if (newDoc._deleted) throw({forbidden: 'Error reports are not deleted.'});
  if (oldDoc && !oldDoc._deleted) throw({forbidden: 'Error reports are not changed.'});
  var parts = id.split('/');
  if (parts.length !== 2 || ['Email', 'Erreur', 'text', 'Device'].indexOf(parts[1]) === -1 ||
      typeof newDoc.value !== 'string')
    throw({forbidden: 'Not the shape of an error report.'});
  // Every device reads the reports: the address is kept where only the
  // operators read it, and the report names its device.
  if (parts[1] === 'Email' && newDoc.value !== '')
    throw({forbidden: 'An e-mail address is not kept in an error report.'});
  if (parts[1] === 'Device' && newDoc.value !== userCtx.name)
    throw({forbidden: 'An error report names its own device.'});)";

// The room and chat records in their stored form: arrays are objects keyed
// "0", "1", ..., and empty values are left out, so every field may be absent
// and reads as 0, false or "". A player entry and a chat message belong to
// the device named in their "Device" field (its login name).
const char* kRooms = R"(
  var parts = id.split('/');
  if (parts.length !== 2 || (parts[1] !== 'Game' && parts[1] !== 'Chat'))
    throw({forbidden: 'Rooms hold a Game and a Chat record only.'});
  var me = userCtx.name;
  function refuse(what) { throw({forbidden: 'Not allowed in a room: ' + what}); }
  function isObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
  function isInt(v) {
    return typeof v === 'number' && Math.floor(v) === v && v >= -2147483648 && v <= 2147483647;
  }
  function isText(v) { return typeof v === 'string'; }
  function isFlag(v) { return typeof v === 'boolean'; }
  function chars(s) { var n = 0; for (var c of s) n++; return n; }
  function text(v) { return isText(v) ? v : ''; }
  function int(v) { return isInt(v) ? v : 0; }
  function record(v, fields, what) {
    if (!isObject(v)) refuse(what);
    for (var k in v) {
      if (!fields.hasOwnProperty(k) || !fields[k](v[k])) refuse(what + '.' + k);
    }
    return true;
  }
  // A stored list in index order; `most` bounds it. Holes are refused.
  function list(v, entry, most, what) {
    if (v === undefined) return [];
    if (!isObject(v)) refuse(what);
    var out = [];
    for (var k in v) {
      if (!/^(0|[1-9][0-9]*)$/.test(k) || !entry(v[k])) refuse(what + '.' + k);
      out[Number(k)] = v[k];
      if (out.length > most) refuse(what + ' holds too many entries');
    }
    for (var i = 0; i < out.length; i++) if (out[i] === undefined) refuse(what + ' has a hole');
    return out;
  }
  // The same list of an old record, as tolerant as the game's reading:
  // entries that do not read are left out.
  function oldList(v, entry) {
    var out = [];
    if (!isObject(v)) return out;
    var keys = Object.keys(v).filter(function (k) { return /^(0|[1-9][0-9]*)$/.test(k); });
    keys.sort(function (a, b) { return Number(a) - Number(b); });
    keys.forEach(function (k) { if (entry(v[k])) out.push(v[k]); });
    return out;
  }
  // "dd?MM?yyyy?HH:mm" in milliseconds, separators tried in `order`.
  function stamp(t, order) {
    if (!isText(t)) return null;
    for (var i = 0; i < order.length; i++) {
      var p = t.split(order[i]);
      if (p.length !== 4) continue;
      var hm = p[3].split(':');
      if (hm.length !== 2) return null;
      var n = [p[0], p[1], p[2], hm[0], hm[1]].map(function (x) {
        return /^[0-9]+$/.test(x) ? Number(x) : NaN;
      });
      if (n.some(isNaN) || n[1] < 1 || n[1] > 12 || n[0] < 1 || n[0] > 31 || n[3] > 23 ||
          n[4] > 59 || n[2] < 1970 || n[2] > 2200)
        return null;
      return Date.UTC(n[2], n[1] - 1, n[0], n[3], n[4]);
    }
    return null;
  }
  function minutesSince(ms) {
    return Math.floor((Math.floor(Date.now() / 60000) * 60000 - ms) / 60000);
  }
  function same(a, b, fields) {
    for (var i = 0; i < fields.length; i++) {
      var f = fields[i];
      if (f[1](a[f[0]]) !== f[1](b[f[0]])) return false;
    }
    return true;
  }
  var entryFields = [['Name', text], ['Time', text], ['TotalCharacters', int],
                     ['TotalCorrectCharacters', int], ['Device', text],
                     ['Away', function (v) { return v === true; }]];
  var winnerFields = [['onbe_player_finished', function (v) { return v === true; }],
                      ['WinerName', text], ['WinerScore', int], ['Time', text]];
  var gridFields = [['Level_Number', int], ['Chabaka_Number', int], ['Total', int]];
  function maybe(v, is) { return v === undefined || v === null || is(v); }
  function isEntry(p) {
    return isObject(p) && isText(p.Name) && maybe(p.Time, isText) && maybe(p.Device, isText) &&
           maybe(p.TotalCharacters, isInt) && maybe(p.TotalCorrectCharacters, isInt) &&
           maybe(p.Away, isFlag);
  }
  function complete(p) {
    return int(p.TotalCharacters) !== 0 && int(p.TotalCorrectCharacters) !== 0 &&
           int(p.TotalCorrectCharacters) >= int(p.TotalCharacters);
  }
  function mine(entries) {
    for (var i = 0; i < entries.length; i++) if (text(entries[i].Device) === me) return i;
    return -1;
  }
  function named(entries, name) {
    for (var i = entries.length - 1; i >= 0; i--) if (entries[i].Name === name) return i;
    return -1;
  }

  if (JSON.stringify(newDoc).length > (parts[1] === 'Game' ? MAX_GAME_BYTES : MAX_CHAT_BYTES))
    refuse('the record is too large');
  for (var f in newDoc) {
    if (f !== 'value' && (f.charAt(0) !== '_' || f === '_attachments')) refuse(f);
  }
  var old = oldDoc && !oldDoc._deleted && isObject(oldDoc.value) ? oldDoc.value : null;

  if (parts[1] === 'Chat') {
    var oldChat = old && isObject(old.Messages) ? old.Messages : {};
    var oldSenders = old && isObject(old.Devices) ? old.Devices : {};
    if (newDoc._deleted) {
      // The clean-up takes a removed room's chat along; it cannot see the
      // room from here, so the chat's own last message decides: idle for
      // longer than the clean-up's shorter wait. A chat of the remover's own
      // messages only (or none) may always go.
      var others = Object.keys(oldChat).some(function (k) { return text(oldSenders[k]) !== me; });
      if (!others) return;
      var waits = [WIN_MINUTES, ABANDON_MINUTES].filter(function (m) { return m > 0; });
      if (waits.length === 0) refuse('a chat is removed only by the clean-up');
      var last = old.Time === undefined ? null : stamp(old.Time, '/-.');
      if (old.Time !== undefined && last === null) refuse('a chat is removed only by the clean-up');
      if (last === null || minutesSince(last) > Math.min.apply(null, waits)) return;
      refuse('a chat is removed only once it has been idle as long as the clean-up waits');
    }
    var chat = newDoc.value;
    var messages, devices;
    record(chat, {
      Time: isText,
      Messages: function (v) {
        messages = list(v, function (m) { return isText(m) && chars(m) <= MAX_MESSAGE; },
                        MAX_MESSAGES, 'Messages');
        return true;
      },
      Devices: function (v) {
        devices = list(v, isText, MAX_MESSAGES, 'Devices');
        return true;
      },
      Names: isObject
    }, 'chat');
    messages = messages || [];
    devices = devices || [];
    var names = isObject(chat.Names) ? chat.Names : {};
    // The old list as the game reads it: its texts in index order, each with
    // its device ("" for a message of a client that does not name one).
    var oldMessages = [], oldDevices = [];
    if (old && isObject(old.Messages)) {
      var keys = Object.keys(old.Messages).filter(function (k) { return /^(0|[1-9][0-9]*)$/.test(k); });
      keys.sort(function (a, b) { return Number(a) - Number(b); });
      var od = isObject(old.Devices) ? old.Devices : {};
      keys.forEach(function (k) {
        if (isText(old.Messages[k])) { oldMessages.push(old.Messages[k]); oldDevices.push(text(od[k])); }
      });
    }
    var oldNames = old && isObject(old.Names) ? old.Names : {};
    if (messages.length !== devices.length) refuse('a message without its device');
    // Exactly one message more; the oldest go only to keep the list bounded.
    var kept = messages.length - 1;
    if (kept < 0 || (kept !== oldMessages.length && messages.length !== MAX_MESSAGES) ||
        kept > oldMessages.length)
      refuse('messages are only appended, one at a time');
    var from = oldMessages.length - kept;
    for (var i = 0; i < kept; i++) {
      if (messages[i] !== oldMessages[from + i] ||
          devices[i] !== oldDevices[from + i])
        refuse('messages are never changed');
    }
    if (devices[kept] !== me) refuse('a message is sent in its own device\'s name');
    // The name a device chats under is its own: fixed by its first message,
    // and never one another device chats under.
    for (var d in oldNames) {
      if (d !== me && names[d] !== oldNames[d]) refuse('the names of others');
    }
    for (var d2 in names) {
      if (!isText(names[d2]) || chars(names[d2]) > MAX_NAME) refuse('Names.' + d2);
      if (d2 !== me && oldNames[d2] !== names[d2]) refuse('the names of others');
      if (d2 !== me && names[d2] === names[me]) refuse('a name another player chats under');
    }
    if (!isText(names[me]) || names[me] === '' ||
        (isText(oldNames[me]) && oldNames[me] !== names[me]))
      refuse('a message is sent under the name this device chats under');
    if (messages[kept].indexOf(names[me] + '_') !== 0)
      refuse('a message is sent in its own name');
    // The time of the newest message: near the server's clock, never back.
    var sent = stamp(chat.Time, '/-.');
    if (sent === null || Math.abs(minutesSince(sent)) > CLOCK_MINUTES)
      refuse('Time is the time of the newest message');
    var before = old && isText(old.Time) ? stamp(old.Time, '/-.') : null;
    if (before !== null && sent < before) refuse('Time never goes back');
    return;
  }

  // ---- Game
  var oldEntries = old ? oldList(old.players, isEntry) : [];
  if (newDoc._deleted) {
    if (!old || !isObject(old.roomInfo)) return; // nothing of a room left to keep
    // Won only by a winner the game believes: a member whose entry is complete.
    var won = isObject(old.player_Winer) && old.player_Winer.onbe_player_finished === true &&
              named(oldEntries, text(old.player_Winer.WinerName)) >= 0 &&
              complete(oldEntries[named(oldEntries, text(old.player_Winer.WinerName))]);
    if (oldEntries.length === 0) return;
    if (DELETE_IF_ONE && oldEntries.length === 1 && text(oldEntries[0].Device) === me) return;
    if (won) {
      var at = stamp(old.player_Winer.Time, '-/.');
      if (WIN_MINUTES !== 0 && at !== null && minutesSince(at) > WIN_MINUTES) return;
      refuse('a won room is removed only once the clean-up time has passed');
    }
    if (ABANDON_MINUTES !== 0 && oldEntries.every(function (p) {
          var t = stamp(p.Time, '/-.');
          return t !== null && minutesSince(t) > ABANDON_MINUTES;
        }))
      return;
    refuse('a room is removed only when its members have left it for long enough');
  }

  var value = newDoc.value, entries = [];
  record(value, {
    roomInfo: function (v) {
      return record(v, {Name: isText, Admin: isText, MaxPlayers: isInt, playersCount: isInt},
                    'roomInfo');
    },
    chabaka_Proposed: function (v) {
      return record(v, {Level_Number: isInt, Chabaka_Number: isInt, Total: isInt},
                    'chabaka_Proposed');
    },
    players: function (v) {
      entries = list(v, function (p) {
        return record(p, {Name: isText, Time: isText, TotalCharacters: isInt,
                          TotalCorrectCharacters: isInt, Device: isText, Away: isFlag},
                      'player');
      }, MAX_PLAYERS, 'players');
      return true;
    },
    player_Winer: function (v) {
      return record(v, {onbe_player_finished: isFlag, WinerName: isText, WinerScore: isInt,
                        Time: isText}, 'player_Winer');
    }
  }, 'Game');
  var info = value.roomInfo || {}, grid = value.chabaka_Proposed || {};
  var winner = value.player_Winer || {};
  var total = int(grid.Total);
  if (text(info.Name) !== parts[0]) refuse('roomInfo.Name is the room\'s own name');
  if (int(info.MaxPlayers) !== MAX_PLAYERS) refuse('roomInfo.MaxPlayers');
  if (total < 0 || total > MAX_TOTAL || int(grid.Level_Number) < 0 ||
      int(grid.Chabaka_Number) < 0)
    refuse('chabaka_Proposed');
  if (chars(text(info.Admin)) > MAX_NAME || chars(text(winner.WinerName)) > MAX_NAME ||
      chars(text(winner.Time)) > MAX_STAMP)
    refuse('a text too long');
  if (int(winner.WinerScore) < 0 || int(winner.WinerScore) > total) refuse('WinerScore');
  var seen = {};
  entries.forEach(function (p, i) {
    var n = text(p.Name);
    if (n === '' || chars(n) > MAX_NAME || chars(text(p.Time)) > MAX_STAMP)
      refuse('players.' + i + ': name or time');
    if (int(p.TotalCharacters) < 0 || int(p.TotalCharacters) > total ||
        int(p.TotalCorrectCharacters) < 0 || int(p.TotalCorrectCharacters) > total)
      refuse('players.' + i + ': counts lie between 0 and the room\'s total');
    if (seen.hasOwnProperty(n)) refuse('players.' + i + ': a name twice');
    seen[n] = true;
  });
  var finished = winner.onbe_player_finished === true;
  var at = mine(entries);

  if (!old) {
    if (entries.length !== 1 || at !== 0) refuse('a room is created by its first member');
    if (text(info.Admin) !== entries[0].Name || int(info.playersCount) !== 1)
      refuse('a new room names its creator');
    if (finished || int(entries[0].TotalCorrectCharacters) !== 0)
      refuse('a new room has no winner');
    return;
  }

  var oldInfo = isObject(old.roomInfo) ? old.roomInfo : {};
  var oldGrid = isObject(old.chabaka_Proposed) ? old.chabaka_Proposed : {};
  var oldWinner = isObject(old.player_Winer) ? old.player_Winer : {};
  var wasFinished = oldWinner.onbe_player_finished === true;
  var oldAt = mine(oldEntries);
  if (isText(oldInfo.Admin) && text(info.Admin) !== oldInfo.Admin) refuse('roomInfo.Admin');

  if (wasFinished && !finished) {
    // A new game: only the winner starts it, every member back at 0.
    var w = named(oldEntries, text(oldWinner.WinerName));
    if (w < 0 || text(oldEntries[w].Device) !== me) refuse('only the winner starts a new game');
    if (entries.length !== oldEntries.length) refuse('a new game keeps the members');
    entries.forEach(function (p, i) {
      var o = oldEntries[i];
      if (text(p.Name) !== text(o.Name) || text(p.Time) !== text(o.Time) ||
          text(p.Device) !== text(o.Device) || int(p.TotalCharacters) !== total ||
          int(p.TotalCorrectCharacters) !== 0)
        refuse('a new game starts every member at 0');
    });
    if (text(winner.WinerName) !== text(oldWinner.WinerName) || int(winner.WinerScore) !== 0 ||
        text(winner.Time) !== '')
      refuse('a new game keeps the last winner\'s name only');
    if (int(info.playersCount) !== int(oldInfo.playersCount)) refuse('playersCount');
    return;
  }

  if (!same(grid, oldGrid, gridFields)) refuse('the grid changes only with a new game');
  // Every other member's entry stays as stored; a device appends only itself.
  if (oldAt >= 0) {
    if (entries.length !== oldEntries.length || at !== oldAt) refuse('the list of members');
  } else if (entries.length === oldEntries.length + 1) {
    if (at !== entries.length - 1) refuse('a device joins by appending itself');
    if (named(oldEntries, entries[at].Name) >= 0) refuse('a name already in the room');
    // Raised by one for a new name; a member dropped by another client's
    // whole-record write comes back without raising it.
    var count = Math.max(int(oldInfo.playersCount), oldEntries.length);
    if (int(info.playersCount) !== count + 1 &&
        !(int(info.playersCount) === count && count >= entries.length))
      refuse('playersCount rises by one on a join');
  } else if (entries.length !== oldEntries.length) {
    refuse('the list of members');
  }
  for (var i = 0; i < oldEntries.length; i++) {
    if (i !== oldAt && !same(entries[i], oldEntries[i], entryFields))
      refuse('players.' + i + ' belongs to another device');
  }
  if (oldAt >= 0 && entries[oldAt].Name !== oldEntries[oldAt].Name) refuse('a member\'s name');
  if (entries.length === oldEntries.length && int(info.playersCount) !== int(oldInfo.playersCount))
    refuse('playersCount');

  if (!wasFinished && finished) {
    // The finish: recorded once, by the finisher, on its stored entry.
    var f = named(oldEntries, text(winner.WinerName));
    if (f < 0 || f !== oldAt || !complete(oldEntries[f]))
      refuse('a device records only its own complete finish');
    if (!same(entries[f], oldEntries[f], entryFields)) refuse('the finish changes no entry');
    if (int(winner.WinerScore) !== int(oldEntries[f].TotalCorrectCharacters))
      refuse('WinerScore is the finisher\'s count');
    return;
  }
  if (!same(winner, oldWinner, winnerFields) &&
      !(!wasFinished && text(winner.WinerName) === text(oldWinner.WinerName) &&
        int(winner.WinerScore) === 0 && text(winner.Time) === ''))
    refuse('the winner record');)";

// Compares the whole id, where the progress rule also accepts ids below the device's name. Device
// "ab" may write "ab" but neither "ab/x" nor "abc". Only the id is looked at, so a device may
// delete its picture as well as replace it.
const char* kOwnPicture = R"(
  if (id !== userCtx.name) throw({forbidden: 'Only your own picture can be written.'});)";

// Replaces each occurrence of mark in place. A mark that does not occur is no error here: one
// spelt differently in kRooms and in roomRules would stay in the JavaScript as an undeclared name
// and fail only when the rule runs.
void put(std::string& rule, const std::string& mark, const std::string& value) {
    // The search resumes at the start of the inserted value, not behind it, so a value containing
    // its own mark would loop forever, as would an empty mark. The values passed below are
    // numbers, "true" or "false", which cannot match.
    for (std::size_t at = rule.find(mark); at != std::string::npos; at = rule.find(mark, at))
        rule.replace(at, mark.size(), value);
}

// Besides the values filled in here, the Game part compares each write with the stored room, so
// clients must write in steps. A finish takes two writes, first the complete entry and then the
// winner record, because completeness is read from the stored entry. A join appends one entry and
// raises playersCount: with 2 stored entries and a count of 2, it must write 3. With 2 entries but
// a count of 3, as after a dropped member, it may write 3 or 4.
std::string roomRules(const Firebase_Controller& settings) {
    // The order of checks in this text matters. Size and field names are tested for both kinds of
    // record; the Chat branch then always returns or refuses, so all that follows concerns Game.
    // There a deletion is settled before the shape is checked, as it need not carry a value. The
    // first write of a room returns before the stored fields are read. A new game returns before
    // the test that freezes the grid, which is why the grid can change only at that step.
    std::string rule = kRooms;
    // Bounds the players list and is also the exact value roomInfo.MaxPlayers must have. The list
    // is measured by its highest index, not by its number of keys: with a bound of 4, the keys "0"
    // and "9" give a length of 10 and are refused before the search for holes.
    put(rule, "MAX_PLAYERS", std::to_string(online::kMaxPlayers));
    // Applies to player names, Admin, WinerName and the names in a chat. The rule counts by
    // iterating the string, so a character outside the basic plane counts once although its length
    // in JavaScript is 2.
    put(rule, "MAX_NAME", std::to_string(online::kMaxNameLength));
    // Only the length of a player's or winner's time is checked when a room is written; the text
    // is parsed when a deletion is judged. A member's time that does not parse then keeps the room
    // from counting as abandoned.
    put(rule, "MAX_STAMP", std::to_string(online::kMaxStampLength));
    // Caps the grid's total, which in turn caps the players' counts and WinerScore. With a total
    // of 40, a count of 40 passes and 41 or -1 is refused.
    put(rule, "MAX_TOTAL", std::to_string(online::kMaxTotal));
    // Compared with the length of the whole document's JSON text, so the fields beginning with "_"
    // count along with the value. The test runs before any other use of the record.
    put(rule, "MAX_GAME_BYTES", std::to_string(online::kMaxRoomBytes));
    // Also the only bound on how many names a chat holds: messages drop off the front of their
    // list, but the names of other devices must be carried over unchanged with every new message.
    put(rule, "MAX_CHAT_BYTES", std::to_string(online::kMaxChatBytes));
    // Must come before MAX_MESSAGE, which is the beginning of this mark: the other way round,
    // "MAX_MESSAGES" would become a number followed by a stray "S". The bound makes the list a
    // sliding window. If it were 3, a chat of 2 messages grows to 3 with both old ones kept; at 3
    // stored, the next write holds 3 again, its first two equal to the old second and third.
    put(rule, "MAX_MESSAGES", std::to_string(online::kMaxChatMessages));
    // Checked on every message of the list, not just the new one. The sender's name and the "_"
    // behind it are part of the stored text and count too: "ab_hello" has 8 characters.
    put(rule, "MAX_MESSAGE", std::to_string(online::kMaxStoredMessageLength));
    // Allows the same distance either way. If it were 10 and the server's clock read 12:00, times
    // from 11:50 to 12:10 would pass, provided they are not earlier than the chat's stored time.
    // Both sides are taken as UTC in whole minutes.
    put(rule, "CLOCK_MINUTES", std::to_string(online::kChatClockMinutes));
    // Written as a JavaScript literal because the mark stands inside a condition. When true, the
    // sole member may remove its room at once, even a won one, since this test comes before the
    // waiting times.
    put(rule, "DELETE_IF_ONE", settings.Delete_Room_if_One_Player ? "true" : "false");
    // The wait must be exceeded, not just reached: with 5, a win at 12:00 blocks removal at 12:05
    // and allows it from 12:06. With 0, a won room is never removed on account of its age. A win
    // counts only if the named winner is a member with a complete entry; otherwise the room is
    // judged as an abandoned one.
    put(rule, "WIN_MINUTES", std::to_string(settings.Time_To_Delete_winning_Rooms));
    // Every member's time must be older than this, so one recent member keeps the room; 0 turns
    // this way of removal off. A chat cannot see its room and uses the smaller of the two waits
    // that are above 0: with 30 and 120 it may go after more than 30 idle minutes, with 0 and 120
    // after more than 120. With both at 0, only a chat without messages from other devices can be
    // removed.
    put(rule, "ABANDON_MINUTES", std::to_string(settings.Time_To_Delete_abandoned_Rooms));
    return rule;
}

} // namespace

// The settings are copied into the room rule as text, so the result does not follow later changes
// to them. A caller that leaves them out gets the default waits and the default for single-player
// rooms, not those of the running game.
std::vector<db::DatabaseRule> serverRules(const std::string& prefix,
                                          const Firebase_Controller& settings) {
    // An entry names either a top-level node or, with the node left empty, a database by its full
    // name. Only the picture database takes that second form, so the prefix is applied here for it
    // alone.
    return {
        {sync::kPlayersNode, "", kOwnProgress},
        {social::kErrorNode, "", kErrorReports},
        {online::kLobbyNode, "", roomRules(settings)},
        {sync::kContentNode, "", kOperatorsOnly},
        {sync::kSettingsNode, "", kOperatorsOnly},
        {"", filestore::couchFilesDatabase(prefix), kOwnPicture},
    };
}

} // namespace chabaka::rules
