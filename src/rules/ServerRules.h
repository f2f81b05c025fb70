// Who may write what on a shared CouchDB server: the game's databases with
// their validate_doc_update rules, for the operator's `secure` command.
//   progress     a device writes its own node only ("New_Data_Saved"/<its id>)
//   error reports created, never changed or deleted
//   rooms        a device writes only its own entry and its own chat messages,
//                joins by appending itself, records only its own finish;
//                rooms are removed by the clean-up's rules (baked in from the
//                remote settings when the rules are put)
//   content, remote settings, anything else: operators only
//   avatars      a device writes its own picture only
#pragma once

#include "core/Records.h"
#include "platform/db/CouchSecurity.h"

#include <string>
#include <vector>

namespace chabaka::rules {

std::vector<db::DatabaseRule> serverRules(const std::string& prefix,
                                          const Firebase_Controller& settings = {});

} // namespace chabaka::rules
