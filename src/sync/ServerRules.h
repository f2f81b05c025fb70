// Who may write what on a shared CouchDB server: the game's databases with
// their validate_doc_update rules, for the operator's `secure` command.
//   progress     a device writes its own node only ("New_Data_Saved"/<its id>)
//   error reports created, never changed or deleted
//   rooms        written and removed by any player, in the shapes of the room
//                and chat records only
//   content, remote settings, anything else: operators only
//   avatars      a device writes its own picture only
#pragma once

#include "platform/db/CouchSecurity.h"

#include <string>
#include <vector>

namespace chabaka::sync {

std::vector<db::DatabaseRule> serverRules(const std::string& prefix);

} // namespace chabaka::sync
