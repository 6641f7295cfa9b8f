#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ssl_st;
struct ssl_ctx_st;

namespace quarn::platform::testing {

// A TLS client of a loopback server on 127.0.0.1 that trusts only the given
// authority certificate (PEM). Its reads give up after 20 seconds, so a server
// that never answers fails the test in place of hanging it.
class TlsTestClient {
public:
    // Connects over TCP only; handshake() starts TLS.
    TlsTestClient(std::uint16_t port, const std::string& authorityCertificate);
    ~TlsTestClient();
    TlsTestClient(const TlsTestClient&) = delete;
    TlsTestClient& operator=(const TlsTestClient&) = delete;

    // False when the server is not trusted or the connection fails.
    bool handshake();
    bool send(std::string_view bytes);
    // All the server sends until it closes the connection.
    std::string readToEnd();

private:
    int socket_ = -1;
    ssl_ctx_st* context_ = nullptr;
    ssl_st* ssl_ = nullptr;
};

// The SSL objects alive in this process, servers' and clients' alike.
int liveSslObjects();

} // namespace quarn::platform::testing
