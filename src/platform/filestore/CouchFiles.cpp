/*
 * Stores and locates objects over CouchDB's HTTP interface with blocking calls, keeping nothing
 * between them but the address, options and database name. A write reads the document's current
 * revision, sends the bytes with it, and goes round again after a conflict or after creating an
 * absent database. A lookup asks only whether the attachment exists and returns its URL. Both
 * refuse bad names before any request, and all requests pass through one function that adds the
 * login.
 */
#include "platform/filestore/CouchFiles.h"

#include "platform/db/CouchSecurity.h"
#include "platform/db/ReplyFields.h"
#include "platform/net/Http.h"

#include <nlohmann/json.hpp>

namespace chabaka::filestore {

namespace {

constexpr const char* kAttachment = "file";
// One budget for all rounds of put: a round spent creating the database leaves four for conflicts.
constexpr int kAttempts = 5;

// One URL path segment, dots included, so a name is never a step up.
std::string segment(const std::string& text) {
    std::string out;
    // urlEncode leaves dots alone, so they are replaced afterwards: "a/b.png" becomes "a%2Fb.png",
    // then "a%2Fb%2Epng".
    for (char c : net::urlEncode(text))
        out += c == '.' ? std::string("%2E") : std::string(1, c);
    return out;
}

class CouchBackend final : public Backend {
public:
    CouchBackend(db::CouchAddress address, FileStoreOptions options)
        : m_address(std::move(address)), m_options(options),
          m_db(couchFilesDatabase(m_address.prefix)) {}

    Status put(const std::string& objectName, const std::vector<std::uint8_t>& bytes,
               const std::string& contentType) override {
        if (Status ok = check(objectName); !ok.ok())
            return ok;
        const std::string what = "file store: put " + objectName;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            // The current revision, if the object is there already.
            // (pouchdb-server's ETag is not the revision: read the document,
            // whose attachment comes as a stub.)
            auto doc = call("GET", docPath(objectName));
            if (!doc)
                return Status::failure(what + ": " + doc.error());
            std::string rev;
            // Any other status, such as 404 for a new object, leaves the revision empty and lets
            // the PUT below decide the outcome.
            if (doc->status == 200) {
                // With exceptions off, a malformed body parses to a discarded value instead of
                // throwing out of put.
                rev = db::reply::text(nlohmann::json::parse(doc->body, nullptr, false), "_rev");
            }
            // With a revision, CouchDB replaces the attachment only if that revision is still
            // current; without one, the PUT creates document and attachment together. The request
            // is rebuilt each round because send takes it by move.
            net::Request request =
                base("PUT", attachmentUrl(objectName) +
                                (rev.empty() ? "" : "?rev=" + net::urlEncode(rev)));
            request.headers.push_back("Content-Type: " + contentType);
            request.body.assign(bytes.begin(), bytes.end());
            auto put = send(std::move(request));
            if (!put)
                return Status::failure(what + ": " + put.error());
            if (put->status == 201 || put->status == 202)
                return Status();
            if (put->status == 409)
                continue; // someone wrote in between: take the new revision
            // A 404 is taken to mean an absent database. Creation is tried in the first round
            // only, so a 404 that persists ends as an error in the second round instead of using
            // up the attempts.
            if (put->status == 404 && attempt == 0) {
                if (Status made = makeDatabase(); !made.ok())
                    return made;
                continue;
            }
            return Status::failure(what + ": HTTP " + std::to_string(put->status));
        }
        return Status::failure(what + ": still conflicting after " + std::to_string(kAttempts) +
                               " attempts");
    }

    Expected<std::string> downloadAddress(const std::string& objectName) override {
        using Result = Expected<std::string>;
        if (Status ok = check(objectName); !ok.ok())
            return Result::failure(ok.error());
        // HEAD gives the status without transferring the object's bytes.
        auto head = call("HEAD", attachmentUrl(objectName));
        if (!head)
            return Result::failure("file store: address of " + objectName + ": " + head.error());
        if (head->status == 404)
            return Result::missing("file store: no object " + objectName);
        if (head->status != 200)
            return Result::failure("file store: address of " + objectName + ": HTTP " +
                                   std::to_string(head->status));
        return m_address.base + attachmentUrl(objectName);
    }

private:
    struct Answer {
        long status = 0;
        std::string body;
    };

    static Status check(const std::string& objectName) {
        // CouchDB keeps ids that begin with "_" for itself.
        if (objectName.empty() || objectName[0] == '_')
            return Status::failure("file store: object name \"" + objectName +
                                   "\" is empty or begins with \"_\"");
        return Status();
    }

    std::string docPath(const std::string& objectName) const {
        return segment(m_db) + "/" + segment(objectName);
    }
    std::string attachmentUrl(const std::string& objectName) const {
        return docPath(objectName) + "/" + kAttachment;
    }

    net::Request base(const std::string& method, const std::string& path) const {
        net::Request r;
        r.method = method;
        // Paths are built without a leading slash, so the base address has to end with one.
        r.url = m_address.base + path;
        r.connectTimeout = m_options.connectTimeout;
        r.totalTimeout = m_options.requestTimeout;
        return r;
    }

    // Every request goes out with the store's login.
    Expected<net::Response> send(net::Request request) const {
        return db::performWithLogin(std::move(request), m_address.credentials, m_address.base);
    }

    // Fails only when no answer came; an HTTP error status is still an Answer, which callers must
    // check.
    Expected<Answer> call(const std::string& method, const std::string& path) const {
        auto response = send(base(method, path));
        if (!response)
            return Expected<Answer>::failure(response.error());
        return Answer{response->status, response->text()};
    }

    Status makeDatabase() const {
        auto made = call("PUT", segment(m_db));
        if (!made)
            return Status::failure("file store: " + made.error());
        // 412 means the database already exists, for instance because another client created it
        // after our 404, so put can go on.
        if (made->status == 201 || made->status == 202 || made->status == 412)
            return Status();
        return Status::failure("file store: cannot create " + m_db + ": HTTP " +
                               std::to_string(made->status));
    }

    // Must stay declared before m_db, whose initialiser reads the prefix from here once the
    // constructor's argument has been moved away.
    db::CouchAddress m_address;
    FileStoreOptions m_options;
    std::string m_db;
};

} // namespace

std::string couchFilesDatabase(const std::string& prefix) {
    return prefix + "files";
}

std::unique_ptr<Backend> makeCouchBackend(db::CouchAddress address,
                                          const FileStoreOptions& options) {
    return std::make_unique<CouchBackend>(std::move(address), options);
}

} // namespace chabaka::filestore
