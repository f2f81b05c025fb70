// The hosted file store (avatars): put bytes with a content type under an
// object name, and get the address an object downloads from. It sits beside
// the database and is chosen by the database's address:
//   sqlite:PATH   files in the folder "PATH.files/", file:// addresses;
//   http(s)://…   CouchDB attachments in the database "<prefix>files", the
//                 attachment's URL (without the login) as address.
// Handlers run on the store's worker thread.
#pragma once

#include "platform/db/Credentials.h"
#include "platform/device/Status.h"
#include "platform/net/WorkQueue.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace chabaka::filestore {

using PutHandler = std::function<void(const Status&)>;
// Expected::missing when the store holds no such object.
using AddressHandler = std::function<void(const Expected<std::string>&)>;

// One flavour's blocking operations.
class Backend {
public:
    virtual ~Backend() = default;
    virtual Status put(const std::string& objectName, const std::vector<std::uint8_t>& bytes,
                       const std::string& contentType) = 0;
    virtual Expected<std::string> downloadAddress(const std::string& objectName) = 0;
};

struct FileStoreOptions {
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds requestTimeout{30000};
};

class FileStore {
public:
    // The store that goes with the database at `databaseAddress`.
    static Expected<std::unique_ptr<FileStore>> open(const std::string& databaseAddress,
                                                     const db::Credentials& credentials = {},
                                                     const FileStoreOptions& options = {});

    explicit FileStore(std::unique_ptr<Backend> backend);
    // Queued calls not yet started fail with "file store closed".
    ~FileStore();
    FileStore(const FileStore&) = delete;
    FileStore& operator=(const FileStore&) = delete;

    void put(const std::string& objectName, std::vector<std::uint8_t> bytes,
             const std::string& contentType, PutHandler done);
    void downloadAddress(const std::string& objectName, AddressHandler done);

    // Blocking forms for tools and tests.
    Status putNow(const std::string& objectName, const std::vector<std::uint8_t>& bytes,
                  const std::string& contentType);
    Expected<std::string> downloadAddressNow(const std::string& objectName);

    // While on, every call fails with "offline", as without a network.
    void setOffline(bool offline) { m_offline = offline; }

private:
    std::atomic<bool> m_offline{false};
    std::unique_ptr<Backend> m_backend;
    std::unique_ptr<net::WorkQueue> m_queue;
};

// Files in `folder`; object names are encoded so none can leave it.
std::unique_ptr<Backend> makeFolderBackend(std::filesystem::path folder);

// The file name an object is kept under: bytes other than A-Z a-z 0-9 _ -
// become "%XX", so "/", "." and ".." never reach the file system. Fails on an
// empty name or one too long for a file name.
Expected<std::string> encodeObjectName(const std::string& objectName);

} // namespace chabaka::filestore
