/*
 * Turns a player's complaint about a clue into a record and sends it to the database. makeError
 * builds the record, whose Erreur field becomes part of the child name, so uploadError files a
 * repeated report under the same key. On a server with private storage, the address is split off
 * before the public copy is written.
 */
#include "social/ErrorReport.h"

#include "core/Json.h"
#include "platform/db/TreeRules.h"
#include "platform/device/Log.h"
#include "platform/net/WebClient.h"
#include "sync/Services.h"

#include <nlohmann/json.hpp>

namespace chabaka::social {

Error makeError(const ErrorReportInput& in) {
    Error e;
    e.Email = in.email;
    // Level 2, grid 0 and clue "7" give "2_0_7"; the numbers stay 0-based.
    e.Erreur = std::to_string(in.level) + "_" + std::to_string(in.grid) + "_" + in.clueNumber;
    // Exact text below: the admin tool and reviewers read this layout
    e.text = in.comment + "// Question: " + in.question + " / Answer: " + in.answer;
    return e;
}

std::string errorChildName(std::string_view userName, const Error& report) {
    return std::string(userName) + "_" + report.Erreur;
}

Status uploadError(const sync::Services& services, std::string_view userName, const Error& report) {
    const std::string child = errorChildName(userName, report);
    if (!db::isValidKey(child)) {
        const std::string why = "error report refused: \"" + child + "\" is not a database key";
        log::error(why);
        return Status::failure(why);
    }
    auto errors = sync::reference(services, kErrorNode);
    if (!errors) {
        log::error("error report not sent: " + errors.error());
        return Status::failure(errors.error());
    }
    std::string stored = toJsonText(report);
    // Works on a copy, so the caller's report keeps its address.
    if (services.keepPrivate && services.web && !report.Email.empty()) {
        Error shown = report;
        shown.Email.clear();
        auto value = nlohmann::json::parse(toJsonText(shown));
        value["Device"] = services.deviceId;
        stored = value.dump();
        const std::string path = std::string(kErrorNode) + "/" + child + "/Email";
        // The task owns copies of all it needs, because it may run after this call has returned.
        const bool queued = services.web->post(
            [keep = services.keepPrivate, path, email = report.Email] {
                if (Status kept = keep(path, email); !kept)
                    log::error("error report: the e-mail address was not kept: " + kept.error());
            },
            [] { log::error("error report: the e-mail address was not kept: closing"); });
        if (!queued)
            log::error("error report: the e-mail address was not kept: closing");
    }
    errors->child(child).setRawJsonValue(stored, [child](const Status& s) {
        if (!s)
            log::error("error report " + child + " not written: " + s.error());
        else
            log::debug("error report " + child + " written");
    });
    // Success means only that the write was started; its outcome reaches the log through the
    // callback.
    return {};
}

} // namespace chabaka::social
