// The connectivity probe: one plain request to a configured address (by
// default the database's own). Any HTTP answer, whatever its status, means
// connected; no answer, a refused address or the offline switch mean not.
// An embedded "sqlite:" database stands for the network itself and counts
// as connected unless offline.
#pragma once

#include "platform/net/WebClient.h"

#include <functional>
#include <string>

namespace chabaka::net {

class ConnectivityProbe {
public:
    // `web` must outlive the probe and its pending checks.
    explicit ConnectivityProbe(WebClient& web) : m_web(web) {}

    // Runs `done` on a worker thread with the outcome.
    void check(const std::string& address, std::function<void(bool connected)> done);
    bool checkNow(const std::string& address) const;

private:
    WebClient& m_web;
};

} // namespace chabaka::net
