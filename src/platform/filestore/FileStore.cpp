/*
 * Picks a storage backend from the form of the database address and runs its blocking calls either
 * directly or as jobs on a work queue. The queued calls wrap the blocking ones, so both pass the
 * same offline check before reaching the backend. Each job is posted as two closures sharing the
 * caller's handler, one doing the work and one reporting the store as closed. The folder backend
 * turns object names into flat file names, and writing and lookup must use the same encoding to
 * meet at the same file.
 */
#include "platform/filestore/FileStore.h"

#include "platform/device/Files.h"
#include "platform/device/Log.h"
#include "platform/filestore/CouchFiles.h"
#include "platform/net/Http.h"
#include "platform/net/WebClient.h"

#include <cctype>

namespace chabaka::filestore {

namespace {

// Measured on the encoded name, where an escaped byte takes three characters: 85 such bytes make
// exactly 255 and pass, 86 make 258 and fail.
constexpr std::size_t kMaxFileName = 255;

class FolderBackend final : public Backend {
public:
    explicit FolderBackend(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    Status put(const std::string& objectName, const std::vector<std::uint8_t>& bytes,
               const std::string&) override {
        // file:// carries no content type; the bytes are what is kept.
        auto name = encodeObjectName(objectName);
        if (!name)
            return name.status();
        if (Status made = files::makeFolder(m_folder); !made.ok())
            return made;
        return files::writeBytes(m_folder / *name, bytes);
    }

    Expected<std::string> downloadAddress(const std::string& objectName) override {
        auto name = encodeObjectName(objectName);
        if (!name)
            return Expected<std::string>::failure(name.error());
        const auto path = std::filesystem::absolute(m_folder / *name);
        std::error_code ec;
        // With the error_code overload, a path that cannot be examined counts as missing instead
        // of throwing.
        if (!std::filesystem::is_regular_file(path, ec))
            return Expected<std::string>::missing("file store: no object " + objectName);
        // Every segment encoded, so the "%XX" of the file name survives the
        // address and the folder's own odd characters too.
        std::string address = "file://";
        for (const auto& part : path.relative_path())
            address += "/" + net::urlEncode(part.string());
        return address;
    }

private:
    std::filesystem::path m_folder;
};

} // namespace

Expected<std::string> encodeObjectName(const std::string& objectName) {
    using Result = Expected<std::string>;
    if (objectName.empty())
        return Result::failure("file store: empty object name");
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because isalnum must not get a negative value and the shift below indexes kHex.
    for (unsigned char c : objectName) {
        if (std::isalnum(c) || c == '_' || c == '-') {
            out.push_back(static_cast<char>(c));
        } else {
            // "%" is escaped too, so two different names never give the same result; "/" is 0x2F
            // and becomes "%2F".
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    if (out.size() > kMaxFileName)
        return Result::failure("file store: object name too long (" +
                               std::to_string(objectName.size()) + " bytes)");
    return out;
}

std::unique_ptr<Backend> makeFolderBackend(std::filesystem::path folder) {
    return std::make_unique<FolderBackend>(std::move(folder));
}

Expected<std::unique_ptr<FileStore>> FileStore::open(const std::string& databaseAddress,
                                                     const db::Credentials& credentials,
                                                     const FileStoreOptions& options) {
    using Result = Expected<std::unique_ptr<FileStore>>;
    // The prefix is seven characters long, so sqlite:/data/app.db leads to the folder
    // /data/app.db.files.
    if (databaseAddress.rfind("sqlite:", 0) == 0) {
        const std::string path = databaseAddress.substr(7);
        if (path.empty())
            return Result::failure("file store: the database address names no file");
        return std::make_unique<FileStore>(makeFolderBackend(path + ".files"));
    }
    auto couch = db::parseCouchAddress(databaseAddress, credentials);
    if (!couch)
        return Result::failure("file store: " + couch.error());
    return std::make_unique<FileStore>(makeCouchBackend(std::move(*couch), options));
}

FileStore::FileStore(std::unique_ptr<Backend> backend)
    : m_backend(std::move(backend)), m_queue(std::make_unique<net::WorkQueue>(1)) {}

FileStore::~FileStore() {
    m_queue.reset(); // no job may run once the backend goes
}

Status FileStore::putNow(const std::string& objectName, const std::vector<std::uint8_t>& bytes,
                         const std::string& contentType) {
    // Read when the job runs, not when it is queued, so going offline also fails puts still
    // waiting.
    if (m_offline)
        return Status::failure("file store: put " + objectName + ": " + net::kOfflineError);
    return m_backend->put(objectName, bytes, contentType);
}

Expected<std::string> FileStore::downloadAddressNow(const std::string& objectName) {
    if (m_offline)
        return Expected<std::string>::failure("file store: address of " + objectName + ": " +
                                              net::kOfflineError);
    return m_backend->downloadAddress(objectName);
}

void FileStore::put(const std::string& objectName, std::vector<std::uint8_t> bytes,
                    const std::string& contentType, PutHandler done) {
    // Held in shared storage so that either closure can call the one handler; an empty handler is
    // allowed and skipped.
    auto shared = std::make_shared<PutHandler>(std::move(done));
    auto run = [this, objectName, bytes = std::move(bytes), contentType, shared] {
        const Status s = putNow(objectName, bytes, contentType);
        if (*shared)
            (*shared)(s);
    };
    // Uses only its captures and never the store, as it serves calls dropped while the store is
    // closing.
    auto drop = [objectName, shared] {
        if (*shared)
            (*shared)(Status::failure("file store: put " + objectName + ": file store closed"));
    };
    m_queue->post({std::move(run), std::move(drop)});
}

void FileStore::downloadAddress(const std::string& objectName, AddressHandler done) {
    auto shared = std::make_shared<AddressHandler>(std::move(done));
    // Captures the name by value, since the caller's string may be gone when the job runs.
    auto run = [this, objectName, shared] {
        const auto a = downloadAddressNow(objectName);
        if (*shared)
            (*shared)(a);
    };
    auto drop = [objectName, shared] {
        if (*shared)
            (*shared)(Expected<std::string>::failure("file store: address of " + objectName +
                                                     ": file store closed"));
    };
    m_queue->post({std::move(run), std::move(drop)});
}

} // namespace chabaka::filestore
