#include "platform/device/Log.h"
#include "platform/net/ConnectivityProbe.h"
#include "platform/net/Http.h"
#include "platform/net/WebClient.h"

#include "LocalServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <unistd.h>

using namespace chabaka;
using namespace chabaka::net;
using chabaka::test::LocalServer;
using namespace std::chrono_literals;

namespace {

// Waits for an asynchronous handler with a watchdog.
template <typename T> T await(std::future<T>& f, std::chrono::seconds limit = 15s) {
    if (f.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "handler did not run within " << limit.count() << " s";
        std::abort();
    }
    return f.get();
}

std::string text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

std::filesystem::path tempFile(const std::string& name, const std::string& content) {
    auto dir =
        std::filesystem::temp_directory_path() / ("chabaka-net-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto path = dir / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

} // namespace

TEST(WebClient, ReadsFileAddresses) {
    const auto path = tempFile("hello file.bin", std::string("a\0b", 3));
    WebClient web;
    std::promise<Expected<Bytes>> got;
    auto f = got.get_future();
    web.get("file://" + path.parent_path().string() + "/hello%20file.bin",
            [&](const Expected<Bytes>& r) { got.set_value(r); });
    const auto r = await(f);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(text(*r), std::string("a\0b", 3));

    EXPECT_FALSE(web.getNow("file://" + path.string() + ".missing").ok());
}

TEST(WebClient, GetsHttpBodiesAndFailsOnErrorStatus) {
    LocalServer server([](const std::string& req) -> std::optional<std::string> {
        if (req.rfind("GET /pic.png ", 0) == 0)
            return LocalServer::ok("PNGDATA", "image/png");
        if (req.rfind("GET /moved ", 0) == 0)
            return std::string("HTTP/1.1 302 Found\r\nLocation: /pic.png\r\nContent-Length: 0\r\n"
                               "Connection: close\r\n\r\n");
        return LocalServer::status(404, "nope");
    });
    WebClient web;
    auto r = web.getNow(server.url("/pic.png"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(text(*r), "PNGDATA");

    r = web.getNow(server.url("/moved"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(text(*r), "PNGDATA");

    r = web.getNow(server.url("/other"));
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("404"), std::string::npos) << r.error();
}

TEST(WebClient, RefusesOtherSchemesWithoutARequest) {
    LocalServer server([](const std::string&) { return LocalServer::ok("x"); });
    WebClient web;
    const std::string hostPort = "127.0.0.1:" + std::to_string(server.port());
    for (const std::string& url :
         {"ftp://" + hostPort + "/a", "gopher://" + hostPort + "/", "dict://" + hostPort + "/x",
          "telnet://" + hostPort, std::string("javascript:alert(1)"), std::string("no-scheme")}) {
        const auto r = web.getNow(url);
        EXPECT_FALSE(r.ok()) << url;
    }
    // A redirect may not lead to a local file either.
    LocalServer redirect([](const std::string&) -> std::optional<std::string> {
        return std::string("HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\n"
                           "Content-Length: 0\r\nConnection: close\r\n\r\n");
    });
    EXPECT_FALSE(web.getNow(redirect.url("/r")).ok());
    EXPECT_TRUE(server.requests().empty());
}

TEST(WebClient, SizeCapAbortsWithAnError) {
    const std::string big(4096, 'x');
    LocalServer known([&](const std::string&) { return LocalServer::ok(big); });
    // No Content-Length: the cap must hold while the body streams in.
    LocalServer unknown([&](const std::string&) -> std::optional<std::string> {
        return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big;
    });
    WebOptions options;
    options.maxBytes = 1000;
    WebClient web(options);
    for (const auto* server : {&known, &unknown}) {
        const auto r = web.getNow(server->url("/big"));
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find("larger than 1000 bytes"), std::string::npos) << r.error();
    }
    options.maxBytes = big.size();
    EXPECT_TRUE(WebClient(options).getNow(known.url("/big")).ok());
}

TEST(WebClient, TimesOutOnASilentServer) {
    LocalServer silent([](const std::string&) { return std::optional<std::string>{}; });
    WebOptions options;
    options.totalTimeout = 300ms;
    WebClient web(options);
    std::promise<Expected<Bytes>> got;
    auto f = got.get_future();
    web.get(silent.url("/never"), [&](const Expected<Bytes>& r) { got.set_value(r); });
    const auto r = await(f);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("timed out"), std::string::npos) << r.error();
}

TEST(WebClient, OfflineSwitchFailsEveryCall) {
    LocalServer server([](const std::string&) { return LocalServer::ok("x"); });
    WebClient web;
    ConnectivityProbe probe(web);
    web.setOffline(true);
    auto r = web.getNow(server.url());
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find(kOfflineError), std::string::npos);
    EXPECT_FALSE(probe.checkNow(server.url()));
    EXPECT_FALSE(probe.checkNow("sqlite:/tmp/x.sqlite"));
    EXPECT_TRUE(server.requests().empty());

    web.setOffline(false);
    EXPECT_TRUE(web.getNow(server.url()).ok());
}

TEST(ConnectivityProbe, AnyHttpAnswerMeansConnected) {
    LocalServer notFound([](const std::string&) { return LocalServer::status(404); });
    LocalServer silent([](const std::string&) { return std::optional<std::string>{}; });
    WebOptions options;
    options.totalTimeout = 300ms;
    WebClient web(options);
    ConnectivityProbe probe(web);

    std::promise<bool> got;
    auto f = got.get_future();
    probe.check(notFound.url("/chabaka_"), [&](bool c) { got.set_value(c); });
    EXPECT_TRUE(await(f));

    EXPECT_FALSE(probe.checkNow(silent.url()));
    EXPECT_FALSE(probe.checkNow("http://127.0.0.1:1/"));
    EXPECT_FALSE(probe.checkNow("ftp://127.0.0.1/"));
    EXPECT_TRUE(probe.checkNow("sqlite:/nonexistent/cloud.sqlite"));
}

TEST(WebClient, ClosingFailsQueuedRequestsAndCancelsRunningOnes) {
    LocalServer silent([](const std::string&) { return std::optional<std::string>{}; });
    WebOptions options;
    options.threads = 1;
    options.totalTimeout = 60s;
    std::atomic<int> failed{0};
    const auto start = std::chrono::steady_clock::now();
    {
        WebClient web(options);
        for (int i = 0; i < 3; ++i)
            web.get(silent.url(), [&](const Expected<Bytes>& r) { failed += r.ok() ? 0 : 1; });
        // Closed with the first request running and the other two queued.
        while (silent.requests().empty() && std::chrono::steady_clock::now() - start < 10s)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(silent.requests().size(), 1u);
    }
    EXPECT_EQ(failed, 3);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(Http, ErrorsNeverCarryCredentials) {
    log::clearCaptured();
    Request request;
    request.url = "http://alice:s3cr3t-pw@127.0.0.1:1/db?token=abc";
    request.user = "alice";
    request.password = "s3cr3t-pw";
    const auto r = perform(request);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().find("s3cr3t-pw"), std::string::npos) << r.error();
    EXPECT_EQ(r.error().find("token"), std::string::npos) << r.error();

    EXPECT_EQ(scrubUrl("https://u:p@h:5984/x/y?q=1"), "https://h:5984/x/y");
    EXPECT_EQ(scrubUrl("http://h/a@b"), "http://h/a@b");
    EXPECT_EQ(urlEncode("a/b?c#d%e f\"..é"), "a%2Fb%3Fc%23d%25e%20f%22..%C3%A9");
}
