#pragma once

#include "platform/net/LoopbackCertificateAuthority.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quarn::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string target;
    HttpHeaders headers; // as the client wrote them
};

// Writes the one response of a connection; the server closes the connection
// after it. Each call returns false once the peer is gone (or the server stops),
// and every later call does nothing.
class HttpResponseWriter {
public:
    virtual ~HttpResponseWriter() = default;

    // The status line, the headers and "Connection: close".
    virtual bool writeHead(int status, const HttpHeaders& headers) = 0;
    virtual bool writeBody(std::string_view bytes) = 0;

    // Up to `limit` bytes of the file as body, read and sent in fixed-size
    // blocks so that a file of any size takes the same memory.
    bool writeFileBody(const std::filesystem::path& file,
                       std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

    // A whole response with its Content-Length.
    bool respond(int status, HttpHeaders headers, std::string_view body);
    bool respondWithFile(int status, HttpHeaders headers, const std::filesystem::path& file);

    static constexpr std::size_t fileBlockSize = 256 * 1024;
};

// An HTTPS/1.1 server on 127.0.0.1 that hands each request to a handler. Each
// connection carries one request and gets its own thread; the connections over
// the limit wait in the listening queue. stop() (and so the destructor) closes
// every open connection and joins its thread, so no TLS state outlives it.
class HttpsServer {
public:
    using Handler = std::function<void(const HttpRequest&, HttpResponseWriter&)>;

    struct Limits {
        std::size_t connections = 16;
        // A peer that sends or takes nothing for this long loses its connection.
        std::chrono::seconds idleTimeout{30};
    };

    // Listens on 127.0.0.1:port (0 picks a free port) with the given
    // certificate and key; connections wait until start(). Throws
    // std::system_error when it cannot listen, std::runtime_error when the
    // credentials do not load.
    HttpsServer(const PemCredentials& credentials, std::uint16_t port, Limits limits);
    explicit HttpsServer(const PemCredentials& credentials, std::uint16_t port = 0);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    std::uint16_t port() const { return port_; }
    // Starts accepting; the handler runs on the connections' threads, several at once.
    void start(Handler handler);
    // Stops accepting, closes the open connections and waits for their threads.
    // Call it from the thread that owns the server; a second call does nothing.
    void stop();

private:
    struct Connection {
        int socket = -1;
        bool finished = false;
        std::thread thread;
    };
    struct TlsContext;

    void acceptConnections();
    void serveConnection(Connection& connection);
    // Joins and closes the finished connections; called with mutex_ held.
    void reapFinishedConnections();

    std::unique_ptr<TlsContext> tls_;
    Limits limits_;
    Handler handler_;
    int listener_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;

    std::mutex mutex_;
    std::condition_variable connectionFinished_;
    bool stopping_ = false;
    std::list<Connection> connections_;
    std::thread acceptor_;
};

} // namespace quarn::platform
