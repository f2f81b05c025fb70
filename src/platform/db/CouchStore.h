// The document store on a CouchDB 3 server (or anything speaking its HTTP
// API, such as pouchdb-server): "http(s)://host:port/prefix".
//
// Each top-level node is a CouchDB database of its own, named from the prefix
// and the node's key, so that a change feed carries one node's changes only.
// Inside it, a document's _id is the path below the top-level node and its
// value sits under one field.
//
// The rooms are the exception: CouchDB wakes every change feed of a database
// on each write to it, however narrow the feed, so with every room in one
// database each key press would wake every player's feed. Their top-level
// node is spread over a fixed number of bucket databases instead, a room's
// documents all in the bucket its key hashes to: a write wakes only the feeds
// of its bucket. The tree the client sees is the same.
#pragma once

#include "platform/db/Store.h"
#include "platform/device/Status.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace chabaka::db {

struct CouchOptions {
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds requestTimeout{20000};
    // The change feed's heartbeat; a feed silent for three of them is
    // taken as dead and reopened.
    std::chrono::milliseconds heartbeat{5000};
    // Reconnect delays of a change feed while the server is away.
    std::chrono::milliseconds retryMin{100};
    std::chrono::milliseconds retryMax{5000};
    // How often a client that follows every room (the lobby) asks a bucket
    // of them what changed: as often as its tiles redraw while the bucket
    // has news, then less and less often, down to `calmSweep`, while it
    // has none (each ask is a request, and most buckets are calm).
    std::chrono::milliseconds sweep{250};
    std::chrono::milliseconds calmSweep{2000};
};

// A server address taken apart: `base` ("http://host:port/" and any path
// before the prefix) and the database-name prefix, with the login lifted out
// of the address into `credentials`.
struct CouchAddress {
    std::string base;
    std::string prefix;
    Credentials credentials;
    std::string describe() const { return base + prefix; }
};

// Both fail on an address that is not http(s) or whose prefix cannot start a
// CouchDB database name (^[a-z][a-z0-9_$()+-]*$; empty means "chabaka_").
// A user:password@ part of the address is taken as credentials when none
// are given, and never shown again.
Expected<CouchAddress> parseCouchAddress(const std::string& address,
                                         const Credentials& credentials);

// The database that holds the top-level node `top` (for a bucketed node, the
// name its buckets are named after).
std::string couchDatabaseName(const std::string& prefix, const std::string& top);

// How many bucket databases hold a bucketed node. Every client and the admin
// tool must agree on it: a change moves every room to another database.
inline constexpr int kCouchBuckets = 64;
// Whether the documents of the top-level node `top` are spread over buckets
// (the rooms, "Lobby5").
bool couchBucketed(const std::string& top);
// The bucket of a document of a bucketed node, from the first key below the
// node (the room's name): a stable hash, the same on every client.
int couchBucketOf(const std::string& keyBelowTop);
// The database of bucket `bucket` of `top`.
std::string couchBucketName(const std::string& prefix, const std::string& top, int bucket);
// Every database that holds `top`: one, or each of its buckets.
std::vector<std::string> couchDatabasesOf(const std::string& prefix, const std::string& top);

// Per-user databases (CouchDB's couch_peruser): the server gives each user a
// database that only that user and the server's admins read. Where it does
// (the shared database of the node is then locked to admins), a device keeps
// its own progress ("New_Data_Saved/<its login>") and its error reports
// ("Error/...") there; the tree it sees is the same.
bool couchPrivateNode(const std::string& top);
// The database the server makes for `user`: "userdb-" and the name in hex.
std::string couchUserDatabase(const std::string& user);
// The _id, inside a user database, of the document `below` of the top-level
// node `top` under `prefix`: the shared database's name goes first, so that
// one user's database holds the nodes of several prefixes apart.
std::string couchPrivateDocId(const std::string& prefix, const std::string& top,
                              const std::string& below);

Expected<std::unique_ptr<Store>> makeCouchStore(const std::string& address,
                                                const Credentials& credentials,
                                                const CouchOptions& options = {});

} // namespace chabaka::db
