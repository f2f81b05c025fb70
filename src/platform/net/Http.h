// One web request, made synchronously with libcurl on the calling thread. The
// building block of the worker pool, the CouchDB store and the file store.
// Only http, https and file addresses are requested; anything else is refused
// before a connection is made. Credentials go through libcurl's basic-auth
// options and never appear in an error text.
#pragma once

#include "platform/device/Status.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace chabaka::net {

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers; // "Name: value"
    std::string body;
    // HTTP basic auth; both empty means none.
    std::string user;
    std::string password;
    std::chrono::milliseconds connectTimeout{10000};
    // Whole request; zero means no limit (a change feed).
    std::chrono::milliseconds totalTimeout{30000};
    // Give up when nothing at all arrives for this long; zero means never.
    std::chrono::milliseconds idleTimeout{0};
    // The body is cut off with an error beyond this many bytes.
    std::size_t maxBytes = 32u << 20;
    // When set, the body is streamed here instead of collected; returning
    // false ends the request (reported as success).
    std::function<bool(std::string_view chunk)> onData;
    // When set, told the final HTTP status as soon as the headers are in
    // (before any onData), so a stream can tell an error body from data.
    std::function<void(long status)> onStatus;
    // Polled while the request runs; true aborts it with "cancelled".
    const std::atomic<bool>* cancel = nullptr;
    bool followRedirects = true;
};

struct Response {
    long status = 0; // HTTP status; 0 for file:// addresses
    std::vector<std::uint8_t> body;
    std::string headers; // the raw header lines, "\r\n" separated
    std::string text() const { return std::string(body.begin(), body.end()); }
};

// The transfer itself. Any HTTP status is a success here; transport faults
// (refused scheme, no connection, time-out, size cap, cancel) are failures.
Expected<Response> perform(const Request& request);

// True for the schemes we request.
bool allowedScheme(std::string_view url);

// The address with any user:password@ part and query string removed, for
// logs and error texts.
std::string scrubUrl(std::string_view url);

// Percent-encodes everything but unreserved characters (A-Z a-z 0-9 - . _ ~),
// so a value can never add a path segment or query part.
std::string urlEncode(std::string_view text);

} // namespace chabaka::net
