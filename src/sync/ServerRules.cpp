/*
 * Builds the list of write rules handed to the database, each a JavaScript body tied to a node or
 * to a whole database. A body refuses a write by throwing `forbidden` and accepts it by running to
 * its end or returning early. Only the room rule needs a value from the C++ side, the player
 * limit, which is filled in as the list is built.
 */
#include "sync/ServerRules.h"

#include "online/RoomRecords.h"
#include "platform/filestore/CouchFiles.h"
#include "social/ErrorReport.h"
#include "sync/Services.h"

namespace chabaka::sync {

namespace {

// Documents carry their node's value under "value" (CouchStore); ids are the
// path below the top-level node.

const char* kOwnProgress = R"(
  if (id !== userCtx.name && id.indexOf(userCtx.name + '/') !== 0)
    throw({forbidden: 'Only your own progress can be written.'});)";

// Throws without looking at the document or the user, so each write this body runs for is refused.
const char* kOperatorsOnly = R"(
  throw({forbidden: 'Only the operators write here.'});)";

// Reports can be created but not altered. Deletion is tested first, so it gets its own message and
// not the one about shape. An old document that is itself deleted counts as absent. The id needs
// exactly two parts: "r1/Email" passes, while "r1" and "r1/Email/x" do not.
const char* kErrorReports = R"(
  if (newDoc._deleted) throw({forbidden: 'Error reports are not deleted.'});
  if (oldDoc && !oldDoc._deleted) throw({forbidden: 'Error reports are not changed.'});
  var parts = id.split('/');
  if (parts.length !== 2 || ['Email', 'Erreur', 'text'].indexOf(parts[1]) === -1 ||
      typeof newDoc.value !== 'string')
    throw({forbidden: 'Not the shape of an error report.'});)";

// The room and chat records in their stored form: arrays are objects keyed
// "0", "1", ..., and empty values are left out, so every field may be absent.
const char* kRooms = R"(
  var parts = id.split('/');
  if (parts.length !== 2 || (parts[1] !== 'Game' && parts[1] !== 'Chat'))
    throw({forbidden: 'Rooms hold a Game and a Chat record only.'});
  if (newDoc._deleted) return;
  function refuse(what) { throw({forbidden: 'Not the shape of a room: ' + what}); }
  function isObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
  function isInt(v) {
    return typeof v === 'number' && Math.floor(v) === v && v >= -2147483648 && v <= 2147483647;
  }
  function isText(v) { return typeof v === 'string'; }
  function isFlag(v) { return typeof v === 'boolean'; }
  function record(v, fields, what) {
    if (!isObject(v)) refuse(what);
    for (var k in v) {
      if (!fields.hasOwnProperty(k) || !fields[k](v[k])) refuse(what + '.' + k);
    }
    return true;
  }
  function list(v, entry, most, what) {
    if (!isObject(v)) refuse(what);
    var n = 0;
    for (var k in v) {
      if (!/^(0|[1-9][0-9]*)$/.test(k) || !entry(v[k])) refuse(what + '.' + k);
      if (++n > most) refuse(what + ' holds too many entries');
    }
    return true;
  }
  for (var f in newDoc) {
    if (f !== 'value' && (f.charAt(0) !== '_' || f === '_attachments')) refuse(f);
  }
  var value = newDoc.value;
  if (parts[1] === 'Chat') {
    record(value, {Messages: function (v) { return list(v, isText, Infinity, 'Messages'); }},
           'chat');
    return;
  }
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
      return list(v, function (p) {
        return record(p, {Name: isText, Time: isText, TotalCharacters: isInt,
                          TotalCorrectCharacters: isInt, Away: isFlag}, 'player');
      }, MAX_PLAYERS, 'players');
    },
    player_Winer: function (v) {
      return record(v, {onbe_player_finished: isFlag, WinerName: isText, WinerScore: isInt,
                        Time: isText}, 'player_Winer');
    }
  }, 'Game');)";

// Needs the id to equal the user name, whereas the progress rule also takes ids below it: for user
// "u1", "u1/x" passes there but not here. The slash in that prefix test is what keeps "u10/x" out
// of reach of "u1".
const char* kOwnPicture = R"(
  if (id !== userCtx.name) throw({forbidden: 'Only your own picture can be written.'});)";

// Works on its own copy of the rule and replaces the first mark only, so the text must hold the
// mark exactly once. Without it, find gives npos and replace throws std::out_of_range. With a
// limit of 4, the list check in the script accepts a fourth player and refuses the fifth, as its
// count of 5 exceeds 4.
std::string withMaxPlayers(std::string rule) {
    const std::string mark = "MAX_PLAYERS";
    rule.replace(rule.find(mark), mark.size(), std::to_string(online::kMaxPlayers));
    return rule;
}

} // namespace

// The first five entries name a node and leave the database empty; the last does the reverse, with
// a database name derived from the prefix. Room and chat records share the lobby entry, so that
// rule tells them apart by the second part of the id. It lets fields be absent but refuses unknown
// ones, so a field added to those records has to be added to the script as well.
std::vector<db::DatabaseRule> serverRules(const std::string& prefix) {
    return {
        {kPlayersNode, "", kOwnProgress},
        {social::kErrorNode, "", kErrorReports},
        {online::kLobbyNode, "", withMaxPlayers(kRooms)},
        {kContentNode, "", kOperatorsOnly},
        {kSettingsNode, "", kOperatorsOnly},
        {"", filestore::couchFilesDatabase(prefix), kOwnPicture},
    };
}

} // namespace chabaka::sync
