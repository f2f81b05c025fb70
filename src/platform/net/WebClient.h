// Web requests for the game (picture clues, avatars, the connectivity
// probe): libcurl on a small worker pool. Handlers run on a worker thread;
// they only store the result and raise a flag for the main loop.
#pragma once

#include "platform/device/Status.h"
#include "platform/net/Http.h"
#include "platform/net/WorkQueue.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace chabaka::net {

struct WebOptions {
    unsigned threads = 4;
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds totalTimeout{30000};
    std::size_t maxBytes = 16u << 20;
};

using Bytes = std::vector<std::uint8_t>;
using BytesHandler = std::function<void(const Expected<Bytes>&)>;

class WebClient {
public:
    explicit WebClient(WebOptions options = {});
    // In-flight requests are cancelled and queued ones fail with "closed";
    // every handler has run when this returns.
    ~WebClient();
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    // The body of a successful answer (HTTP 2xx, or a file), else an error
    // text. Runs `done` on a worker thread.
    void get(const std::string& url, BytesHandler done);
    // The same on the calling thread, for tools and tests.
    Expected<Bytes> getNow(const std::string& url) const;

    // While on, every request fails at once with "offline", as without a
    // network.
    void setOffline(bool offline) { m_offline = offline; }
    bool offline() const { return m_offline; }

    const WebOptions& options() const { return m_options; }
    // Runs a job on the pool (the probe uses it).
    bool post(std::function<void()> run, std::function<void()> drop);

private:
    WebOptions m_options;
    std::atomic<bool> m_offline{false};
    std::atomic<bool> m_closing{false};
    std::unique_ptr<WorkQueue> m_queue;
};

// The error text of a call refused by the offline switch.
inline constexpr const char* kOfflineError = "offline";

} // namespace chabaka::net
