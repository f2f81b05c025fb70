/*
 * Makes one blocking web request with libcurl, which is opened at run time through a table of
 * function pointers. A request passes the scheme check, waits for the one-time load and then sets
 * up the calling thread's own curl handle. While curl runs, three callbacks share one record with
 * perform: they collect or stream the body, report the status and stop the transfer on a cancel, a
 * silence or the size cap. What they noted there decides whether the caller gets a response or an
 * error text.
 */
#include "platform/net/Http.h"

#include "platform/device/LateLibrary.h"
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace chabaka::net {

namespace {

// libcurl is loaded with the first request rather than with the program: it
// and its dozens of protocol libraries were a sixth of the start, and a game
// on the embedded store may never make a request.
constexpr const char* kCurlLibrary = "libcurl.so.4";

struct CurlApi {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_reset) easy_reset = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    std::string error; // empty once every function was found and curl started
};

CurlApi loadCurl() {
    CurlApi api;
    LateLibrary lib(kCurlLibrary);
    lib.find("curl_global_init", api.global_init);
    lib.find("curl_easy_init", api.easy_init);
    lib.find("curl_easy_cleanup", api.easy_cleanup);
    lib.find("curl_easy_reset", api.easy_reset);
    lib.find("curl_easy_setopt", api.easy_setopt);
    lib.find("curl_easy_perform", api.easy_perform);
    lib.find("curl_easy_getinfo", api.easy_getinfo);
    lib.find("curl_easy_strerror", api.easy_strerror);
    lib.find("curl_slist_append", api.slist_append);
    lib.find("curl_slist_free_all", api.slist_free_all);
    api.error = lib.error();
    if (api.error.empty() && api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        api.error = "libcurl could not start";
    return api; // the library stays loaded: handles live in threads to the end
}

// Loaded once, on the first request of any thread.
const CurlApi& curlApi() {
    // C++ runs this initialiser once even when several threads arrive together; the others wait. A
    // failed load is kept too, so later requests report the same error without another try.
    static const CurlApi api = loadCurl();
    return api;
}

// Reaches the callbacks as their user pointer. curl reports a stop by a callback only as a general
// code, so the flags keep the actual reason for perform.
struct Transfer {
    const Request* request = nullptr;
    CURL* curl = nullptr;
    Response response;
    bool tooLarge = false;
    bool stoppedByReader = false;
    bool cancelled = false;
    bool idle = false;
    std::chrono::steady_clock::time_point lastData;
};

// Returning a count other than n makes curl end the transfer with CURLE_WRITE_ERROR; both stops
// return 0 and set their flag first.
size_t onWrite(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    t.lastData = std::chrono::steady_clock::now();
    if (t.request->onData) {
        if (!t.request->onData(std::string_view(data, n))) {
            t.stoppedByReader = true;
            return 0;
        }
        return n;
    }
    // Checked before the copy, so the collected body never exceeds maxBytes: with a cap of 100 and
    // 90 bytes held, a chunk of 10 fits and one of 11 stops the request.
    if (t.response.body.size() + n > t.request->maxBytes) {
        t.tooLarge = true;
        return 0;
    }
    t.response.body.insert(t.response.body.end(), data, data + n);
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t.response.headers.size() + n <= 64 * 1024)
        t.response.headers.append(data, n);
    // The blank line that ends a header block.
    if (t.request->onStatus && (n == 2 && data[0] == '\r' && data[1] == '\n')) {
        // With redirects followed, a 301 and then a 200 lead to one onStatus call, with 200. A
        // file address has status 0 and leads to none.
        long status = 0;
        curlApi().easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
        // Redirects and "100 Continue" have header blocks of their own.
        if (status >= 200 && !(status >= 300 && status < 400 && t.request->followRedirects))
            t.request->onStatus(status);
    }
    return n;
}

// curl calls this about once a second when nothing moves, so a cancel can take that long to act. A
// result other than zero aborts the transfer.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.request->cancel && t.request->cancel->load()) {
        t.cancelled = true;
        return 1;
    }
    // perform sets lastData at the start, so connecting counts as silence too. With a limit of
    // 5000 ms and the last chunk at 2 s, a call at 7.4 s sees 5400 ms and stops.
    if (t.request->idleTimeout.count() > 0 &&
        std::chrono::steady_clock::now() - t.lastData > t.request->idleTimeout) {
        t.idle = true;
        return 1;
    }
    return 0;
}

// Replaces every occurrence of a secret in an error text.
std::string without(std::string text, const std::string& secret) {
    if (secret.empty())
        return text;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
        text.replace(at, secret.size(), "***");
    return text;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curlApi().easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curlApi().slist_free_all(l); }
};

} // namespace

bool allowedScheme(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string scheme(url.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme == "http" || scheme == "https" || scheme == "file";
}

std::string scrubUrl(std::string_view url) {
    std::string out(url.substr(0, url.find_first_of("?#")));
    const auto scheme = out.find("://");
    if (scheme == std::string::npos)
        return out;
    const auto hostStart = scheme + 3;
    const auto pathStart = out.find('/', hostStart);
    const auto at = out.rfind('@', pathStart == std::string::npos ? out.size() : pathStart);
    if (at != std::string::npos && at >= hostStart)
        out.erase(hostStart, at + 1 - hostStart);
    return out;
}

std::string urlEncode(std::string_view text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // The type matters: a negative char would break both isalnum and the table index. A space,
    // 0x20, takes digits 2 and 0 and becomes %20.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

Expected<Response> perform(const Request& request) {
    const std::string where = request.method + " " + scrubUrl(request.url);
    if (!allowedScheme(request.url))
        return Expected<Response>::failure(where +
                                           ": only http, https and file addresses are requested");

    const CurlApi& lib = curlApi();
    if (!lib.error.empty())
        return Expected<Response>::failure(where + ": web requests unavailable: " + lib.error);
    // One handle per thread, reset between requests: its connection cache
    // keeps connections to the same server open (a database client makes
    // many small requests in a row).
    thread_local std::unique_ptr<CURL, CurlDeleter> curl(lib.easy_init());
    if (!curl)
        return Expected<Response>::failure(where + ": cannot start a web request");
    CURL* c = curl.get();
    lib.easy_reset(c);
    // The handle outlives this call: drop its pointers into this frame
    // (error buffer, header list, callbacks' data) on every way out.
    struct Reset {
        CURL* c;
        ~Reset() { curlApi().easy_reset(c); }
    } resetOnExit{c};

    Transfer t;
    t.request = &request;
    t.curl = c;
    t.lastData = std::chrono::steady_clock::now();
    char errorText[CURL_ERROR_SIZE] = {0};

    // easy_setopt is variadic and does not convert a value to the type an option expects, hence
    // the explicit long and curl_off_t values below.
    lib.easy_setopt(c, CURLOPT_URL, request.url.c_str());
    lib.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // File is left out here, so a redirect does not lead from a web address to a local file.
    lib.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    lib.easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    lib.easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    lib.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    lib.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                    static_cast<long>(request.connectTimeout.count()));
    lib.easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout.count()));
    lib.easy_setopt(c, CURLOPT_WRITEFUNCTION, onWrite);
    lib.easy_setopt(c, CURLOPT_WRITEDATA, &t);
    lib.easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    lib.easy_setopt(c, CURLOPT_HEADERDATA, &t);
    lib.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    lib.easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    // Progress calls are off by default; without this onProgress would not run, and neither cancel
    // nor idleTimeout would work.
    lib.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    // curl refuses a body whose announced length is over the cap; onWrite catches one of
    // unannounced length.
    if (!request.onData)
        lib.easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
    if (!request.user.empty() || !request.password.empty()) {
        lib.easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        lib.easy_setopt(c, CURLOPT_USERNAME, request.user.c_str());
        lib.easy_setopt(c, CURLOPT_PASSWORD, request.password.c_str());
    }
    // NOBODY tells curl to expect no body; merely renaming the method to HEAD would leave it
    // waiting for one.
    if (request.method == "HEAD") {
        lib.easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET") {
        lib.easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (!request.body.empty() || request.method == "PUT" || request.method == "POST") {
        lib.easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        lib.easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                        static_cast<curl_off_t>(request.body.size()));
    }
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const auto& h : request.headers)
        headers.reset(lib.slist_append(headers.release(), h.c_str()));
    // Sending a body: no "Expect: 100-continue" round trip.
    headers.reset(lib.slist_append(headers.release(), "Expect:"));
    lib.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = lib.easy_perform(c);
    lib.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.response.status);

    // A stop by the reader counts as success; its flag tells it from the size cap, which ends with
    // the same code.
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && t.stoppedByReader))
        return std::move(t.response);

    std::string why;
    // The flags are asked first, since curl's code for these stops would name only a write error
    // or an aborted callback.
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        why = "response larger than " + std::to_string(request.maxBytes) + " bytes";
    else if (t.cancelled)
        why = "cancelled";
    else if (t.idle)
        why = "no data for " + std::to_string(request.idleTimeout.count()) + " ms";
    else if (code == CURLE_OPERATION_TIMEDOUT)
        why = std::string("timed out") + (errorText[0] ? std::string(" (") + errorText + ")" : "");
    else
        why = errorText[0] ? errorText : lib.easy_strerror(code);
    // With user "ann" and password "pw1", "ann:pw1@host" becomes "ann:***@host" and then
    // "******@host". The colon keeps the same letters in ordinary words from being replaced.
    why = without(without(std::move(why), request.password),
                  request.user.empty() ? "" : request.user + ":");
    return Expected<Response>::failure(where + ": " + why);
}

} // namespace chabaka::net
