// The embedded store: one SQLite file (WAL mode) that several local
// processes share. Documents live in a `documents` table with a revision;
// every committed change adds a row to `changes`, whose sequence number
// subscriptions follow: woken at once by this store's own commits, and by a
// file watch for other connections' (checked with SQLite's data version).
#pragma once

#include "platform/db/Store.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace chabaka::db {

struct SqliteOptions {
    // How long a write waits for another process's lock before it fails.
    int busyTimeoutMs = 5000;
    // How often subscriptions look for changes when nothing woke them: a
    // safety net for file systems whose changes are not reported.
    int fallbackPollMs = 250;
    // Documents written, in the transaction that creates the schema, when
    // the file has never been seeded. Called at most once.
    std::function<std::vector<DocumentWrite>()> seed;
};

class SqliteStore final : public Store {
public:
    // Creates the file and its folder when missing. A file that is not a
    // database, or one locked past the timeout, gives a clear error.
    static Expected<std::unique_ptr<SqliteStore>> open(const std::filesystem::path& file,
                                                       SqliteOptions options = {});
    ~SqliteStore() override;

    // Whether this open seeded the file.
    bool seeded() const { return m_seeded; }

    std::string describe() const override;
    Expected<Document> get(const std::string& id) override;
    Expected<std::vector<Document>> list(const std::string& prefix) override;
    Expected<WriteOutcome> put(const std::string& id, const nlohmann::json& value,
                               const std::string& rev) override;
    Expected<WriteOutcome> remove(const std::string& id, const std::string& rev) override;
    Expected<WriteOutcome> putTelling(const std::string& id, const nlohmann::json& value,
                                      const std::string& rev, std::string& written) override;
    Expected<WriteOutcome> removeTelling(const std::string& id, const std::string& rev,
                                         std::string& written) override;
    Status replace(const std::string& prefix, const std::vector<DocumentWrite>& writes) override;
    Expected<std::string> sequence(const std::string& topKey) override;
    Expected<std::unique_ptr<Subscription>> subscribe(const std::string& topKey,
                                                      const std::string& since,
                                                      const std::vector<std::string>& docIds,
                                                      ChangeHandler onChange) override;

    struct Impl;

private:
    explicit SqliteStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
    bool m_seeded = false;
};

} // namespace chabaka::db
