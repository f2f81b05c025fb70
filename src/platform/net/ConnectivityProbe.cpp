/*
 * Tells whether a server can be reached by sending it a GET, where an answer of whatever HTTP
 * status counts as yes and a failed request as no.
 */
#include "platform/net/ConnectivityProbe.h"

#include "platform/device/Log.h"

#include <memory>

namespace chabaka::net {

void ConnectivityProbe::check(const std::string& address, std::function<void(bool)> done) {
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(done));
    // The handler gets false when the job is dropped or refused, so it hears back in those cases
    // too.
    if (!m_web.post([this, address, shared] { (*shared)(checkNow(address)); },
                    [shared] { (*shared)(false); }))
        (*shared)(false);
}

bool ConnectivityProbe::checkNow(const std::string& address) const {
    if (m_web.offline())
        return false;
    // A database in a local file needs no network.
    if (address.rfind("sqlite:", 0) == 0)
        return true;
    Request request;
    request.method = "GET";
    request.url = address;
    request.connectTimeout = m_web.options().connectTimeout;
    request.totalTimeout = m_web.options().totalTimeout;
    // Only whether an answer comes matters, not its body.
    request.onData = [](std::string_view) { return false; };
    const auto answer = perform(request);
    if (!answer) {
        log::debug("connection check failed: " + answer.error());
        return false;
    }
    return true;
}

} // namespace chabaka::net
