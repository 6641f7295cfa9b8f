#pragma once

#include "platform/net/HttpsServer.h"
#include "platform/net/LoopbackCertificateAuthority.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn::updater::testing {

// A certificate authority made for one test: its key stays in memory, its
// certificate is written as PEM so a client can be told to trust it.
class TestCertificateAuthority {
public:
    explicit TestCertificateAuthority(const std::filesystem::path& folder);
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    const std::filesystem::path& certificateFile() const { return certificateFile_; }

private:
    friend class LocalHttpsServer;
    platform::LoopbackCertificateAuthority authority_;
    std::filesystem::path certificateFile_;
};

// An HTTPS server on 127.0.0.1 (a free port) whose certificate, for
// "127.0.0.1" and "localhost", is issued by the given authority. It answers
// GET requests from a table of routes, closing each connection after its
// answer, and counts the requests per path. Unknown paths get 404.
class LocalHttpsServer {
public:
    struct Response {
        static Response text(int status, std::string body = {});
        static Response fileContent(std::filesystem::path file);
        static Response redirect(int status, const std::string& location);
        // Leaves out Content-Length; the end of the body is the closed connection.
        Response& withoutLength();
        // Sends only this many bytes of the body, then drops the connection.
        Response& cutAfterBytes(std::uint64_t bytes);
        // Sends only this many bytes of the body, then keeps the connection
        // open without sending more until the server goes.
        Response& holdAfterBytes(std::uint64_t bytes);

        int status = 200;
        std::string body;
        // Served in place of `body`, streamed in fixed blocks.
        std::optional<std::filesystem::path> file;
        std::vector<std::pair<std::string, std::string>> headers;
        bool announceLength = true;
        std::optional<std::uint64_t> cutAfter;
        bool holdOpen = false;
    };

    explicit LocalHttpsServer(const TestCertificateAuthority& authority);
    ~LocalHttpsServer();
    LocalHttpsServer(const LocalHttpsServer&) = delete;
    LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;

    void route(const std::string& path, Response response);
    // "https://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path) const;
    std::uint16_t port() const { return server_.port(); }
    int requestCount(const std::string& path) const;
    // Waits until `count` answers in all have sent their bytes and hold their
    // connection open; false when that takes longer than `limit`.
    bool waitUntilHolding(int count, std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
    void answer(const platform::HttpRequest& request, platform::HttpResponseWriter& writer);
    void holdUntilTheServerGoes();

    mutable std::mutex mutex_;
    std::condition_variable holdingChanged_;
    int holding_ = 0;
    bool going_ = false;
    std::map<std::string, Response> routes_;
    std::map<std::string, int> requestCounts_;
    platform::HttpsServer server_; // last, so that it stops before the routes go
};

} // namespace quarn::updater::testing
