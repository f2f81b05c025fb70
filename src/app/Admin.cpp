/*
 * Runs one chabaka-admin command line and turns the result into an exit code. The run() at the end
 * takes the global options out of the arguments and dispatches the rest in three steps: commands
 * on files go first and open no database, secure follows with a connection of its own, and the
 * others go to a Tool over an opened database. Bad usage inside Tool travels as a thrown Usage,
 * which run() catches and answers with the help text and 2. A failed operation travels as a
 * Status, which check() prints and turns into 1. The conflict merges are installed before the Tool
 * runs, because rooms resolve relies on them.
 */
#include "app/Admin.h"

#include "app/SamplePictures.h"
#include "app/Version.h"
#include "content/Dictionary.h"
#include "content/SampleContent.h"
#include "content/Statistics.h"
#include "content/Validator.h"
#include "core/Json.h"
#include "platform/db/CouchSecurity.h"
#include "platform/db/CouchStore.h"
#include "platform/db/Database.h"
#include "platform/db/ReplyFields.h"
#include "platform/db/TreeRules.h"
#include "platform/device/Config.h"
#include "platform/device/Files.h"
#include "platform/device/Log.h"
#include "platform/device/Options.h"
#include "rules/ServerRules.h"
#include "rules/ConflictMerges.h"
#include "sync/Services.h"
#include "tools/CtryptoManager.h"

#include <chrono>
#include <climits>
#include <filesystem>
#include <optional>
#include <ostream>
#include <thread>

namespace chabaka::admin {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Printed by --help and after usage errors. The commands are dispatched by hand in run() and
// Tool::run, so a new one has to be added both there and here. As a raw string it ends at the
// first closing parenthesis followed by a double quote, so the text must not contain that pair.
constexpr const char* kUsage = R"(usage: chabaka-admin [--db URL] COMMAND
commands:
  seed                        put the sample content and the remote settings
  secure                      on a CouchDB server: create the game's databases and put
                              their access rules (needs a server admin's login)
  import-content FILE         replace "chabakaData" with the content in FILE (validated first)
  export-content FILE         write "chabakaData" to FILE
  settings show               print the remote settings record
  settings set KEY VALUE      change one remote setting
  rooms list                  one line per room under "Lobby5"
  rooms resolve               merge the rooms whose copies conflict (a cluster)
  errors list                 one line per player's clue report under "Error"
  tree get PATH               print a node's raw JSON ("null" when absent)
  tree set PATH JSON          replace a node
  tree remove PATH            remove a node
                              (the root or a top-level node only with --force)
  validate-content FILE       check a content file; exit 0 when it is valid
  build-content OUT [PICDIR]  build the sample content from the shipped dictionary
                              into OUT (and its pictures as PNG into PICDIR)
  content-stats FILE          per level of a content file: grids, size, mean answer
                              difficulty, answer lengths, most repeated answers,
                              filler and crossed shares (a Markdown table)
  crypt encrypt|decrypt FILE  encrypt or decrypt FILE in place with the configured
                              passphrase and salt (the maintenance screen's operation)
--force lets tree set and tree remove replace or remove the whole tree or a
top-level node ("", "/", "chabakaData", "/Lobby5/", ...).
--db defaults to the configured database (the embedded store
$XDG_DATA_HOME/chabaka/cloud.sqlite). Credentials come from the configuration
or CHABAKA_DB_USER / CHABAKA_DB_PASSWORD, never from the command line.
)";

// Thrown by Tool for a command line it can't accept and caught in run(), which prints the text
// with the help and returns 2. The functions outside Tool don't throw it; they print the help and
// return 2 themselves.
struct Usage {
    std::string text;
};

// The folder handed to Config::load as the shared one. With HOME=/home/u and XDG_DATA_HOME unset
// it is /home/u/.local/share/chabaka; with XDG_DATA_HOME=/data it is /data/chabaka.
fs::path sharedDirFrom(const Environment& env) {
    fs::path xdg = envOr(env, "XDG_DATA_HOME", "");
    // A relative XDG_DATA_HOME counts as unset, as the XDG base directory specification asks;
    // otherwise the folder would change with the working directory.
    if (xdg.empty() || xdg.is_relative())
        xdg = fs::path(envOr(env, "HOME", "/")) / ".local" / "share";
    return xdg / "chabaka";
}

// An address with a user:password@ part puts a secret on the command line.
bool carriesLogin(const std::string& address) {
    auto scheme = address.find("://");
    if (scheme == std::string::npos)
        return false;
    auto end = address.find_first_of("/?#", scheme + 3);
    auto at = address.find('@', scheme + 3);
    return at != std::string::npos && (end == std::string::npos || at < end);
}

// The path's keys without the empty ones: "", "/" and "//" name the root.
// The tree's own split, without its key checks: the guard must see every path.
std::vector<std::string> pathKeys(const std::string& path) {
    return db::pathOfDocumentId(path);
}

// Names a path in messages by its cleaned keys, so /Lobby5//7/ reads as Lobby5/7 and a path
// without keys is spelled out as the whole tree.
std::string describePath(const std::vector<std::string>& keys) {
    if (keys.empty())
        return "the whole tree";
    std::string out;
    for (const std::string& k : keys)
        out += (out.empty() ? "" : "/") + k;
    return out;
}

// The commands that need an open database, one method for each. It keeps references to the
// database and both streams, so it must not outlive them; run() makes it as a temporary for a
// single command.
class Tool {
public:
    Tool(db::Database& db, db::Database::SamplePreparer prepareSample, bool force,
         std::ostream& out, std::ostream& err, std::optional<db::CouchAddress> server = {})
        : m_db(db), m_prepareSample(std::move(prepareSample)), m_force(force), m_out(out),
          m_err(err), m_server(std::move(server)) {}

    // Picks the method by the first one or two words. The list must not be empty, since a[0] is
    // read at once; the outer run() returns before this when no command is left.
    int run(const std::vector<std::string>& a) {
        const std::string& cmd = a[0];
        // The count includes the command words themselves: settings set KEY VALUE needs 4.
        auto need = [&](std::size_t n) {
            if (a.size() != n)
                throw Usage{"wrong number of arguments for " + cmd};
        };
        if (cmd == "seed") {
            need(1);
            return seed();
        }
        if (cmd == "import-content") {
            need(2);
            return importContent(a[1]);
        }
        if (cmd == "export-content") {
            need(2);
            return exportContent(a[1]);
        }
        // The size is tested before a[1] is read. A bare "settings" therefore matches neither
        // branch and falls through to the unknown command error at the end.
        if (cmd == "settings" && a.size() >= 2 && a[1] == "show") {
            need(2);
            return print("Firebase_Controller", true);
        }
        if (cmd == "settings" && a.size() >= 2 && a[1] == "set") {
            need(4);
            return setSetting(a[2], a[3]);
        }
        if (cmd == "rooms" && a.size() >= 2 && a[1] == "list") {
            need(2);
            return listRooms();
        }
        if (cmd == "rooms" && a.size() >= 2 && a[1] == "resolve") {
            need(2);
            return resolveRooms();
        }
        if (cmd == "errors" && a.size() >= 2 && a[1] == "list") {
            need(2);
            return listErrors();
        }
        // An unknown word after tree matches none of the inner cases and leaves this block for the
        // same final throw.
        if (cmd == "tree" && a.size() >= 2) {
            if (a[1] == "get") {
                need(3);
                return print(a[2], false);
            }
            if (a[1] == "set") {
                need(4);
                return setNode(a[2], a[3]);
            }
            if (a[1] == "remove") {
                need(3);
                return removeNode(a[2]);
            }
        }
        throw Usage{"unknown command: " + cmd};
    }

private:
    // Prints a failure and gives the exit code, 0 or 1. Callers write "if (int rc = check(...))
    // return rc;", so the first failed step ends the command.
    int check(const Status& s) {
        if (s)
            return 0;
        m_err << "chabaka-admin: " << s.error() << "\n";
        return 1;
    }

    // An empty or unset shell variable turns a path into the root; one slip
    // there must not wipe a whole database.
    void guard(const std::string& verb, const std::vector<std::string>& keys) const {
        // Counts keys, not characters: "/Lobby5/" has one key and is refused without --force,
        // while "Lobby5/7" has two and passes. Only tree set and tree remove ask here; seed and
        // import-content replace their fixed top-level nodes without it.
        if (keys.size() <= 1 && !m_force)
            throw Usage{"refusing to " + verb + " " +
                        (keys.empty() ? std::string("the whole tree")
                                      : "the top-level node " + keys.front()) +
                        "; add --force if that is meant"};
    }

    int setNode(const std::string& path, const std::string& text) {
        const auto keys = pathKeys(path);
        // Has to come before the write: the throw leaves the method with the database untouched.
        guard("replace", keys);
        if (int rc = check(m_db.reference(path).setRawJsonNow(text)))
            return rc;
        m_out << "set " << describePath(keys) << "\n";
        return 0;
    }

    int removeNode(const std::string& path) {
        const auto keys = pathKeys(path);
        guard("remove", keys);
        // Reads first so that a missing node can be reported as such. A failed read gives 1, but a
        // node that isn't there gives 0, so removing the same path twice is no error.
        auto before = m_db.reference(path).getNow();
        if (!before)
            return check(before.status());
        if (!before->exists()) {
            m_out << "nothing at " << describePath(keys) << ", nothing removed\n";
            return 0;
        }
        if (int rc = check(m_db.reference(path).removeNow()))
            return rc;
        m_out << "removed " << describePath(keys) << "\n";
        return 0;
    }

    // Shared by settings show and tree get. The first prints the parsed value indented by two; the
    // second prints the node's raw JSON text as the snapshot gives it.
    int print(const std::string& path, bool pretty) {
        auto snap = m_db.reference(path).getNow();
        if (!snap)
            return check(snap.status());
        m_out << (pretty ? snap->value().dump(2) : snap->rawJson()) << "\n";
        return 0;
    }

    // Three checks from coarse to fine, stopping at the first that fails: the JSON shape, the
    // conversion to ChabakaData, then the content rules. Import runs this before it writes
    // anything.
    static Status checkContent(const json& content) {
        if (Status shape = checkContentShape(content); !shape)
            return shape;
        auto data = fromJson<ChabakaData>(content);
        if (!data)
            return Status::failure("content does not read as grids: " + data.error());
        return content::validateContent(*data);
    }

    // Works on the raw JSON, before any conversion, and makes sure "level" is an array of objects
    // that each hold a "chabaka" array. An empty "level" array passes here. Level numbers in the
    // message count from 0, so a fault in the second level is reported as level 1.
    static Status checkContentShape(const json& content) {
        if (!content.is_object() || !content.contains("level") || !content["level"].is_array())
            return Status::failure("content must be an object with a \"level\" array");
        for (std::size_t i = 0; i < content["level"].size(); ++i) {
            const json& level = content["level"][i];
            if (!level.is_object() || !level.contains("chabaka") || !level["chabaka"].is_array())
                return Status::failure("level " + std::to_string(i) +
                                       " must be an object with a \"chabaka\" array");
        }
        return {};
    }

    int seed() {
        json content = db::sampleContent();
        // Changes content in place, so it has to run before the write below; otherwise the stored
        // content would lack the picture addresses.
        m_prepareSample(content); // pictures into the file store, addresses into the content
        if (int rc = check(m_db.reference("chabakaData").setNow(content)))
            return rc;
        // The second of two separate writes. If it fails the command returns 1, but the new
        // chabakaData is already in place.
        if (int rc = check(m_db.reference("Firebase_Controller").setNow(db::sampleSettings())))
            return rc;
        m_out << "seeded chabakaData (" << content["level"].size()
              << " levels) and Firebase_Controller\n";
        return 0;
    }

    int importContent(const std::string& file) {
        auto text = files::readText(file);
        if (!text)
            return check(Status::failure("cannot read " + file + ": " + text.error()));
        // With exceptions switched off, bad text gives a discarded value instead of a throw, and
        // the next test must catch it before content is used.
        json content = json::parse(*text, nullptr, false);
        if (content.is_discarded())
            return check(Status::failure(file + " is not valid JSON"));
        if (int rc = check(checkContent(content)))
            return rc;
        // Stores the parsed JSON itself, not the ChabakaData that checkContent builds from it, so
        // the file's fields reach the database without a round trip through the struct.
        if (int rc = check(m_db.reference("chabakaData").setNow(content)))
            return rc;
        m_out << "imported " << content["level"].size() << " levels into chabakaData\n";
        return 0;
    }

    int exportContent(const std::string& file) {
        auto snap = m_db.reference("chabakaData").getNow();
        if (!snap)
            return check(snap.status());
        // Without this test a database that was never seeded would yield an export file with no
        // content in it and a successful exit code.
        if (!snap->exists())
            return check(Status::failure("the database holds no chabakaData"));
        return check(files::writeText(file, snap->value().dump(1) + "\n"));
    }

    // Changes one field of the settings record. The key must be one of the four known names and
    // the value must have that field's type, so a mistyped name or value is refused before
    // anything is written.
    int setSetting(const std::string& key, const std::string& text) {
        // Text that isn't JSON becomes a discarded value, which is neither boolean nor integer, so
        // it ends in the same usage message as a value of the wrong type.
        json value = json::parse(text, nullptr, false);
        if (key == "Delete_Room_if_One_Player") {
            if (!value.is_boolean())
                throw Usage{key + " takes true or false"};
        } else if (key == "Version" || key == "Time_To_Delete_winning_Rooms" ||
                   key == "Time_To_Delete_abandoned_Rooms") {
            // The type test comes first because get would throw on a string. 5.0 parses as a
            // floating-point number and is refused, and so is 2147483648, one above INT32_MAX.
            if (!value.is_number_integer() || value.get<std::int64_t>() < INT32_MIN ||
                value.get<std::int64_t>() > INT32_MAX)
                throw Usage{key + " takes a 32-bit integer"};
        } else {
            throw Usage{"unknown setting " + key +
                        " (Version, Time_To_Delete_winning_Rooms, "
                        "Time_To_Delete_abandoned_Rooms, Delete_Room_if_One_Player)"};
        }
        // Writes the child alone, so the other settings in the record stay as they are.
        if (int rc = check(m_db.reference("Firebase_Controller").child(key).setNow(value)))
            return rc;
        m_out << "set Firebase_Controller/" << key << " = " << value.dump() << "\n";
        return 0;
    }

    // On a secured cluster the rules let a device bring only its own entry
    // into a room whose copies conflict, and remove no revision: the
    // operator's login merges the rest and removes the losing revisions. A
    // read marks every room that conflicts; its merge runs a moment later
    // on the database's worker. A second round takes what conflicted again.
    int resolveRooms() {
        // Each round waits 3.5 seconds, so the command takes at least 7. The read has to come
        // first, as it is what marks the rooms, and flush() comes after the wait, when the merges
        // are due. The merge rules themselves are those run() installed before making the Tool.
        for (int round = 0; round < 2; ++round) {
            auto lobby = m_db.reference("Lobby5").getNow();
            if (!lobby)
                return check(lobby.status());
            std::this_thread::sleep_for(std::chrono::milliseconds(3500)); // past the merge's wait
            m_db.flush();
        }
        m_out << "merged the conflicting revisions of the rooms under Lobby5\n";
        return 0;
    }

    int listRooms() {
        auto lobby = m_db.reference("Lobby5").getNow();
        if (!lobby)
            return check(lobby.status());
        // One tab-separated line per room, such as 7, players=2, admin=NAME, finished=no. A winner
        // column is added only for a finished room, so scripts that read this must expect lines of
        // two lengths.
        for (const auto& room : lobby->children()) {
            auto game = room.child("Game");
            json info = game.child("roomInfo").value();
            json winner = game.child("player_Winer").value();
            // Players' records: any field may be of another type.
            auto text = [](const json& j, const char* k) { return db::reply::text(j, k); };
            bool finished = db::reply::flag(winner, "onbe_player_finished");
            m_out << room.key() << "\tplayers=" << game.child("players").childrenCount()
                  << "\tadmin=" << text(info, "Admin")
                  << "\tfinished=" << (finished ? "yes" : "no");
            if (finished)
                m_out << "\twinner=" << text(winner, "WinerName");
            m_out << "\n";
        }
        return 0;
    }

    // For the content authors: which clue, who, and what they wrote.
    int listErrors() {
        auto errors = m_db.reference("Error").getNow();
        if (!errors)
            return check(errors.status());
        for (const auto& report : errors->children()) {
            auto r = fromJson<Error>(report.value());
            if (!r) {
                // A report that can't be converted still gets its line, and the loop goes on, so
                // one odd record doesn't hide the rest or change the exit code.
                m_out << report.key() << "	unreadable: " << r.error() << "\n";
                continue;
            }
            // On a shared server the address is kept in the reporting
            // device's own user document, which only server admins read.
            std::string email = r->Email;
            // Taken from the raw record through reply::text, not from the converted report.
            const std::string device = db::reply::text(report.value(), "Device");
            // The lookup is made only when the report has no address of its own, names its device,
            // and the database is on a CouchDB server. In other cases the address in the report is
            // printed, even if empty.
            if (email.empty() && !device.empty() && m_server) {
                // The key under which the address is kept repeats the report's place in the tree:
                // for report 12 it is Error/12/Email.
                auto kept = db::keptInUser(*m_server, device, "Error/" + report.key() + "/Email");
                // A failed lookup is only noted on err: the line is still printed with an empty
                // email and the command still returns 0. A kept value that isn't a string leaves
                // the address empty too, without a note.
                if (!kept)
                    m_err << "chabaka-admin: the e-mail address of " << report.key()
                          << " does not read: " << kept.error() << "\n";
                else if (kept->is_string())
                    email = kept->get<std::string>();
            }
            m_out << report.key() << "\tclue=" << r->Erreur << "\temail=" << email << "\t"
                  << r->text << "\n";
        }
        return 0;
    }

    db::Database& m_db;
    // Called directly by seed alone; it fills the pictures into the sample content.
    db::Database::SamplePreparer m_prepareSample;
    bool m_force = false;
    std::ostream& m_out;
    std::ostream& m_err;
    // Empty for the embedded store and when the address doesn't parse; listErrors then makes no
    // lookup.
    std::optional<db::CouchAddress> m_server; // a CouchDB server's address and login
};

// Access rules on a CouchDB server; the embedded store is a local file and
// stays open to its user.
int secureServer(const std::vector<std::string>& a, const std::string& address,
                 const db::Credentials& credentials, std::ostream& out, std::ostream& err) {
    // The checks run from the cheapest on, and those up to the address parsing return 2 without
    // contacting the server. This function stands outside Tool, so it prints its own usage errors
    // instead of throwing.
    if (a.size() != 1) {
        err << "chabaka-admin: secure takes no arguments\n" << kUsage;
        return 2;
    }
    if (address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0) {
        err << "chabaka-admin: secure works on a CouchDB server (--db http(s)://...); the "
               "embedded store is a local file with nothing to secure\n";
        return 2;
    }
    if (credentials.user.empty()) {
        err << "chabaka-admin: secure needs a server admin's login in the configuration or in "
               "CHABAKA_DB_USER / CHABAKA_DB_PASSWORD\n";
        return 2;
    }
    auto parsed = db::parseCouchAddress(address, credentials);
    if (!parsed) {
        err << "chabaka-admin: " << parsed.error() << "\n";
        return 2;
    }
    // The room rules remove rooms by the clean-up times of the remote
    // settings as they are now; `settings set` puts them again.
    Firebase_Controller settings;
    // Reads the settings in force so the rules carry their values. If the database doesn't open or
    // has no settings node yet, the default-constructed settings stand and nothing is printed; a
    // record that exists but can't be converted also leaves the defaults, with a note.
    if (auto d = db::Database::open(address, credentials)) {
        if (auto snap = (*d)->reference(sync::kSettingsNode).getNow(); snap && snap->exists()) {
            if (auto read = fromJson<Firebase_Controller>(snap->value()))
                settings = *read;
            else
                err << "chabaka-admin: the remote settings do not read (" << read.error()
                    << "): rooms are removed only when empty\n";
        }
    }
    // Printed before the rules are put, so the operator sees the clean-up times in use even if the
    // next step fails.
    out << "rooms are removed when won " << settings.Time_To_Delete_winning_Rooms
        << " minutes ago, abandoned for " << settings.Time_To_Delete_abandoned_Rooms
        << " minutes (0: never), empty, or left by their only member"
        << (settings.Delete_Room_if_One_Player ? "" : " (off)") << "\n";
    // The lambda passes on each progress line as it comes, so steps already done stay visible when
    // a later one fails.
    Status s = db::secureCouchServer(*parsed, rules::serverRules(parsed->prefix, settings),
                                     [&out](const std::string& line) { out << line << "\n"; });
    if (!s) {
        err << "chabaka-admin: " << s.error() << "\n";
        return 1;
    }
    out << "the databases at " << parsed->describe()
        << " now take writes from signed-in devices only, by the rules above\n";
    return 0;
}

// Content commands work on files and need no database.
int validateContentFile(const std::string& file, std::ostream& out, std::ostream& err) {
    auto text = files::readText(file);
    if (!text) {
        err << "chabaka-admin: cannot read " << file << ": " << text.error() << "\n";
        return 1;
    }
    auto data = fromJsonText<ChabakaData>(*text);
    if (!data) {
        err << "chabaka-admin: " << file << " does not read as content: " << data.error() << "\n";
        return 1;
    }
    // Collects the faults as a list and prints one per line, so an author can mend several in one
    // go. The exit code is 1 if there is at least one, and the file counts as valid only when the
    // list is empty.
    auto faults = content::findContentFaults(*data);
    for (const auto& fault : faults)
        err << fault << "\n";
    if (!faults.empty()) {
        err << "chabaka-admin: " << file << ": " << faults.size() << " fault(s)\n";
        return 1;
    }
    out << file << ": valid, " << data->level.size() << " levels\n";
    return 0;
}

int buildContentFile(const std::vector<std::string>& a, std::ostream& out, std::ostream& err) {
    if (a.size() < 2 || a.size() > 3) {
        err << "chabaka-admin: build-content takes OUT [PICDIR]\n" << kUsage;
        return 2;
    }
    // A whole build takes minutes: one line per level, counting its grids.
    Status s = content::writeSampleContent(content::defaultDictionaryFolder(), a[1],
                                           a.size() == 3 ? a[2] : std::string(),
                                           [&err](int level, int done, int grids) {
                                               // The carriage return rewrites the same terminal
                                               // line as the count grows, and the newline comes
                                               // only when done equals grids: a level of 40 grids
                                               // stays on one line until 40 of 40. The flush is
                                               // needed because a line without a newline may
                                               // otherwise stay in the buffer. It goes to err, so
                                               // out holds just the final message.
                                               err << "\rlevel " << level << ": " << done << " of "
                                                   << grids << " grids"
                                                   << (done == grids ? "\n" : "") << std::flush;
                                           });
    if (!s) {
        err << "chabaka-admin: " << s.error() << "\n";
        return 1;
    }
    out << "wrote " << a[1] << "\n";
    return 0;
}

int contentStatsFile(const std::vector<std::string>& a, std::ostream& out, std::ostream& err) {
    if (a.size() != 2) {
        err << "chabaka-admin: content-stats takes FILE\n" << kUsage;
        return 2;
    }
    auto text = files::readText(a[1]);
    if (!text) {
        err << "chabaka-admin: cannot read " << a[1] << ": " << text.error() << "\n";
        return 1;
    }
    auto data = fromJsonText<ChabakaData>(*text);
    if (!data) {
        err << "chabaka-admin: " << a[1] << " does not read as content: " << data.error() << "\n";
        return 1;
    }
    // Difficulties come from the shipped dictionary.
    auto dict = content::loadDictionary(content::defaultDictionaryFolder());
    // Without the dictionary there are no difficulties to average, so no partial table is printed.
    if (!dict) {
        err << "chabaka-admin: " << dict.error() << "\n";
        return 1;
    }
    out << content::formatStatsTable(content::contentLevelStats(*data, *dict)) << "\n"
        << content::formatContentFigures(content::contentFigures(*data));
    return 0;
}

// The maintenance tool's operation; the key material comes from the configuration.
int cryptFile(const std::vector<std::string>& a, const Environment& env, std::ostream& out,
              std::ostream& err) {
    // The length is tested before a[1] is read, and any direction other than the two words is
    // refused here, so the choice below can treat everything but encrypt as decrypt.
    if (a.size() != 3 || (a[1] != "encrypt" && a[1] != "decrypt")) {
        err << "chabaka-admin: crypt takes encrypt|decrypt FILE\n" << kUsage;
        return 2;
    }
    // Loads the configuration for itself, because run() hands over to this command before loading
    // its own.
    Config config = Config::load(Config::defaultFile(env), env, sharedDirFrom(env));
    const auto direction =
        a[1] == "encrypt" ? crypto::Direction::Encrypt : crypto::Direction::Decrypt;
    auto result = CtryptoManager::runOnFile(direction, a[2], CryptoSecrets::from(config));
    std::string message = CtryptoManager::message(direction, result.outcome);
    // Only Done prints to out and returns 0. Unwritable adds the system's reason to the message,
    // while Unreadable leaves the switch and prints the reason alone. There is no default, so a
    // new outcome would also end at the last two lines and return 1.
    switch (result.outcome) {
    case CtryptoManager::Outcome::Done:
        out << message << "\n";
        return 0;
    case CtryptoManager::Outcome::CipherFailed:
        err << "chabaka-admin: " << message << "\n";
        return 1;
    case CtryptoManager::Outcome::Unwritable:
        err << "chabaka-admin: " << message << " " << result.error << "\n";
        return 1;
    case CtryptoManager::Outcome::Unreadable:
        break;
    }
    err << "chabaka-admin: " << result.error << "\n";
    return 1;
}

} // namespace

int run(const std::vector<std::string>& args, const Environment& env, std::ostream& out,
        std::ostream& err) {
    log::setEcho(false); // the tool reports errors itself; secrets never reach stderr
    std::string address;
    bool force = false;
    std::vector<std::string> rest;
    // Options are recognised at any position, before or after the command, and the remaining words
    // keep their order in rest. --help and --version end the run as soon as they are reached, and
    // a repeated --db replaces the earlier one.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out << kUsage;
            return 0;
        }
        if (a == "--version") {
            out << "chabaka-admin " << versionText() << "\n";
            return 0;
        }
        // Accepts --db URL and --db=URL. The first form takes the next argument whatever it is,
        // hence the bounds test; the second drops the five characters of "--db=". An empty address
        // counts as not given, and the configured one is used below.
        if (a == "--db" || a.rfind("--db=", 0) == 0) {
            if (a == "--db" && i + 1 >= args.size()) {
                err << "chabaka-admin: --db needs an address\n" << kUsage;
                return 2;
            }
            address = a == "--db" ? args[++i] : a.substr(5);
            continue;
        }
        if (a == "--force") {
            force = true;
            continue;
        }
        rest.push_back(a);
    }
    if (rest.empty()) {
        err << kUsage;
        return 2;
    }
    // From here to crypt the commands work on files. They return before the address is checked or
    // a database opened, so they also run where none can be reached.
    if (rest[0] == "validate-content") {
        if (rest.size() != 2) {
            err << "chabaka-admin: validate-content takes FILE\n" << kUsage;
            return 2;
        }
        return validateContentFile(rest[1], out, err);
    }
    if (rest[0] == "build-content")
        return buildContentFile(rest, out, err);
    if (rest[0] == "content-stats")
        return contentStatsFile(rest, out, err);
    if (rest[0] == "crypt")
        return cryptFile(rest, env, out, err);
    // Comes before the format check so that an address with a login gets this message, which
    // doesn't repeat the address. Both checks look at the --db value; the configured address is
    // filled in after them.
    if (carriesLogin(address)) {
        err << "chabaka-admin: the address carries a login; put it in the configuration or in "
               "CHABAKA_DB_USER / CHABAKA_DB_PASSWORD instead\n";
        return 2;
    }
    if (!address.empty() && !isDatabaseAddress(address)) {
        err << "chabaka-admin: --db: not a database address; use sqlite:PATH, "
               "http://HOST:PORT/PREFIX or https://HOST:PORT/PREFIX\n";
        return 2;
    }
    Config config = Config::load(Config::defaultFile(env), env, sharedDirFrom(env));
    if (address.empty())
        address = config.db;
    const db::Credentials credentials{config.db_user, config.db_password};
    // Goes before Database::open below, because this command creates the databases and a failed
    // open would stop it here.
    if (rest[0] == "secure")
        return secureServer(rest, address, credentials, out, err);
    // The same preparer is given to the database and to the Tool, so it is passed on without a
    // move.
    auto prepareSample = app::samplePicturePreparer(address, credentials);
    auto db = db::Database::open(address, credentials, prepareSample);
    if (!db) {
        err << "chabaka-admin: cannot open the database: " << db.error() << "\n";
        return 1;
    }
    // Has to be done before the Tool runs a command, since the merges behind rooms resolve happen
    // while the database is being read.
    rules::installConflictMerges(**db);
    try {
        std::optional<db::CouchAddress> server;
        // An address that fails to parse leaves server empty instead of ending the run; of the
        // Tool's commands only errors list uses it.
        if (address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0)
            if (auto parsed = db::parseCouchAddress(address, credentials))
                server = *parsed;
        return Tool(**db, prepareSample, force, out, err, std::move(server)).run(rest);
    } catch (const Usage& u) {
        err << "chabaka-admin: " << u.text << "\n" << kUsage;
        return 2;
    }
}

} // namespace chabaka::admin
