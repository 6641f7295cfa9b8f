/*
 * Drives one TLS connection to a loopback server and counts the SSL objects alive in the process.
 * The constructor sets up trust and connects the socket, handshake() then creates ssl_, and only
 * after that may send() and readToEnd() be called. The count comes from OpenSSL's callbacks for
 * the creation and release of each SSL object.
 */
#include "platform/tests/TlsTestClient.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>

namespace quarn::platform::testing {
namespace {

// Atomic because SSL objects may be created and freed on different threads.
std::atomic<int> liveSsl{0};

// Registered before main, so that every SSL object of the tests is counted
// from its birth.
const int sslCounterIndex = SSL_get_ex_new_index(
    0, nullptr, [](void*, void*, CRYPTO_EX_DATA*, int, long, void*) { ++liveSsl; }, nullptr,
    [](void*, void*, CRYPTO_EX_DATA*, int, long, void*) { --liveSsl; });

} // namespace

int liveSslObjects()
{
    if (sslCounterIndex < 0)
        throw std::runtime_error("cannot count SSL objects");
    return liveSsl;
}

TlsTestClient::TlsTestClient(std::uint16_t port, const std::string& authorityCertificate)
{
    context_ = SSL_CTX_new(TLS_client_method());
    BIO* text = BIO_new_mem_buf(authorityCertificate.data(), static_cast<int>(authorityCertificate.size()));
    X509* authority = PEM_read_bio_X509(text, nullptr, nullptr, nullptr);
    BIO_free(text);
    const bool trusted = authority && X509_STORE_add_cert(SSL_CTX_get_cert_store(context_), authority) == 1;
    // The store holds its own reference to the certificate, so this one is released whether or not
    // adding it worked.
    X509_free(authority);
    if (!trusted)
        throw std::runtime_error("cannot trust the test authority");
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);

    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval timeout{20, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot connect to port " + std::to_string(port));
}

TlsTestClient::~TlsTestClient()
{
    // SSL_set_fd() leaves the socket's ownership with the caller, so it is closed separately.
    // SSL_free() accepts null when no handshake was tried.
    SSL_free(ssl_);
    SSL_CTX_free(context_);
    ::close(socket_);
}

bool TlsTestClient::handshake()
{
    ssl_ = SSL_new(context_);
    SSL_set_fd(ssl_, socket_);
    // Makes verification also require that the certificate names this IP address.
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), "127.0.0.1");
    return SSL_connect(ssl_) == 1;
}

bool TlsTestClient::send(std::string_view bytes)
{
    return SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
}

std::string TlsTestClient::readToEnd()
{
    std::string received;
    char buffer[16384];
    // A clean close, an error and a timeout all end the loop alike.
    for (int got; (got = SSL_read(ssl_, buffer, sizeof buffer)) > 0;)
        received.append(buffer, static_cast<std::size_t>(got));
    return received;
}

} // namespace quarn::platform::testing
