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
        // A body of `block` again and again without a length, `total` bytes in
        // all unless the client stops taking it first: one that has no end as
        // far as a client should read.
        static Response repeated(std::string block, std::uint64_t total);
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
        // With `body` as the block: the body's length when sent again and again.
        std::optional<std::uint64_t> repeatedLength;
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
    // How many bytes of body the last answer to `path` sent, once that answer
    // has ended; none when it has not ended within `limit`.
    std::optional<std::uint64_t> bodyBytesSent(const std::string& path,
                                               std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Waits until `count` answers in all have sent their bytes and hold their
    // connection open; false when that takes longer than `limit`.
    bool waitUntilHolding(int count, std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
    void answer(const platform::HttpRequest& request, platform::HttpResponseWriter& writer);
    void holdUntilTheServerGoes();
    void sendRepeatedly(platform::HttpResponseWriter& writer, std::string_view block, std::uint64_t total,
                        const std::string& path);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int holding_ = 0;
    bool going_ = false;
    std::map<std::string, Response> routes_;
    std::map<std::string, int> requestCounts_;
    std::map<std::string, std::uint64_t> bodyBytesSent_; // by answers that have ended
    platform::HttpsServer server_; // last, so that it stops before the routes go
};

} // namespace quarn::updater::testing
