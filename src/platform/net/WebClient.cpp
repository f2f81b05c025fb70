/*
 * Runs requests on a worker pool and hands each outcome to its handler, which also hears of jobs
 * the closing queue drops or refuses.
 */
#include "platform/net/WebClient.h"

namespace chabaka::net {

WebClient::WebClient(WebOptions options)
    : m_options(options), m_queue(std::make_unique<WorkQueue>(options.threads)) {}

// The flag goes first: running requests poll it and stop, where joining the workers alone could
// wait out totalTimeout.
WebClient::~WebClient() {
    m_closing = true;
    m_queue.reset();
}

bool WebClient::post(std::function<void()> run, std::function<void()> drop) {
    return m_queue->post({std::move(run), std::move(drop)});
}

void WebClient::get(const std::string& url, BytesHandler done) {
    // run and drop share one handler, and only one of them is called; after a refused post it runs
    // here, on the caller's thread.
    auto shared = std::make_shared<BytesHandler>(std::move(done));
    const bool queued = post(
        [this, url, shared] { (*shared)(getNow(url)); },
        [url, shared] {
            (*shared)(Expected<Bytes>::failure("GET " + scrubUrl(url) + ": web requests closed"));
        });
    if (!queued)
        (*shared)(Expected<Bytes>::failure("GET " + scrubUrl(url) + ": web requests closed"));
}

Expected<Bytes> WebClient::getNow(const std::string& url) const {
    if (m_offline)
        return Expected<Bytes>::failure("GET " + scrubUrl(url) + ": " + kOfflineError);
    Request request;
    request.url = url;
    request.connectTimeout = m_options.connectTimeout;
    request.totalTimeout = m_options.totalTimeout;
    request.maxBytes = m_options.maxBytes;
    request.cancel = &m_closing;
    auto response = perform(request);
    if (!response)
        return Expected<Bytes>::failure(response.error());
    // A file address has status 0 and passes.
    if (response->status >= 300)
        return Expected<Bytes>::failure("GET " + scrubUrl(url) + ": HTTP " +
                                        std::to_string(response->status));
    return std::move(response->body);
}

} // namespace chabaka::net
