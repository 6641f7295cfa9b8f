#include "updater/core/tests/LocalHttpsServer.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace quarn::updater::testing {
namespace {

template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;
using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using Certificate = Owned<X509, X509_free>;

[[noreturn]] void fail(const std::string& what)
{
    char detail[256] = "";
    ERR_error_string_n(ERR_get_error(), detail, sizeof detail);
    throw std::runtime_error(what + ": " + detail);
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension || !X509_add_ext(certificate, extension, -1))
        fail("cannot add a certificate extension");
    X509_EXTENSION_free(extension);
}

Certificate issue(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey)
{
    static long serial = 1;
    Certificate certificate(X509_new());
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial++);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 60L * 60 * 24);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate.get()), "CN", MBSTRING_ASC,
        reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer ? issuer : certificate.get();
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));
    addExtension(certificate.get(), signer, NID_subject_key_identifier, "hash");
    if (!issuer) {
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(certificate.get(), signer, NID_authority_key_identifier, "keyid:always");
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(certificate.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    }
    if (!X509_sign(certificate.get(), issuerKey ? issuerKey : key, EVP_sha256()))
        fail("cannot sign a certificate");
    return certificate;
}

bool sendAll(SSL* ssl, const char* data, std::size_t size)
{
    while (size > 0) {
        const int sent = SSL_write(ssl, data, static_cast<int>(std::min<std::size_t>(size, 1 << 20)));
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

std::string reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    default: return "Status";
    }
}

} // namespace

LocalHttpsServer::Response LocalHttpsServer::Response::text(int status, std::string body)
{
    Response response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

LocalHttpsServer::Response LocalHttpsServer::Response::fileContent(std::filesystem::path file)
{
    Response response;
    response.file = std::move(file);
    return response;
}

LocalHttpsServer::Response LocalHttpsServer::Response::redirect(int status, const std::string& location)
{
    Response response = text(status);
    response.headers.emplace_back("Location", location);
    return response;
}

LocalHttpsServer::Response& LocalHttpsServer::Response::withoutLength()
{
    announceLength = false;
    return *this;
}

LocalHttpsServer::Response& LocalHttpsServer::Response::cutAfterBytes(std::uint64_t bytes)
{
    cutAfter = bytes;
    return *this;
}

struct TestCertificateAuthority::Material {
    Key key;
    Certificate certificate;
};

TestCertificateAuthority::TestCertificateAuthority(const std::filesystem::path& folder)
    : material_(std::make_unique<Material>()), certificateFile_(folder / "ca.pem")
{
    material_->key.reset(EVP_EC_gen("P-256"));
    if (!material_->key)
        fail("cannot make a key");
    material_->certificate = issue(material_->key.get(), "Test CA", nullptr, nullptr);
    std::filesystem::create_directories(folder);
    FILE* out = std::fopen(certificateFile_.c_str(), "w");
    if (!out || !PEM_write_X509(out, material_->certificate.get()))
        fail("cannot write " + certificateFile_.string());
    std::fclose(out);
}

TestCertificateAuthority::~TestCertificateAuthority() = default;

struct LocalHttpsServer::Context {
    Owned<SSL_CTX, SSL_CTX_free> ssl{SSL_CTX_new(TLS_server_method())};
};

LocalHttpsServer::LocalHttpsServer(const TestCertificateAuthority& authority) : context_(std::make_unique<Context>())
{
    Key key(EVP_EC_gen("P-256"));
    Certificate certificate
        = issue(key.get(), "localhost", authority.material_->certificate.get(), authority.material_->key.get());
    if (!context_->ssl || SSL_CTX_use_certificate(context_->ssl.get(), certificate.get()) != 1
        || SSL_CTX_use_PrivateKey(context_->ssl.get(), key.get()) != 1)
        fail("cannot set up the server's certificate");

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on the loopback interface");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

LocalHttpsServer::~LocalHttpsServer()
{
    stopping_ = true;
    thread_.join();
    ::close(listener_);
}

void LocalHttpsServer::route(const std::string& path, Response response)
{
    const std::lock_guard lock(mutex_);
    routes_[path] = std::move(response);
}

std::string LocalHttpsServer::url(std::string_view path) const
{
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

int LocalHttpsServer::requestCount(const std::string& path) const
{
    const std::lock_guard lock(mutex_);
    const auto found = requestCounts_.find(path);
    return found == requestCounts_.end() ? 0 : found->second;
}

void LocalHttpsServer::serve()
{
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // A client that stops reading or writing cannot hold the server.
        timeval timeout{5, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        SSL* ssl = SSL_new(context_->ssl.get());
        SSL_set_fd(ssl, client);
        if (SSL_accept(ssl) == 1) {
            answer(ssl);
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(client);
    }
}

void LocalHttpsServer::answer(void* connection)
{
    SSL* ssl = static_cast<SSL*>(connection);
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
        const int received = SSL_read(ssl, buffer, sizeof buffer);
        if (received <= 0)
            return;
        head.append(buffer, static_cast<std::size_t>(received));
    }
    const std::string line = head.substr(0, head.find("\r\n"));
    const auto firstSpace = line.find(' ');
    const auto secondSpace = line.find(' ', firstSpace + 1);
    if (firstSpace == std::string::npos || secondSpace == std::string::npos)
        return;
    const std::string path = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);

    Response response;
    {
        const std::lock_guard lock(mutex_);
        ++requestCounts_[path];
        const auto found = routes_.find(path);
        response = found == routes_.end() ? Response::text(404) : found->second;
    }
    if (line.substr(0, firstSpace) != "GET")
        response = Response::text(405);

    const std::uint64_t length
        = response.file ? std::filesystem::file_size(*response.file) : response.body.size();
    std::string reply = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers)
        reply += name + ": " + value + "\r\n";
    if (response.announceLength && response.status != 204)
        reply += "Content-Length: " + std::to_string(length) + "\r\n";
    reply += "Connection: close\r\n\r\n";
    if (!sendAll(ssl, reply.data(), reply.size()) || response.status == 204)
        return;

    std::uint64_t budget = response.cutAfter.value_or(length);
    if (!response.file) {
        sendAll(ssl, response.body.data(), std::min<std::uint64_t>(budget, response.body.size()));
        return;
    }
    std::ifstream in(*response.file, std::ios::binary);
    std::vector<char> block(1 << 20);
    while (budget > 0 && in) {
        in.read(block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), budget)));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0 || !sendAll(ssl, block.data(), got))
            return;
        budget -= got;
    }
}

} // namespace quarn::updater::testing
